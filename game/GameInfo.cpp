#include "game/GameInfo.h"

#include "engine/ads/AdsSettings.h"
#include "engine/net/NetSettings.h"
#include "game/debug/DebugToggle.h"
#include "game/promo/CrossPromoSettings.h"
#include "game/services/GameSettings.h"
#include "game/services/PlayerData.h"

#include <fmt/format.h>

// Component types of the game register themselves from their own files; this file says what
// the game is and what it does with the command line.
namespace game {
namespace {
// `--mission M` plays mission M (0: the free regime) in whatever scene the run starts in;
// `--debug` turns the debug overlays on. A game in a window takes the player's settings from where
// they were kept, or from `--config-dir`; headless runs and screenshots only from `--config-dir`,
// so that they never depend on the machine's player.
void ApplyStartOptions(const engine::RunOptions& options) {
    if (auto it = options.gameOptions.find("mission"); it != options.gameOptions.end())
        PlayerData::missionLevel = it->second;
    DebugToggle::on = options.debug;
    const bool window = !options.headless && options.screenshot.empty();
    GameSettings::file =
        window || !options.configDir.empty() ? GameSettings::FileIn(options.configDir) : std::filesystem::path();
    GameSettings::Load();
}
}  // namespace

engine::GameDescription Describe() {
    engine::GameDescription d;
    d.title = "Brumblet Simulator";
    d.description = "Brumblet Simulator: a brumblet loose in a suburban town.";
    d.saveFolder = "brumblet";
    d.configFolder = "brumblet";
    d.firstScene = "menu";
    d.userAgent = "Brumblet/1.0";
    d.openerVariable = "BRUMBLET_OPENER";
    d.houseAdTitle = "Brumblet Simulator 2";
    d.houseAdLine = "The town is bigger. The brumblet is bolder.";
    d.houseAdRewardedLine = "Watch to the end for your reward";
    d.houseAdBanner = "More brumblet fun: play our other games!";
    d.options.push_back({"mission",
                         fmt::format("Mission to start (0 for the free regime, 1 to {})", PlayerData::kMissionCount), 0,
                         PlayerData::kMissionCount});
    d.settings = {engine::AppSettings::Section(), engine::AdsSettings::Section(), engine::StoreSettings::Section(),
                  CrossPromoSettings::Section()};
    d.start = &ApplyStartOptions;
    return d;
}
}  // namespace game
