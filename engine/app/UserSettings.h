// The player's own settings of the runtime: sound volumes, the window and the picture's quality.
// They are kept apart from saved progress in a small JSON file whose place the game chooses, are
// applied at once, and come back on the next start. A bad or missing file gives the defaults.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace engine {

enum class ShadowQuality { Low, Medium, High };
std::span<const char* const> EnumNames(ShadowQuality);

struct UserSettings {
    float masterVolume = 1;   // 0..1, every sound
    float musicVolume = 1;    // 0..1, sources of the Music group
    float effectsVolume = 1;  // 0..1, every other source
    bool fullScreen = false;
    bool vsync = true;
    bool shadows = true;
    ShadowQuality shadowQuality = ShadowQuality::Medium;
    float resolutionScale = 1;  // 0.5..1 of the screen's resolution for the 3D view
    bool operator==(const UserSettings&) const = default;
};

namespace Settings {
// --- the file ---
// Reads a settings file. Missing, unreadable or not JSON: the defaults. A field of the wrong kind
// or out of range: that field's default. Whenever anything fell back, `message` gets one line
// saying what and where (empty when the file was sound).
UserSettings Load(const std::filesystem::path& file, std::string& message);
// Writes the file (and its folder) whole, through a temporary file, so that a crash never leaves
// half of one; false with one error line.
bool Save(const std::filesystem::path& file, const UserSettings& settings);
// $XDG_CONFIG_HOME/FOLDER, else $HOME/.config/FOLDER, else ./FOLDER-config (with a warning).
std::filesystem::path ConfigDir(std::string_view folder);

// --- applying ---
// Hands the settings to the sound, the renderer and the window now; values out of range are
// clamped. Current() is what was last applied.
void Apply(const UserSettings& settings);
const UserSettings& Current();
// The shadow map's side for a quality.
int ShadowMapSize(ShadowQuality quality);
}  // namespace Settings

}  // namespace engine
