// The `brumblet` executable: the game handed to the runtime.
#include "engine/app/App.h"
#include "game/GameInfo.h"

int main(int argc, char** argv) { return engine::App::Main(argc, argv, game::Describe()); }
