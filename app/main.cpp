// The `brumblet` executable: the game handed to the runtime, with the demo player behind
// --autoplay.
#include "autoplay/Autoplayer.h"
#include "engine/app/App.h"
#include "game/GameInfo.h"

int main(int argc, char** argv) {
    autoplay::Install();
    return engine::App::Main(argc, argv, game::Describe());
}
