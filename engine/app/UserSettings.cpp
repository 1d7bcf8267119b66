/*
 * Reads the player's settings from a JSON file, writes them back and hands them to audio, screen
 * and renderer. Load starts from a default UserSettings and overwrites just the fields that pass
 * their checks, so its caller gets a complete set even from a bad file, with the reasons in
 * `message`. Apply corrects out-of-range values itself, pushes the result to the engine and keeps
 * it in one static copy, which Current returns. Load and Save leave that copy alone, so loaded
 * settings take effect only through Apply.
 */
#include "engine/app/UserSettings.h"

#include "engine/audio/Audio.h"
#include "engine/core/Data.h"
#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "engine/store/Persist.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

namespace engine {
namespace fs = std::filesystem;

namespace {
// Indexed by the value of ShadowQuality: the reader casts a position to the enum and ToJson goes
// the other way, so the order here must match the enum's.
constexpr const char* kShadowNames[] = {"Low", "Medium", "High"};
// Must hold each key that Load reads and ToJson writes; one left out would be read and still be
// reported as unknown.
constexpr const char* kKeys[] = {"masterVolume", "musicVolume", "effectsVolume", "fullScreen",
                                 "vsync",        "shadows",     "shadowQuality", "resolutionScale"};

std::string Lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes, hence the cast.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

UserSettings& Applied() {
    static UserSettings s;
    return s;
}

// One field read into its place, or left at the default with the reason noted.
struct Reader {
    const Json& j;
    std::vector<std::string>& problems;

    // A missing key is no problem and keeps the default. A value out of range is refused, not
    // clamped: 1.5 with limits 0 to 1 leaves v as it was. The type is tested first because
    // get<double> throws on a string.
    void Volume(const char* key, float& v, float lo = 0, float hi = 1) {
        if (!j.contains(key)) return;
        const Json& x = j[key];
        if (!x.is_number() || !std::isfinite(x.get<double>()) || x.get<double>() < lo || x.get<double>() > hi) {
            problems.push_back(fmt::format("/{}: expected a number from {} to {}", key, lo, hi));
            return;
        }
        v = x.get<float>();
    }
    void Flag(const char* key, bool& v) {
        if (!j.contains(key)) return;
        if (!j[key].is_boolean()) {
            problems.push_back(fmt::format("/{}: expected true or false", key));
            return;
        }
        v = j[key].get<bool>();
    }
    void Shadows(const char* key, ShadowQuality& v) {
        if (!j.contains(key)) return;
        const Json& x = j[key];
        // The match is exact, so "high" is refused, and a value that isn't a string falls through
        // to the same problem.
        for (size_t i = 0; i < std::size(kShadowNames); ++i)
            if (x.is_string() && x.get<std::string>() == kShadowNames[i]) {
                v = ShadowQuality(i);
                return;
            }
        problems.push_back(fmt::format("/{}: expected \"Low\", \"Medium\" or \"High\"", key));
    }
};

Json ToJson(const UserSettings& s) {
    return Json{{"masterVolume", s.masterVolume},
                {"musicVolume", s.musicVolume},
                {"effectsVolume", s.effectsVolume},
                {"fullScreen", s.fullScreen},
                {"vsync", s.vsync},
                {"shadows", s.shadows},
                {"shadowQuality", kShadowNames[size_t(s.shadowQuality)]},
                {"resolutionScale", s.resolutionScale}};
}

// 1.7 becomes 1 and -0.2 becomes 0; NaN and infinities become full volume, since std::clamp would
// let NaN through.
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; }

bool UsableBase(const char* value) { return value && value[0] == '/'; }
}  // namespace

std::span<const char* const> EnumNames(ShadowQuality) { return kShadowNames; }

UserSettings Settings::Load(const fs::path& file, std::string& message) {
    message.clear();
    UserSettings s;
    std::string text, why;
    const FileRead read = ReadOutsideFile(file, text, why);
    // A first run lands here and gets a milder message; any other failure to read is reported
    // below with its reason.
    if (read == FileRead::Missing && why == "does not exist") {
        message = fmt::format("{}: no settings saved yet; the default settings are used", file.string());
        return s;
    }
    if (read != FileRead::Ok) {
        message = fmt::format("{}: {}; the default settings are used", file.string(), why);
        return s;
    }
    // The common parser: depth limit, keys given twice, numbers out of range, each with its place.
    std::vector<std::string> errors;
    const std::optional<Json> parsed = ParseJson(text, file.string(), errors);
    if (!parsed) {
        // The parser's errors may start with the file name, which the message already begins with,
        // so it is cut off here.
        const std::string prefix = file.string() + ": ";
        std::string why = errors.empty() ? "not readable as JSON" : errors.front();
        if (why.starts_with(prefix)) why.erase(0, prefix.size());
        message = fmt::format("{}: not a settings file ({}); the default settings are used", file.string(), why);
        return s;
    }
    const Json& j = *parsed;
    if (!j.is_object()) {
        message =
            fmt::format("{}: not a settings file (expected a JSON object, found {}); the default settings are used",
                        file.string(), JsonTypeName(j));
        return s;
    }
    std::vector<std::string> problems;
    Reader r{j, problems};
    r.Volume("masterVolume", s.masterVolume);
    r.Volume("musicVolume", s.musicVolume);
    r.Volume("effectsVolume", s.effectsVolume);
    r.Flag("fullScreen", s.fullScreen);
    r.Flag("vsync", s.vsync);
    r.Flag("shadows", s.shadows);
    r.Shadows("shadowQuality", s.shadowQuality);
    r.Volume("resolutionScale", s.resolutionScale, 0.5f, 1.0f);
    // A misspelt key would otherwise leave its setting at the default without a word.
    std::string unknown;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::find(std::begin(kKeys), std::end(kKeys), it.key()) != std::end(kKeys)) continue;
        // Keys "Vsync" and "foo" give "/Vsync (did you mean vsync?), /foo".
        unknown += fmt::format("{}/{}", unknown.empty() ? "" : ", ", Printable(it.key(), 64));
        for (const char* known : kKeys)
            if (Lower(known) == Lower(it.key())) unknown += fmt::format(" (did you mean {}?)", known);
    }
    std::vector<std::string> parts;
    if (!problems.empty()) {
        std::string all;
        for (auto& p : problems) all += (all.empty() ? "" : "; ") + p;
        parts.push_back(
            fmt::format("{}; the default is used for {}", all, problems.size() == 1 ? "that one" : "those"));
    }
    if (!unknown.empty()) parts.push_back(fmt::format("unknown settings ignored: {}", unknown));
    // With nothing to report the message stays empty, as cleared at the start.
    if (!parts.empty()) message = fmt::format("{}: {}", file.string(), fmt::join(parts, "; "));
    return s;
}

bool Settings::Save(const fs::path& file, const UserSettings& s) {
    std::error_code ec;
    // The error code isn't looked at: if the folder can't be made, opening the temporary file
    // fails and is reported below.
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    fs::path tmp = file;
    // The text goes to a neighbour such as settings.json.tmp first, so a failed write leaves the
    // old settings intact, and the rename stays within one folder.
    tmp += ".tmp";
    {
        // The inner scope closes the stream before the file is renamed.
        std::ofstream out(tmp, std::ios::trunc);
        out << ToJson(s).dump(2) << "\n";
        // Buffered text may fail only when it is written out, so flush before testing the stream.
        out.flush();
        if (!out) {
            Log::Error("settings could not be written to '{}'", file.string());
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        Log::Error("settings could not be written to '{}': {}", file.string(), ec.message());
        fs::remove(tmp, ec);
        return false;
    }
    store::PersistFiles();
    return true;
}

fs::path Settings::ConfigDir(std::string_view folder) {
    // An unset, empty or relative value is passed over. With folder "game", HOME=/home/me gives
    // /home/me/.config/game, and with neither variable usable the result is ./game-config.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); UsableBase(config)) return fs::path(config) / folder;
    if (const char* home = std::getenv("HOME"); UsableBase(home)) return fs::path(home) / ".config" / folder;
    Log::Warning("neither XDG_CONFIG_HOME nor HOME names an absolute folder; settings are kept in ./{}-config", folder);
    return fs::path(".") / (std::string(folder) + "-config");
}

int Settings::ShadowMapSize(ShadowQuality q) {
    switch (q) {
        case ShadowQuality::Low: return 512;
        case ShadowQuality::Medium: return 1024;
        case ShadowQuality::High: return 2048;
    }
    // Reached only by a value outside the enum, which gets the Medium size.
    return 1024;
}

void Settings::Apply(const UserSettings& wanted) {
    // Corrections go into a copy, so the caller's settings stay as given and Current returns what
    // was really applied.
    UserSettings s = wanted;
    s.masterVolume = Clamp01(s.masterVolume);
    s.musicVolume = Clamp01(s.musicVolume);
    s.effectsVolume = Clamp01(s.effectsVolume);
    s.resolutionScale = std::isfinite(s.resolutionScale) ? std::clamp(s.resolutionScale, 0.5f, 1.0f) : 1.0f;
    // Keeps the value a valid index into kShadowNames when the applied settings are saved later.
    if (int(s.shadowQuality) < 0 || int(s.shadowQuality) > 2) s.shadowQuality = ShadowQuality::Medium;
    Audio::volume(s.masterVolume);
    Audio::groupVolume(AudioGroup::Music, s.musicVolume);
    Audio::groupVolume(AudioGroup::Effects, s.effectsVolume);
    render::SetQuality({s.resolutionScale, s.shadows, ShadowMapSize(s.shadowQuality)});
    // The screen mode is set only when it differs from the present one, unlike the other settings,
    // which are passed on each time.
    if (Screen::fullScreen() != s.fullScreen) Screen::fullScreen(s.fullScreen);
    render::SetVsync(s.vsync);
    Applied() = s;
}

const UserSettings& Settings::Current() { return Applied(); }

}  // namespace engine
