// The game's own block of the build settings: where the cross-promotion list comes from.
#pragma once

#include "engine/core/BuildSettings.h"

#include <string>

struct CrossPromoSettings {
    std::string bannerServerURL;  // cross-promotion list, with {0} publisher, {1} platform

    static constexpr const char* kKey = "crossPromo";
    static void Check(engine::SettingsChecker& c, const engine::SettingsJson& promo, const engine::SettingsPointer& at,
                      CrossPromoSettings& out);
    static engine::SettingsSection Section() { return engine::SectionOf<CrossPromoSettings>(); }
};
