// The player's settings file and what applying it does to the sound, the picture and the window.
#include "engine/app/UserSettings.h"
#include "engine/audio/Audio.h"
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <fstream>
#include <optional>

namespace {
using namespace engine;
using testing::HasSubstr;
using testing_support::RuntimeTest;

// Adds nothing of its own; the scratch folder dir_ and the captured log_ come from RuntimeTest.
class UserSettingsTest : public RuntimeTest {};

struct FileCase {
    const char* name;
    std::optional<std::string> text;  // none: no file at all
    // An empty {} in the table stands for the default settings.
    UserSettings expected;
    // Every fragment has to occur in the message, which may say more than the fragments do.
    std::vector<std::string> inMessage;  // empty: no message
};

// Starts from the defaults, so a case states just the fields its file changes. The parameter is a
// plain function pointer, so the lambdas passed in cannot capture.
UserSettings With(void (*edit)(UserSettings&)) {
    UserSettings s;
    edit(s);
    return s;
}

TEST_F(UserSettingsTest, AFileGivesItsValuesAndEveryBadPartFallsBackToTheDefaultWithOneMessage) {
    // Two kinds of failure are kept apart. A file that is broken as a whole, such as cut-off JSON,
    // a key given twice or nesting past 64 levels, yields defaults throughout, even where a valid
    // masterVolume of 0.5 was present. In a readable file each bad field falls back alone: a
    // masterVolume of 3 becomes the default and is not clamped, while the musicVolume of 0.5
    // beside it is kept.
    const FileCase cases[] = {
        {"missing", std::nullopt, {}, {"no settings saved yet", "default settings"}},
        {"not json", "{\"masterVolume\": 0.5", {}, {"not a settings file", "default settings"}},
        {"not an object", "[1, 2]", {}, {"not a settings file (expected a JSON object, found an array)"}},
        // Read as every other file: nesting, keys given twice, names that are not ours.
        {"nested deep",
         "{\"masterVolume\": 0.5, \"x\": " + std::string(5000, '[') + std::string(5000, ']') + "}",
         {},
         {"not a settings file (/x", ": nested deeper than 64 levels)", "default settings"}},
        {"key given twice",
         R"({"masterVolume": 0.5, "masterVolume": 0.2})",
         {},
         {"not a settings file (/masterVolume: key given twice)"}},
        {"only a misspelt key",
         R"({"mastervolume": 0.1})",
         {},
         {"unknown settings ignored: /mastervolume (did you mean masterVolume?)"}},
        {"unknown beside bad and good",
         R"({"musicVolume": 0.5, "vsync": 2, "fps": 60, "Shadows": false})",
         With([](UserSettings& s) { s.musicVolume = 0.5f; }),
         {"/vsync: expected true or false; the default is used for that one; unknown settings ignored: "
          "/Shadows (did you mean shadows?), /fps"}},
        {"sound",
         R"({"masterVolume": 0.5, "musicVolume": 0, "effectsVolume": 0.8, "fullScreen": true, "vsync": false,
             "shadows": false, "shadowQuality": "High", "resolutionScale": 0.7})",
         With([](UserSettings& s) {
             s.masterVolume = 0.5f, s.musicVolume = 0, s.effectsVolume = 0.8f, s.fullScreen = true;
             s.vsync = false, s.shadows = false, s.shadowQuality = ShadowQuality::High, s.resolutionScale = 0.7f;
         }),
         {}},
        {"a part of it", R"({"musicVolume": 0.25})", With([](UserSettings& s) { s.musicVolume = 0.25f; }), {}},
        // The good fields stay; each bad one is named in the one line.
        {"bad fields",
         R"({"masterVolume": 3, "musicVolume": 0.5, "vsync": "yes", "shadowQuality": "Ultra", "resolutionScale": 0.2})",
         With([](UserSettings& s) { s.musicVolume = 0.5f; }),
         {"/masterVolume", "/vsync", "/shadowQuality", "/resolutionScale", "default is used for those"}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = dir_ / (std::string(c.name) + ".json");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Load reads it.
        if (c.text) std::ofstream(file) << *c.text;
        std::string message;
        UserSettings got = Settings::Load(file, message);
        EXPECT_EQ(got, c.expected);
        // The loop over the fragments checks nothing when the list is empty, so silence needs its
        // own test.
        if (c.inMessage.empty()) {
            EXPECT_EQ(message, "");
        }
        for (auto& part : c.inMessage) EXPECT_THAT(message, HasSubstr(part));
        EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
    }
}

// Neither "deep" nor "er" exists beforehand, so Save has to create both. The check for a ".tmp"
// file beside the target makes sure that a successful save leaves none behind.
TEST_F(UserSettingsTest, ASavedFileReadsBackTheSameAndItsFolderIsMade) {
    UserSettings s;
    s.masterVolume = 0.3f, s.fullScreen = true, s.shadowQuality = ShadowQuality::Low, s.resolutionScale = 0.5f;
    auto file = dir_ / "deep" / "er" / "settings.json";
    ASSERT_TRUE(Settings::Save(file, s));
    std::string message;
    EXPECT_EQ(Settings::Load(file, message), s);
    EXPECT_EQ(message, "");
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

    // A folder where the file should be: an error, and nothing crashes.
    std::filesystem::create_directories(dir_ / "blocked" / "settings.json");
    EXPECT_FALSE(Settings::Save(dir_ / "blocked" / "settings.json", s));
    EXPECT_EQ(log_.Count("settings could not be written"), 1);
}

TEST_F(UserSettingsTest, ApplyingSetsGroupVolumesOnWhatPlaysAndThePictureAndWindow) {
    AudioClip clip("tone", 22050, std::vector<int16_t>(22050 * 2, 2000));
    auto* music = GameObject::Create("Music")->AddComponent<AudioSource>();
    music->group(AudioGroup::Music);
    music->clip(&clip);
    music->Play();
    // No group is set here, and the gain expected below shows that such a source follows
    // effectsVolume.
    auto* effect = GameObject::Create("Effect")->AddComponent<AudioSource>();
    effect->clip(&clip);
    effect->volume(0.8f);
    effect->Play();
    // Both sources get a frame to play before the settings change, so Apply has to reach sounds
    // that already hold a voice.
    RunFrames(1);

    UserSettings s;
    s.masterVolume = 0.9f, s.musicVolume = 0.5f, s.effectsVolume = 0.25f;
    s.fullScreen = true, s.shadows = false, s.shadowQuality = ShadowQuality::High, s.resolutionScale = 0.75f;
    Settings::Apply(s);
    RunFrames(1);
    // Returns -1 when the source holds no voice, which keeps that case distinct from a voice with
    // gain 0.
    auto gainOf = [](const std::string& source) {
        for (auto& v : Audio::Voices())
            if (v.source == source) return v.gain;
        return -1.0f;
    };
    // Sounds already playing change at once; the group scales the source's own volume.
    EXPECT_FLOAT_EQ(gainOf("Music"), 0.5f);
    // The source's own 0.8 times the effects volume 0.25 gives 0.2. The master volume of 0.9 is
    // not part of a voice's gain; it is checked separately through Audio::volume.
    EXPECT_FLOAT_EQ(gainOf("Effect"), 0.2f);
    EXPECT_FLOAT_EQ(Audio::volume(), 0.9f);
    EXPECT_EQ(render::quality(), (render::Quality{0.75f, false, 2048}));
    EXPECT_TRUE(Screen::fullScreen());

    // A silenced group stays silent for new sounds too, and out-of-range values are clamped.
    s.musicVolume = 0, s.resolutionScale = 0.1f;
    // Apply treats bad values differently from Load: a resolutionScale of 0.1 is raised to the
    // lower limit of 0.5, whereas a file with 0.2 gets the default.
    Settings::Apply(s);
    auto* late = GameObject::Create("Late")->AddComponent<AudioSource>();
    late->group(AudioGroup::Music);
    late->clip(&clip);
    late->Play();
    RunFrames(1);
    EXPECT_EQ(gainOf("Late"), -1.0f) << "a silent sound holds no voice";
    EXPECT_FLOAT_EQ(Settings::Current().resolutionScale, 0.5f);
    // Full screen is set through static calls, so the window is put back here for whatever runs
    // next.
    Screen::fullScreen(false);
}

// An absolute XDG_CONFIG_HOME wins, a relative one is ignored in favour of HOME/.config, and with
// neither variable the folder lands in the working directory as "./game-config".
TEST_F(UserSettingsTest, TheConfigFolderFollowsXdgThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {{"/x/conf", "/home/p", "/x/conf/game"},
                          {"relative/conf", "/home/p", "/home/p/.config/game"},
                          {nullptr, "/home/p", "/home/p/.config/game"},
                          {nullptr, nullptr, "./game-config"}};
    // Copies the value, because the pointer from getenv may become invalid once setenv changes the
    // variable. The optional keeps an unset variable apart from an empty one.
    auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    // Saved before the first case and put back after the loop, since the environment is shared by
    // the whole test process.
    auto oldXdg = keep("XDG_CONFIG_HOME"), oldHome = keep("HOME");
    // A null value removes the variable, which is how the table expresses "not set"; the 1 lets
    // setenv overwrite what is there.
    auto set = [](const char* name, const char* v) { v ? ::setenv(name, v, 1) : ::unsetenv(name); };
    for (const Case& c : cases) {
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(Settings::ConfigDir("game").string(), c.expected) << (c.xdg ? c.xdg : "-");
    }
    set("XDG_CONFIG_HOME", oldXdg ? oldXdg->c_str() : nullptr);
    set("HOME", oldHome ? oldHome->c_str() : nullptr);
}

}  // namespace
