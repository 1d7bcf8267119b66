// The game's build settings file read with the game's own sections, as the executable reads it.
#pragma once

#include "engine/app/App.h"
#include "engine/core/BuildSettings.h"
#include "game/GameInfo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline const engine::SettingsSections& GameSettingsSections() {
    static const engine::SettingsSections sections = game::Describe().settings;
    return sections;
}

inline std::optional<engine::BuildSettings> LoadGameBuildSettings(const std::string& path,
                                                                  std::vector<std::string>& errors) {
    return engine::LoadBuildSettings(path, GameSettingsSections(), errors);
}

inline std::optional<engine::BuildSettings> ParseGameBuildSettings(std::string_view text, std::string_view fileName,
                                                                   std::vector<std::string>& errors) {
    return engine::ParseBuildSettings(text, fileName, GameSettingsSections(), errors);
}

// A game of nothing but the game's build settings, for tests that run the engine's runners on the
// game's data with scenes of their own.
inline engine::GameDescription GameSettingsOnly() {
    engine::GameDescription game;
    game.settings = GameSettingsSections();
    return game;
}

}  // namespace testing_support
