/*
 * Loads, applies and saves the player's settings. The path has to be set before Load for anything
 * to be read; while it is empty, Load applies the defaults and Change skips the write.
 */
#include "game/services/GameSettings.h"

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/render/Render.h"

using namespace engine;

std::filesystem::path GameSettings::file;

std::filesystem::path GameSettings::FileIn(const std::filesystem::path& configDir) {
    return (configDir.empty() ? Settings::ConfigDir(App::Game().configFolder) : configDir) / "settings.json";
}

void GameSettings::Load() {
    std::string message;
    UserSettings s = file.empty() ? UserSettings{} : Settings::Load(file, message);
    // A first start has no file yet: that is news, not a fault.
    if (!message.empty()) {
        if (std::filesystem::exists(file))
            Log::Warning("{}", message);
        else
            Log::Info("{}", message);
    }
    Settings::Apply(s);
}

void GameSettings::Change(const UserSettings& settings) {
    Settings::Apply(settings);
    // Saves what the engine reports after applying, not the argument, so the file follows the
    // values in force.
    if (!file.empty()) Settings::Save(file, Settings::Current());
}

UserSettings GameSettings::Current() {
    UserSettings s = Settings::Current();
    s.fullScreen = Screen::fullScreen();
    return s;
}
