// The player controller through the level fixture: vitals, gold and levels, losing, the satiety
// drain, energy regeneration, and the on-screen controls.
#include "game/level/MainConroller.h"
#include "game/player/Control.h"
#include "game/player/JoystickTest.h"
#include "game/player/ScreenFader.h"
#include "game/player/UI.h"
#include "game/services/PlayerData.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/Registered.h"

#include <gmock/gmock.h>

using namespace engine;
using game_test::LevelTest;
using testing_support::Plays;

namespace {

// There is no SetUp here: the tests write their own PlayerPrefs or statics first and then call
// LoadLevel, because the load is what reads the store.
class Progress : public LevelTest {};

TEST_F(Progress, FirstStartWritesTheDefaultsAndAMissingKeyFallsBackToItsDefaultAloud) {
    ASSERT_TRUE(LoadLevel()) << testing::PrintToString(log_.Texts());
    for (auto [key, value] : std::vector<std::pair<const char*, int>>{{"GoldCurrent", 0},
                                                                      {"PlayerLevel", 1},
                                                                      {"HigestLevel", 1},
                                                                      {"MaxHealth", 100},
                                                                      {"MaxEnegry", 100},
                                                                      {"MaxHunger", 100}}) {
        // HasKey shows that the load stored the value. Comparing numbers alone would say little
        // for GoldCurrent, whose expected value is 0.
        EXPECT_TRUE(PlayerPrefs::HasKey(key)) << key;
        EXPECT_EQ(PlayerPrefs::GetInt(key), value) << key;
    }
    EXPECT_EQ(Control::Health(), 100);

    // A save with gold but no levels and no maximum of health: a damaged store, said once; what
    // it lost starts from its default, the rest is kept.
    World::Reset();
    // The first load left its values in statics such as PlayerData::maxHealth and Control::score.
    // They are reset along with the store, so what the second load shows comes from the keys set
    // below.
    Registry::ResetClassState();
    PlayerPrefs::ResetForTests();
    PlayerPrefs::SetInt("GoldCurrent", 70);
    PlayerPrefs::SetInt("MaxHunger", 90);
    PlayerPrefs::SetInt("MaxEnegry", 110);
    // The counts of 1 further down must cover the second load alone.
    log_.Clear();
    ASSERT_TRUE(LoadLevel());
    EXPECT_EQ(PlayerData::maxHealth, 100);
    EXPECT_EQ(PlayerData::playerLevel, 1);
    EXPECT_EQ(PlayerData::highestLevel, 1);
    // 90 and 110 differ from the default of 100, so a load that threw the whole store away and
    // started afresh would show up here.
    EXPECT_EQ(PlayerData::maxHunger, 90);
    EXPECT_EQ(PlayerData::maxEnegry, 110);
    EXPECT_EQ(PlayerData::scores, 70);
    EXPECT_EQ(Control::score, 70);
    EXPECT_EQ(log_.Count(R"(is damaged: it holds saved values but none for "PlayerLevel", "HigestLevel", )"
                         R"("MaxHealth"; those start from their defaults)"),
              1)
        << testing::PrintToString(log_.Texts());
    // The shorter text also matches a message with another list of keys, so this rules out a
    // second report in different words.
    EXPECT_EQ(log_.Count("is damaged"), 1);
}

TEST_F(Progress, TheTutorialsKeyAloneIsStillANewPlayer) {
    // Loading a level stores "Help" itself once the tutorial has been shown. That key says nothing
    // about progress, so its presence must not turn the missing progress keys into a damaged
    // store.
    PlayerPrefs::SetInt("Help", 1);
    ASSERT_TRUE(LoadLevel());
    EXPECT_EQ(PlayerData::highestLevel, 1);
    EXPECT_EQ(PlayerData::maxHealth, 100);
    EXPECT_EQ(log_.Count("is damaged"), 0) << testing::PrintToString(log_.Texts());
}

TEST_F(Progress, AFlippedBitInTheGoldKeyKeepsTheLevelsAndTheMaximaAndACopy) {
    // "GoldCurrent" with its last letter changed on disk: the store still passes its checks.
    const auto save = dir_ / "save";
    ASSERT_TRUE(PlayerPrefs::Open(save));
    // The letters t (0x74) and u (0x75) differ in one bit. The store therefore holds a key nobody
    // asks for, and "GoldCurrent" is missing while the other five are intact.
    for (auto [key, value] : std::vector<std::pair<const char*, int>>{{"GoldCurrenu", 900},
                                                                      {"PlayerLevel", 3},
                                                                      {"HigestLevel", 7},
                                                                      {"MaxHealth", 120},
                                                                      {"MaxEnegry", 130},
                                                                      {"MaxHunger", 140}})
        PlayerPrefs::SetInt(key, value);
    // Closing, resetting and opening again makes the load work from what was written under `save`,
    // not from values left in memory.
    PlayerPrefs::Close();
    PlayerPrefs::ResetForTests();
    ASSERT_TRUE(PlayerPrefs::Open(save));
    log_.Clear();

    ASSERT_TRUE(LoadLevel());
    EXPECT_EQ(PlayerData::highestLevel, 7);
    EXPECT_EQ(PlayerData::playerLevel, 3);
    EXPECT_EQ(PlayerData::maxHealth, 120);
    EXPECT_EQ(PlayerData::scores, 0);
    // The name of the copy is matched up to "corrupt-" only; what follows it is left open.
    EXPECT_EQ(log_.Count(R"(but none for "GoldCurrent"; kept a copy as )" + (save / "progress.db.corrupt-").string()),
              1)
        << testing::PrintToString(log_.Texts());
    // Saving after the damaged load must write back the 7 and 3 that were read. If defaults had
    // crept in, this save would overwrite the good levels with 1.
    PlayerData::instance->SaveData();
    EXPECT_EQ(PlayerPrefs::GetInt("HigestLevel"), 7);
    EXPECT_EQ(PlayerPrefs::GetInt("PlayerLevel"), 3);
    PlayerPrefs::Close();
}

TEST_F(Progress, TheMissionIsNeverSavedAndTheFirstStoreWins) {
    // Set before the first load, so the 7 has to survive two loads: LoadLevel here and the
    // LoadScene below.
    PlayerData::missionLevel = 7;
    ASSERT_TRUE(LoadLevel());
    PlayerData::instance->SaveData();
    EXPECT_FALSE(PlayerPrefs::HasKey("missionLevel"));
    World::LoadScene(std::string(BRUMBLET_TEST_FIXTURES) + "/level/level.json");
    // Gives the second scene's store object time to find the first one and remove itself before
    // the objects are counted.
    RunFrames(2);
    EXPECT_EQ(PlayerData::missionLevel, 7);
    // The reloaded scene's own store object removed itself; one survives.
    EXPECT_EQ(World::FindObjectsOfType<PlayerData>().size(), 1u);
}

TEST_F(Progress, StoredValuesBeyondTheGamesRangeAreClampedOnceAndNeverOverflow) {
    // A level whose gold step wraps to 0, and gold one coin short of the integer limit.
    PlayerPrefs::SetInt("GoldCurrent", 2147483646);
    // 1 << 30 times 4 is 2^32, so in 32-bit arithmetic its product with any multiple of four is 0.
    // A level step computed from this value unclamped could end up as a divisor or a threshold of
    // 0.
    PlayerPrefs::SetInt("PlayerLevel", 1 << 30);
    PlayerPrefs::SetInt("HigestLevel", -4);
    PlayerPrefs::SetInt("MaxHealth", 2147483647);
    PlayerPrefs::SetInt("MaxEnegry", 100);
    PlayerPrefs::SetInt("MaxHunger", 100);
    ASSERT_TRUE(LoadLevel()) << testing::PrintToString(log_.Texts());
    // One message names the four clamped keys with old and new values. MaxEnegry and MaxHunger, at
    // 100, are in range and not listed. HigestLevel goes to the lower bound 0, not to its default
    // of 1.
    EXPECT_EQ(log_.Count("saved progress out of range, clamped: GoldCurrent 2147483646 to 999999999, PlayerLevel "
                         "1073741824 to 10000000, HigestLevel -4 to 0, MaxHealth 2147483647 to 1000000"),
              1);
    EXPECT_EQ(PlayerData::highestLevel, 0);
    PlayerData::missionLevel = 0;
    // Gold starts at the ceiling after the load, so these gains must leave it there, both in
    // Control::score and in the stored key, and the level must stay at its own ceiling.
    for (int coin = 0; coin < 3; ++coin) Control::AddScore(1000);
    EXPECT_EQ(Control::score, PlayerData::kMaxGold);
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), PlayerData::kMaxGold);
    EXPECT_EQ(PlayerData::playerLevel, PlayerData::kMaxPlayerLevel);
    // Still one: holding gold at its ceiling during play is not reported as damaged or clamped
    // progress again.
    EXPECT_EQ(log_.Count("saved progress out of range"), 1);
}

// Every test starts one frame into a freshly loaded level with the first-start maxima of 100,
// which the expected numbers below rely on.
class Vitals : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        ASSERT_TRUE(LoadLevel()) << testing::PrintToString(log_.Texts());
        RunFrames(1);
    }
    // Looks the controller up at each call. A test that reloads the scene thus reaches the new
    // controller, where a kept reference would still point to the old one.
    Control& C() { return *Control::control; }
};

TEST_F(Vitals, ARaiseStopsAtTheMaximum) {
    // Health, Satiety and Energy are overloaded as setter and getter. The pointer types of `set`
    // and `get` pick the right overload, which is why the same name can stand twice in a row of
    // the table.
    struct Case {
        const char* vital;
        void (*set)(int);
        void (*add)(int);
        int (*get)();
    } cases[] = {{"health", &Control::Health, &Control::AddHP, &Control::Health},
                 {"satiety", &Control::Satiety, &Control::AddSatiety, &Control::Satiety},
                 {"energy", &Control::Energy, &Control::AddEnergy, &Control::Energy}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vital);
        // 95 + 30 is cut to 100, and 18 more changes nothing. The following -10 gives 90, which
        // shows that the surplus was dropped and not kept aside.
        c.set(95);
        c.add(30);
        EXPECT_EQ(c.get(), 100);
        c.add(18);  // a pick-up at full
        EXPECT_EQ(c.get(), 100);
        c.add(-10);
        EXPECT_EQ(c.get(), 90);
    }
    EXPECT_FLOAT_EQ(C().healthIndicator->Value(), 0.9f);
    // A raised maximum holds the raise.
    PlayerData::maxHealth = 150;
    // From 90, a gain of 80 would make 170 and is cut to the new maximum of 150. A limit fixed at
    // 100 would fail here.
    Control::AddHP(80);
    EXPECT_EQ(Control::Health(), 150);
}

TEST_F(Vitals, HealthAtZeroLosesTheLevelWithAnInterstitialTwoRealSecondsLater) {
    Control::Health(5);
    // Drops the sounds requested so far, so that entries 0 and 1 belong to this hit.
    Audio::ClearRequests();
    Control::AddHP(-10);
    EXPECT_EQ(Control::Health(), 0);
    EXPECT_TRUE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(C().LoseMenu->activeSelf());
    // The lose screen's sound first, then the damage.
    ASSERT_GE(Audio::Requests().size(), 2u);
    EXPECT_EQ(Audio::Requests()[0].clip, "game_over");
    EXPECT_EQ(Audio::Requests()[1].clip, "player_hurt");
    // 99 frames of 0.02 s are 1.98 s, just short of the two seconds; the next two frames reach
    // 2.02 s. The time scale is 0 meanwhile, so a wait counted in game time would not end.
    RunFrames(99, 0.02);
    EXPECT_EQ(log_.Count("Ad"), 0);
    RunFrames(2, 0.02);
    int ads = 0;
    // Compares the whole line, because Count also matches longer lines that merely contain "Ad".
    for (auto& l : log_.lines()) ads += l.text == "Ad";
    EXPECT_EQ(ads, 1);
}

TEST_F(Vitals, AHeldLoseScreenOpensOnTheNextDamageAtZero) {
    // While this is 1, health may reach 0 without the lose screen or the pause. Setting it back to
    // 0 opens nothing by itself: the screen waits for another loss through AddHP.
    C().dalayedGameOver = 1;
    Control::Health(5);
    Control::AddHP(-10);
    EXPECT_EQ(Control::Health(), 0);
    EXPECT_FALSE(C().LoseMenu->activeSelf());
    EXPECT_FALSE(Control::Pause);
    C().dalayedGameOver = 0;
    Control::AddHP(20);  // a gain first: back to 20, no lose screen
    EXPECT_EQ(Control::Health(), 20);
    EXPECT_FALSE(C().LoseMenu->activeSelf());
    // Health is already 0 before the hit, so the lose check must depend on the result of the
    // damage and not on a change from above zero.
    Control::Health(0);
    Control::AddHP(-5);
    EXPECT_TRUE(C().LoseMenu->activeSelf());
}

TEST_F(Vitals, ZeroEnergyLosesNothingAndAmmunitionIsClamped) {
    Control::AddEnergy(-1000);
    EXPECT_EQ(Control::Energy(), 0);
    EXPECT_FALSE(Control::Pause);
    // The rows build on one another: 7 is cut to the limit of 5, then 5 - 9 = -4 is raised to 0,
    // then 0 + 3 gives 3. The button and the weapon are shown just while shots are left.
    struct Case {
        int add, shots;
        bool shown;
        const char* text;
    } cases[] = {{7, 5, true, "5/5"}, {-9, 0, false, "0/5"}, {3, 3, true, "3/5"}};
    for (auto& c : cases) {
        Control::AddAmmo(c.add);
        EXPECT_EQ(Control::BazookaAmmo(), c.shots);
        EXPECT_EQ(C().bazookaButton->activeSelf(), c.shown);
        EXPECT_EQ(C().bazooka->activeSelf(), c.shown);
        EXPECT_EQ(C().ammoText->text, c.text);
    }
}

TEST_F(Vitals, FreeRegimeGoldRaisesThePlayerLevel) {
    // The rows fit a step of 500 gold per level: 480 + 30 = 510 passes one step and gives level 2,
    // 2600 + 10 = 2610 passes five and gives level 6, while 900 stays below the second step at
    // level 2.
    struct Case {
        int gold, level, add, newLevel;
    } cases[] = {{480, 1, 30, 2}, {2600, 1, 10, 6}, {900, 2, 0, 2}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.gold);
        Control::score = c.gold;
        PlayerData::playerLevel = c.level;
        // Hidden again for each row, so that its state afterwards tells about this gain and not an
        // earlier one.
        C().LevelUp->SetActive(false);
        Control::AddScore(c.add);
        EXPECT_EQ(PlayerData::playerLevel, c.newLevel);
        EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), c.gold + c.add);
        EXPECT_EQ(C().LevelUp->activeSelf(), c.newLevel != c.level);
        if (c.newLevel != c.level) {
            EXPECT_EQ(C().LevelUpText->text, "New Level: " + std::to_string(c.newLevel));
        }
    }
    // Two rows raise the level. The jump from 1 to 6 plays the sound once, not once per level
    // gained.
    EXPECT_EQ(Plays("level_up"), 2);
    // The interstitial comes about two seconds of real time later, even while paused.
    C().SetPause(true);
    int before = log_.Count("Ad on level up");
    EXPECT_EQ(before, 2);
    // 2.6 s of frames with the game paused, enough for both delayed interstitials. "Ad on level
    // up" was logged at the raise itself, hence the comparison with the whole line below.
    RunFrames(130, 0.02);
    int ads = 0;
    for (auto& l : log_.lines()) ads += l.text == "Ad";
    EXPECT_EQ(ads, 2);
}

TEST_F(Vitals, MissionsNeverChangeTheLevel) {
    PlayerData::missionLevel = 7;
    // 4100 gold would lift level 1 far up in the free regime, where 510 is enough for level 2. The
    // unchanged level is thus due to the mission, while the gold is still saved.
    Control::score = 4000;
    PlayerData::playerLevel = 1;
    Control::AddScore(100);
    EXPECT_EQ(PlayerData::playerLevel, 1);
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 4100);
}

TEST_F(Vitals, SatietyDrainsEveryFiveSecondsOfGameTimeOnly) {
    int start = Control::Satiety();
    RunFrames(250, 0.02);  // five seconds
    EXPECT_EQ(Control::Satiety(), start - 1);
    C().SetPause(true);
    // Ten seconds of frames while paused, which would cost two points if the drain followed real
    // time.
    RunFrames(500, 0.02);
    EXPECT_EQ(Control::Satiety(), start - 1);
    C().SetPause(false);
    RunFrames(250, 0.02);
    EXPECT_EQ(Control::Satiety(), start - 2);
}

TEST_F(Vitals, EnergyRegenerationStopsAtTheMaximum) {
    // Starts the count from zero, since frames already run, as in SetUp, may have left time in it.
    C().timer = 0;
    std::vector<int> seen;
    for (int s = 0; s < 4; ++s) {
        // 1/32 is exact in binary, so 32 steps make exactly one second. Steps of 0.02 would carry
        // rounding and could move the regeneration into a neighbouring frame.
        RunFrames(32, 1.0 / 32);  // a second in steps that add up exactly
        seen.push_back(Control::Energy());
    }
    EXPECT_EQ(seen, (std::vector<int>{100, 100, 100, 100}));
    // One long frame (1.4 s of game time) still gives +5 once, and the excess is dropped.
    Control::Energy(50);
    C().timer = 0;
    Time::timeScale(4.2f);
    // 1/3 s at scale 4.2 is 1.4 s of game time in a single frame. Energy goes from 50 to 55, and
    // the timer returns to 0 instead of keeping the remaining 0.4 s.
    RunFrames(1, 1.0 / 3);
    Time::timeScale(1);
    EXPECT_EQ(Control::Energy(), 55);
    EXPECT_EQ(C().timer, 0.0f);
}

TEST_F(Vitals, TheTutorialShowsOnTheFirstLevelStartOnly) {
    // SetUp's load was the first start, as "Help" was not stored yet. That load also wrote the
    // key, which keeps the panel closed after the reload.
    EXPECT_TRUE(C().tutorial->activeSelf());
    EXPECT_EQ(PlayerPrefs::GetInt("Help"), 1);
    World::LoadScene(std::string(BRUMBLET_TEST_FIXTURES) + "/level/level.json");
    RunFrames(1);
    EXPECT_FALSE(C().tutorial->activeSelf());
}

// The tutorial has been seen: its panel, shown on a first start, covers the screen and takes
// the pointer.
class Controls : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // Must come before LoadLevel, which decides during the load whether to show the panel.
        PlayerPrefs::SetInt("Help", 1);
        ASSERT_TRUE(LoadLevel()) << testing::PrintToString(log_.Texts());
        RunFrames(1);
    }
    Control& C() { return *Control::control; }
};

TEST_F(Controls, AClickOnAControlIsPublishedAfterTheRelease) {
    // Press on pause, slide off, release over empty space: it still clicks pause.
    Vec2 pause = Gui(560, 300);
    // Input is scheduled by frame number, and frameCount() + 1 is the frame the next RunFrames
    // plays. Down, move and up fall on three consecutive frames, so the RunFrames(1) calls below
    // step through them one by one.
    int f = Time::frameCount() + 1;
    input->Down(f, pause);
    input->Move(f + 1, Gui(0, 250));
    input->Up(f + 2, Gui(0, 250));
    RunFrames(1);
    EXPECT_EQ(UI::button, "pause_btn");
    EXPECT_EQ(UI::butt, 0);
    RunFrames(1);
    // The pointer is now over empty space, but the press still belongs to the control it began on.
    EXPECT_EQ(UI::button, "pause_btn");
    RunFrames(1);  // the release frame: the controller takes the click and pauses
    EXPECT_TRUE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    // Pausing brings resume forward to depth -5, in front of its resting depth of 3, and turns its
    // renderer on.
    EXPECT_NEAR(C().resume->transform().position().z, -5, 1e-5);
    EXPECT_TRUE(C().resume->GetComponent<Renderer>()->enabled());
    EXPECT_EQ(C().screenFader->fadeState, ScreenFader::FadeState::Pause);
    // The controller has consumed the click. A name left here would be handled again in the next
    // frame.
    EXPECT_FALSE(UI::button.has_value());
}

TEST_F(Controls, AControlOutOfSightHiddenOrCoveredTakesNoPress) {
    // Reads UI::button while the pointer is still down, because a click is consumed at the
    // release. The release and three more frames then leave a clean state for the next press.
    auto pressOn = [this](Vec2 p) {
        input->Down(Time::frameCount() + 1, p);
        RunFrames(1);
        std::optional<std::string> picked = UI::button;
        input->Up(Time::frameCount() + 1, p);
        RunFrames(3);
        return picked;
    };
    // While playing, resume waits behind the far plane, where the camera does not show it.
    EXPECT_EQ(pressOn(Gui(0, 0)), std::nullopt);
    input->Tap(Time::frameCount() + 1, Gui(560, 300));
    RunFrames(4);
    ASSERT_TRUE(Control::Pause);
    // In sight but with nothing drawn.
    C().quit->GetComponent<Renderer>()->enabled(false);
    EXPECT_EQ(pressOn(Gui(0, -120)), std::nullopt);
    EXPECT_FALSE(C().Quit);
    // Under a card drawn over it.
    C().LoseMenu->SetActive(true);
    EXPECT_EQ(pressOn(Gui(0, 0)), std::nullopt);
    EXPECT_TRUE(Control::Pause);
}

TEST_F(Controls, PauseResumeAndQuitThroughTheButtons) {
    // Quitting reloads the level scene by name.
    auto data = dir_ / "data";
    // The level fixture is copied under the name that quitting loads. The audio is copied too,
    // because SetDir replaces the whole data folder.
    std::filesystem::create_directories(data / "scenes");
    std::filesystem::copy_file(std::string(BRUMBLET_TEST_FIXTURES) + "/level/level.json",
                               data / "scenes/suburbScene.json");
    std::filesystem::copy(std::string(BRUMBLET_DATA_DIR) + "/audio", data / "audio");
    Data::SetDir(data);
    int f = Time::frameCount() + 1;
    input->Tap(f, Gui(560, 300));
    RunFrames(4);
    ASSERT_TRUE(Control::Pause);
    // Frame f + 3 has just run, so this tap lies ahead; the five frames below reach f + 8.
    input->Tap(f + 5, Gui(0, 0));  // resume_btn, now at depth -5
    RunFrames(5);
    EXPECT_FALSE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_NEAR(C().resume->transform().position().z, 3, 1e-5);
    EXPECT_FALSE(C().resume->GetComponent<Renderer>()->enabled());
    EXPECT_EQ(C().screenFader->fadeState, ScreenFader::FadeState::Out);

    // Pause again and quit: the fader covers the screen, then the level reloads once.
    input->Tap(f + 12, Gui(560, 300));
    // Six frames after the pause tap, so that quit is already in view when it is pressed. The
    // twelve frames below reach f + 20.
    input->Tap(f + 18, Gui(0, -120));
    RunFrames(12);
    EXPECT_TRUE(C().Quit);
    EXPECT_EQ(C().screenFader->fadeState, ScreenFader::FadeState::In);
    Ref<Control> before = Control::control;
    int loads = 0;
    for (int i = 0; i < 120; ++i) {
        RunFrames(1);
        // A new controller means that the scene was loaded again. Counting on through all 120
        // frames also catches a quit that keeps reloading.
        if (Control::control.get() != before.get()) {
            ++loads;
            before = Control::control;
        }
    }
    EXPECT_EQ(loads, 1);
}

TEST_F(Controls, JumpCostsEnergyAndIsRefusedWhenTired) {
    Control::Energy(15);
    int f = Time::frameCount() + 1;
    input->Down(f, Gui(560, -280));
    input->Up(f + 2, Gui(560, -280));
    RunFrames(1);
    EXPECT_TRUE(Control::Jump);
    EXPECT_EQ(Control::Energy(), 5);
    // Cleared by hand while the button is still held until f + 2. The first jump took 10 of 15,
    // and the remaining 5 cannot pay for another, so the flag must stay clear and nothing more be
    // charged.
    Control::Jump = false;
    RunFrames(1);
    EXPECT_FALSE(Control::Jump);
    EXPECT_EQ(Control::Energy(), 5);
}

TEST_F(Controls, TheJoystickClampsAndLagsOneFrame) {
    auto* joy = JoystickTest::joy.get();
    ASSERT_NE(joy, nullptr);
    float r = joy->radius;  // a quarter of the ring: H / 8
    EXPECT_EQ(r, 90.0f);
    Vec2 start(200, 200);
    int f = Time::frameCount() + 1;
    input->Down(f, start);
    // Three radii, 270 pixels, are clamped to 90 and read as 1. The later move of half a radius
    // reads as 45 / 90 = 0.5. Both show one frame after their move, whereas the release at f + 5
    // gives zero in that same frame.
    input->Move(f + 1, start + Vec2(3 * r, 0));
    input->Move(f + 3, start + Vec2(0, r / 2));
    input->Up(f + 5, start);
    RunFrames(1);
    EXPECT_EQ(JoystickTest::JoyXY(), Vec2(0, 0));
    RunFrames(1);  // the move: the output still reads the old stick
    EXPECT_EQ(JoystickTest::JoyXY(), Vec2(0, 0));
    RunFrames(1);
    EXPECT_EQ(JoystickTest::JoyXY(), Vec2(1, 0));
    RunFrames(2);
    EXPECT_NEAR(JoystickTest::JoyXY().y, 0.5f, 1e-5);  // up is positive
    RunFrames(1);
    EXPECT_EQ(JoystickTest::JoyXY(), Vec2(0, 0));  // released
    JoystickTest::Off();
    EXPECT_EQ(JoystickTest::JoyXY(), Vec2(0, 0));
}

TEST_F(Controls, JoystickMarkerFollowsTheTouchAndComesBack) {
    auto* marker = Control::control->joystick1.get();
    int f = Time::frameCount() + 1;
    // A hit at GUI-world (-444.5, -261.8) puts the marker at (0.5 - 440, 0.2 - 160) + (5, 102)... in
    // the marker parent's space; the rule adds 5 and 102 to the hit point.
    input->Down(f, Gui(-444.5f, -261.8f));
    input->Up(f + 1, Gui(-444.5f, -261.8f));
    RunFrames(1);
    // -444.5 + 5 = -439.5 across and -261.8 + 102 = -159.8 up. On release the marker returns to
    // the local origin of its parent.
    EXPECT_NEAR(marker->transform().localPosition().x, -444.5f + 5, 1e-3);
    EXPECT_NEAR(marker->transform().localPosition().y, -261.8f + 102, 1e-3);
    RunFrames(1);
    EXPECT_EQ(marker->transform().localPosition(), Vec3(0, 0, 0));
}

}  // namespace

#include "game/player/TumblewickButton.h"

namespace {

// Needs no level: the tests set UI::button by hand in place of a real press.
class Pulse : public testing_support::RuntimeTest {};

TEST_F(Pulse, AShortTapStillSquashesFullyBeforeSpringingBack) {
    GameObject* go = GameObject::Create("jump_btn");
    go->AddComponent<Tumblewick::Button>();
    // Matches the name of the object above, which is how the button knows that it is the one
    // pressed.
    UI::button = "jump_btn";
    RunFrames(1, 0.02);
    EXPECT_LT(go->transform().localScale().x, 1.0f);
    UI::button.reset();  // released after one frame
    float smallest = 1;
    for (int i = 0; i < 30; ++i) {
        // 30 frames are 0.6 s, time for the whole squash and return. The smallest scale is
        // recorded along the way, because the end state alone would not show that 0.85 was reached
        // after the early release.
        RunFrames(1, 0.02);
        smallest = std::min(smallest, go->transform().localScale().x);
    }
    EXPECT_FLOAT_EQ(smallest, 0.85f);
    EXPECT_EQ(go->transform().localScale(), Vec3(1, 1, 1));
    EXPECT_EQ(go->GetComponent<Tumblewick::Button>()->e, 0);
}

}  // namespace
