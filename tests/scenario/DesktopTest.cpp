// The desktop around a level: the window's focus, the settings panel over the pause panel, and a
// gamepad button for every action, through the frame loop with scripted input on the level core.
#include "engine/app/App.h"
#include "engine/core/BuildSettings.h"
#include "engine/app/UserSettings.h"
#include "engine/render/RenderModule.h"
#include "game/GameInfo.h"
#include "game/level/SettingsPanel.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"
#include "game/services/GameSettings.h"
#include "game/services/PlayerData.h"
#include "tests/support/GameRuntime.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <fstream>

using namespace engine;

namespace {

// Drives a loaded level by queuing input events for coming frames, running frames of a fixed step,
// then reading shared state such as Control::Pause, Control::energy, the time scale and the list
// of audio requests. Focus, Pad and Key only queue, so a test must run frames after them, while
// Tap runs four itself. World-space buttons are located through the GUI camera and canvas ones
// through their screen rectangle. The last test goes through App::Prepare and a scripted input
// file instead.
constexpr double kDt = 0.02;

// Counts over the whole request list, so a test clears it just before the action it measures.
// Requests of kinds other than PlayOneShot are left out.
int Plays(const std::string& clip) {
    int n = 0;
    for (auto& r : Audio::Requests())
        if (r.clip == clip && r.kind == AudioRequest::Kind::PlayOneShot) ++n;
    return n;
}

class Desktop : public game_test::GameDataLevelTest {
protected:
    void SetUp() override {
        GameDataLevelTest::SetUp();
        // Changes made in the settings panel are written to this path, which keeps them in the
        // test's own folder.
        GameSettings::file = dir_ / "config" / "settings.json";
    }
    void TearDown() override {
        // The path is static and would otherwise carry over into the next test.
        GameSettings::file.clear();
        GameDataLevelTest::TearDown();
    }
    // A failed ASSERT in here returns from Load only; the calling test carries on.
    void Load() {
        ASSERT_NE(LoadLevelCore(0), nullptr);
        RunFrames(29, kDt);
        ASSERT_NE(Control::control, nullptr);
    }
    // The frame about to run, so an event queued for it is handled by the next RunFrames.
    int Next() const { return Time::frameCount() + 1; }
    void Focus(bool on) {
        input->events.insert({Next(), {InputEvent::Kind::Focus, 0, {0, 0}, KeyCode::None, on ? 1.0f : 0.0f}});
    }
    // The press and the release fall in consecutive frames, so at least two frames must run before
    // the button is up again.
    void Pad(int button) {
        input->events.insert({Next(), {InputEvent::Kind::Button, button, {0, 0}, KeyCode::None, 1}});
        input->events.insert({Next() + 1, {InputEvent::Kind::Button, button, {0, 0}, KeyCode::None, 0}});
    }
    void Key(KeyCode key) {
        input->events.insert({Next(), {InputEvent::Kind::KeyDown, 0, {0, 0}, key}});
        input->events.insert({Next() + 1, {InputEvent::Kind::KeyUp, 0, {0, 0}, key}});
    }
    void Tap(Vec2 screen) {
        input->Tap(Next(), screen);
        RunFrames(4, kDt);
    }
    // A world-space control of the GUI camera, on the screen.
    static Vec2 Control3D(const std::string& path) {
        GameObject* go = World::Find("LevelCore/GUI/Panel/" + path);
        EXPECT_NE(go, nullptr) << path;
        // Dropping z leaves the pixel position. A missing object is reported by the EXPECT and
        // yields (0, 0) instead of a null dereference.
        return go ? Vec2(Control::control->GUICam->WorldToScreenPoint(go->transform().position())) : Vec2(0);
    }
    static Vec2 Canvas(const std::string& path) {
        GameObject* go = World::Find("LevelCore/Settings/Panel/Card/" + path);
        EXPECT_NE(go, nullptr) << path;
        return go ? go->GetComponent<RectTransform>()->screenRect().center() : Vec2(0);
    }
    static SettingsPanel& Panel() { return *World::Find("LevelCore/Settings")->GetComponent<SettingsPanel>(); }
    static GameObject& Player() { return *World::Find("LevelCore/FROBBIN"); }
};

TEST_F(Desktop, LosingTheWindowsFocusPausesUnderThePausePanelAndOnlyResumeGoesOn) {
    Load();
    const int satiety = Control::satiety;
    Focus(false);
    RunFrames(2, kDt);
    ASSERT_TRUE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    const Camera& gui = *Control::control->GUICam;
    // The pause panel is hidden by lying beyond the GUI camera's far plane, so the button's depth,
    // not its active flag, tells whether it shows.
    EXPECT_LT(gui.WorldToScreenPoint(World::Find("LevelCore/GUI/Panel/resume_btn")->transform().position()).z,
              gui.farClipPlane)
        << "the pause panel is up";

    // Coming back does not resume by itself; minutes pass and nothing drains.
    Focus(true);
    // 400 frames of 0.02 make 8 seconds, enough for a running game to lose satiety.
    RunFrames(400, kDt);
    EXPECT_TRUE(Control::Pause);
    EXPECT_EQ(Control::satiety, satiety);

    Tap(Control3D("resume_btn"));
    EXPECT_FALSE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(Desktop, ThePausePanelsSettingsButtonOpensTheSettingsOverItAndTheyAreKept) {
    Load();
    Tap(Control3D("pause_btn"));
    ASSERT_TRUE(Control::Pause);
    // Taken before the settings open, to be tapped later through the panel that covers it.
    const Vec2 resume = Control3D("resume_btn");
    // Drops the sounds of the pause tap, so the single click counted below belongs to the settings
    // button.
    Audio::ClearRequests();
    Tap(Control3D("resume_btn/settings_btn"));
    ASSERT_TRUE(Panel().isOpen());
    EXPECT_EQ(Plays("button_click"), 1);

    // Two steps down the resolution scale and one step down the music: applied at once, and kept.
    Tap(Canvas("Row7/Lower"));
    Tap(Canvas("Row7/Lower"));
    Tap(Canvas("Row1/Lower"));
    Tap(Canvas("Row5/Raise"));  // shadows off
    // The expected values fit steps of 0.1 from 1.0: two taps give 0.8, shown as 80%, and one tap
    // on the music gives 0.9.
    EXPECT_FLOAT_EQ(render::quality().resolutionScale, 0.8f);
    EXPECT_FALSE(render::quality().shadows);
    EXPECT_FLOAT_EQ(Audio::groupVolume(AudioGroup::Music), 0.9f);
    EXPECT_EQ(World::Find("LevelCore/Settings/Panel/Card/Row7/Value")->GetComponent<Text>()->text, "80%");
    std::string message;
    // Read back while the panel is still open, so the file must be written on each change and not
    // on closing. An empty message means the load had nothing to report.
    UserSettings saved = Settings::Load(GameSettings::file, message);
    EXPECT_EQ(message, "");
    EXPECT_FLOAT_EQ(saved.resolutionScale, 0.8f);
    EXPECT_FLOAT_EQ(saved.musicVolume, 0.9f);
    EXPECT_FALSE(saved.shadows);

    // The panel covers the pause panel: a tap where Resume lies beneath does not resume.
    Tap(resume);
    EXPECT_TRUE(Control::Pause);
    EXPECT_TRUE(Panel().isOpen());

    Tap(Canvas("Back"));
    EXPECT_FALSE(Panel().isOpen());
    EXPECT_TRUE(Control::Pause);

    // Escape closes it too, and only it: the game stays paused under the pause panel.
    Tap(Control3D("resume_btn/settings_btn"));
    ASSERT_TRUE(Panel().isOpen());
    Key(KeyCode::Escape);
    RunFrames(3, kDt);
    EXPECT_FALSE(Panel().isOpen());
    EXPECT_FALSE(SettingsPanel::AnyOpen());
    // Escape pressed on the pause panel alone resumes the game, so staying paused shows that the
    // settings panel took the key.
    EXPECT_TRUE(Control::Pause);
    Tap(Control3D("resume_btn"));
    EXPECT_FALSE(Control::Pause);
}

TEST_F(Desktop, EveryActionOfTheBrumbletHasAGamepadButtonButNotThroughThePause) {
    Load();
    struct Case {
        const char* action;
        int button;  // -1: the key instead
        KeyCode key;
        int energySpent;
        const char* sound;
    };
    // energySpent is taken from a start of 50: jump and attack must leave 40, horn and fire 50. A
    // null sound skips the sound check.
    const Case cases[] = {{"jump (A)", 0, KeyCode::None, 10, nullptr},
                          {"attack (X)", 2, KeyCode::None, 10, "kick"},
                          {"horn (Y)", 3, KeyCode::None, 0, "toot"},
                          {"horn (H)", -1, KeyCode::H, 0, "toot"},
                          {"fire (RB)", 10, KeyCode::None, 0, "rocket_launch"},
                          {"fire (E)", -1, KeyCode::E, 0, "rocket_launch"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        RunFrames(80, kDt);  // the last action is over
        // State is set afresh for each case, so an earlier action's cost does not count. By the
        // first fire case BazookaAmmo(1) has run five times, yet one shot must leave 0, so the
        // checks rely on it giving exactly one rocket.
        Control::energy = 50;
        Control::control->timer = 0;
        Control::BazookaAmmo(1);  // the bazooka and its FIRE button show
        Audio::ClearRequests();
        // Measured before the press, since the jump is checked as a rise of more than 0.2 within
        // the five frames that follow.
        const float ground = Player().transform().position().y;
        if (c.button >= 0)
            Pad(c.button);
        else
            Key(c.key);
        RunFrames(5, kDt);
        EXPECT_EQ(Control::energy, 50 - c.energySpent);
        if (c.sound) {
            EXPECT_EQ(Plays(c.sound), 1);
        }
        if (c.button == 0) {
            EXPECT_GT(Player().transform().position().y, ground + 0.2f);
        }
        if (c.button == 2) {
            EXPECT_TRUE(Player().GetComponent<Char_TP>()->playerAttacks);
        }
        // Building a std::string from a null pointer is undefined, hence the empty fallback for
        // the jump case.
        if (std::string(c.sound ? c.sound : "") == "rocket_launch") {
            EXPECT_EQ(Control::bazookaAmmo, 0);
        }
    }

    // Paused, the pad does nothing of the sort.
    RunFrames(80, kDt);
    Tap(Control3D("pause_btn"));
    ASSERT_TRUE(Control::Pause);
    Control::energy = 50;
    Control::BazookaAmmo(1);
    Audio::ClearRequests();
    for (int b : {0, 2, 3, 10}) {
        Pad(b);
        // Three frames cover both the press and the release, so the buttons are tried one at a
        // time.
        RunFrames(3, kDt);
    }
    Key(KeyCode::H);
    RunFrames(3, kDt);
    // Jump or attack would each have taken 10, so an unchanged 50 rules out both.
    EXPECT_EQ(Control::energy, 50);
    EXPECT_EQ(Plays("toot") + Plays("kick"), 0);
    EXPECT_EQ(Control::bazookaAmmo, 1) << "no rocket through the pause";
}

// The runner's own set-up: the settings of the configuration folder come back at the start, and a
// window the player looks away from is silent until they come back.
using DesktopRun = testing_support::GameRuntimeTest;

TEST_F(DesktopRun, TheSettingsFileIsAppliedAtStartAndAnUnfocusedWindowIsSilent) {
    std::filesystem::create_directories(dir_ / "config");
    // vsync has the wrong type on purpose: it must cost one log line while the two valid values
    // beside it still apply.
    std::ofstream(dir_ / "config" / "settings.json") << R"({"musicVolume": 0.3, "resolutionScale": 0.7, "vsync": 2})";
    auto script = WriteFile("focus.json", R"([{"frame": 5, "type": "focus", "value": 0},
                                               {"frame": 9, "type": "focus", "value": 1}])");
    RunOptions o;
    o.saveDir = (dir_ / "save").string();
    o.configDir = (dir_ / "config").string();
    o.inputFile = script.string();
    ASSERT_TRUE(App::Prepare(o, nullptr, false));
    EXPECT_FLOAT_EQ(Audio::groupVolume(AudioGroup::Music), 0.3f);
    EXPECT_FLOAT_EQ(render::quality().resolutionScale, 0.7f);
    EXPECT_EQ(log_.Count("/vsync: expected true or false"), 1) << "one line for the bad part";
    EXPECT_EQ(GameSettings::file, dir_ / "config" / "settings.json");
    ASSERT_TRUE(World::LoadSceneNow("menu"));
    std::vector<bool> muted;
    for (int f = 1; f <= 10; ++f) {
        World::Frame(kDt);
        muted.push_back(Audio::muted());
    }
    // Index 0 is frame 1. Focus goes at frame 5 and returns at frame 9, so frames 5 to 8 are muted
    // and each change takes effect in its own frame.
    EXPECT_EQ(muted, (std::vector<bool>{false, false, false, false, true, true, true, true, false, false}));
    App::Finish();
    // Both settings are process-wide and outlive App::Finish, so they are put back for the tests
    // that follow.
    GameSettings::file.clear();
    SetCurrentBuildSettings(BuildSettings{});
}

}  // namespace
