// The build settings' blocks of the net module: the app's identity ("app") and the store links
// ("store"), with the store's scheme and the web page a store link opens as.
#pragma once

#include "engine/core/BuildSettings.h"

#include <string>

namespace engine {

struct AppSettings {
    std::string identifier;  // package name, e.g. com.example.game

    static constexpr const char* kKey = "app";
    static void Check(SettingsChecker& c, const SettingsJson& app, const SettingsPointer& at, AppSettings& out);
    static SettingsSection Section() { return SectionOf<AppSettings>(); }
};

struct StoreSettings {
    std::string scheme;        // e.g. "market"
    std::string webBase;       // web page a store link maps to, ends in "/"
    std::string gameURL;       // "GameURL": this game's store page
    std::string freeGamesURL;  // "FreeGamesURL": the publisher's page of games

    static constexpr const char* kKey = "store";
    static void Check(SettingsChecker& c, const SettingsJson& store, const SettingsPointer& at, StoreSettings& out);
    static SettingsSection Section() { return SectionOf<StoreSettings>(); }
};

}  // namespace engine
