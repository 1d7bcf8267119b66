// Test support: one change to a settings document and the exact lines it must produce.
#pragma once

#include "engine/core/BuildSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct SettingsCase {
    const char* pointer;
    std::optional<engine::SettingsJson> value;  // nothing: remove the setting
    std::vector<std::string> expected;
};

inline std::string SettingsLine(const std::string& pointer, const std::string& what) {
    return "settings.json: " + pointer + ": " + what;
}

// Each case applied alone to base must be refused with exactly its lines.
inline void ExpectSettingsCases(const engine::SettingsJson& base, const engine::SettingsSections& sections,
                                const std::vector<SettingsCase>& cases) {
    for (const SettingsCase& c : cases) {
        engine::SettingsJson j = base;
        engine::SettingsPointer p(c.pointer);
        if (c.value)
            j[p] = *c.value;
        else
            j[p.parent_pointer()].erase(p.back());
        std::vector<std::string> errors;
        EXPECT_FALSE(engine::ParseBuildSettings(j.dump(), "settings.json", sections, errors)) << c.pointer;
        EXPECT_EQ(errors, c.expected) << c.pointer;
    }
}

}  // namespace testing_support
