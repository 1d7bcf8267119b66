#include "game/GameInfo.h"

#include "engine/app/App.h"
#include "game/debug/DebugToggle.h"
#include "game/services/GameSettings.h"
#include "game/services/PlayerData.h"

// Component types of the game register themselves from their own files; this file tells the
// runner what the game does with the command line.
namespace game {
const char* Title() { return kTitle; }

namespace {
// `--mission M` plays mission M (0: the free regime) in whatever scene the run starts in;
// `--debug` turns the debug overlays on. A game in a window takes the player's settings from where
// they were kept, or from `--config-dir`; headless runs and screenshots only from `--config-dir`,
// so that they never depend on the machine's player.
void ApplyStartOptions(const engine::RunOptions& options) {
    if (options.mission) PlayerData::missionLevel = *options.mission;
    DebugToggle::on = options.debug;
    const bool window = !options.headless && options.screenshot.empty();
    GameSettings::file = window || !options.configDir.empty() ? GameSettings::FileIn(options.configDir) : std::filesystem::path();
    GameSettings::Load();
}
[[maybe_unused]] const bool kHooked = (engine::App::SetStartHook(&ApplyStartOptions), true);
}  // namespace
}  // namespace game
