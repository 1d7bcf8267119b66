#include "game/GameInfo.h"

#include "engine/app/App.h"
#include "game/debug/DebugToggle.h"
#include "game/services/PlayerData.h"

// Component types of the game register themselves from their own files; this file tells the
// runner what the game does with the command line.
namespace game {
const char* Title() { return kTitle; }

namespace {
// `--mission M` plays mission M (0: the free regime) in whatever scene the run starts in;
// `--debug` turns the debug overlays on.
void ApplyStartOptions(const engine::RunOptions& options) {
    if (options.mission) PlayerData::missionLevel = *options.mission;
    DebugToggle::on = options.debug;
}
[[maybe_unused]] const bool kHooked = (engine::App::SetStartHook(&ApplyStartOptions), true);
}  // namespace
}  // namespace game
