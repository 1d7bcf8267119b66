// The player's own settings file, as the game reads it at start: whatever it holds gives settings
// in their ranges, and what is then written reads back as the same settings without a word.
#include "engine/app/UserSettings.h"
#include "engine/core/Text.h"
#include "tests/fuzz/FuzzTarget.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
namespace fs = std::filesystem;

void Check(bool sound) {
    if (!sound) __builtin_trap();
}

bool InRange(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

const fs::path& Folder() {
    static const fs::path dir = [] {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "brumblet-fuzz-usersettings-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) __builtin_trap();
        return fs::path(pattern);
    }();
    return dir;
}
}  // namespace

BRUMBLET_FUZZ_TARGET(usersettings) {
    using namespace engine;
    const fs::path file = Folder() / "settings.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));

    std::string message;
    const UserSettings s = Settings::Load(file, message);
    Check(InRange(s.masterVolume, 0, 1) && InRange(s.musicVolume, 0, 1) && InRange(s.effectsVolume, 0, 1));
    Check(InRange(s.resolutionScale, 0.5f, 1));
    Check(int(s.shadowQuality) >= 0 && size_t(s.shadowQuality) < EnumNames(ShadowQuality{}).size());
    // One line, readable, whatever the file held.
    Check(message.find('\n') == std::string::npos && IsValidUtf8(message));

    Check(Settings::Save(file, s));
    std::string again;
    Check(Settings::Load(file, again) == s && again.empty());
}
