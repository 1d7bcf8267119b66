// The real menu scene (data/scenes/menu.json), loaded headless and played through the frame loop
// with scripted pointer input on its buttons: the regimes, the level list, erasing the progress,
// the store links, and its layout at several screen sizes.
#include "engine/net/NetSettings.h"
#include "tests/support/GameBuildSettings.h"
#include "engine/net/Url.h"
#include "engine/render/Draw2D.h"
#include "game/level/MenuController.h"
#include "game/level/URLsManager.h"
#include "game/player/Control.h"
#include "game/services/GMAdsManager.h"
#include "game/services/GameSettings.h"
#include "game/services/PlayerData.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Drives the menu by simulated taps and compares what follows in the scene, the static player
// data, the saved preferences and the log. SetUp prepares process-wide engine state, and a test
// then calls Open, which builds a data folder, loads the menu and runs its first frames; saved
// progress has to be written before that. Tap queues a press at a screen position and runs the
// frames that deliver it, so whatever lies on top there receives it. TearDown puts the shared
// state back for the next test. The layout checks at the end skip the taps, switch panels by
// calling the controller and compare screen rectangles.
const char* kSaveKeys[] = {"GoldCurrent", "PlayerLevel", "HigestLevel", "MaxHealth", "MaxEnegry", "MaxHunger"};

class Menu : public testing_support::RuntimeTest {
protected:
    // The services configured here are static, so all of them are set before a test loads the
    // scene whose components use them. No scene is loaded here, because each test first chooses
    // its own saved progress and town.
    void SetUp() override {
        RuntimeTest::SetUp();
        PlayerPrefs::ResetForTests();
        std::vector<std::string> errors;
        auto settings =
            testing_support::LoadGameBuildSettings((fs::path(BRUMBLET_DATA_DIR) / "settings.json").string(), errors);
        ASSERT_TRUE(settings) << testing::PrintToString(errors);
        settings_ = *settings;
        Application::Configure(settings_);
        SetCurrentBuildSettings(settings_);
        Ads::Reset();
        AdsSimulation sim;
        // Equal minimum and maximum leave no spread in the load time, so an ad takes the same 0.1
        // seconds in each run.
        sim.loadLatencyMinSeconds = sim.loadLatencyMaxSeconds = 0.1;
        Ads::Configure(sim, 1);
        Ads::SetAutoClose(true);
        auto src = std::make_unique<game_test::PointerScript>();
        // The raw pointer is taken before the move, since src is empty afterwards. From then on
        // the script belongs to Input, and this pointer must not be used once TearDown has
        // replaced the source.
        input = src.get();
        Input::SetSource(std::move(src));
        World::AddModule(&InputModule::Instance());
        // The module is registered by the address of a fixture member, so TearDown has to remove
        // it before the fixture is destroyed.
        World::AddModule(&pump_);
        Audio::Init(AudioBackend::Recording);
        UiKit::SetScreenSize({1280, 720});
        // Stands in for the device's browser: writes each address it is given on a line.
        opener_ = dir_ / "opener";
        opened_ = dir_ / "opened.txt";
        // The script appends, so the addresses of several taps collect in one file in the order
        // opened. The doubled backslash leaves a literal \n for the shell's printf to interpret.
        // The temporary stream closes at the end of the statement, so the script is complete
        // before it can be run.
        std::ofstream(opener_) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_.string() << "'\n";
        // A newly written file has no execute permission, and without it the script could not be
        // started as a program.
        fs::permissions(opener_, fs::perms::owner_all);
        Application::SetOpener(opener_.string());
    }
    void TearDown() override {
        // Openers are separate processes that write into this test's folder, so they have to end
        // before the settings are reset and the base class tears down.
        Application::WaitForOpeners();
        Application::SetOpener("");
        Application::Configure(BuildSettings{});
        SetCurrentBuildSettings(BuildSettings{});
        World::RemoveModule(&pump_);
        Input::SetSource(nullptr);
        PlayerPrefs::ResetForTests();
        UiKit::SetScreenSize({1280, 720});
        RuntimeTest::TearDown();
    }

    // A data folder that is the game's own, with or without a stand-in for the town scene (which
    // another part of the game provides).
    enum class Town { Missing, Stub, Broken };
    // Builds the folder from links, so the game's own files are used without being copied or
    // changed. The scenes folder is a real directory, which lets a test decide exactly which
    // scenes exist; with Town::Missing it holds menu.json alone.
    void UseData(Town town) {
        const fs::path real = BRUMBLET_DATA_DIR;
        const fs::path data = dir_ / "data";
        fs::create_directories(data / "scenes");
        // The scenes entry is left out because a real folder of that name was created just above;
        // linking it too would fail and would also bring in all the game's scenes.
        for (auto& e : fs::directory_iterator(real))
            if (e.path().filename() != "scenes") fs::create_symlink(e.path(), data / e.path().filename());
        fs::create_symlink(real / "scenes" / "menu.json", data / "scenes" / "menu.json");
        if (town == Town::Stub)
            std::ofstream(data / "scenes" / "suburbScene.json") << R"({"objects": [{"name": "TownStub"}]})";
        // The file exists and is valid JSON, but it names a component type, Nope, that is meant to
        // be unknown. The failure therefore comes while the scene is loaded, not while its file is
        // looked up as with Town::Missing.
        if (town == Town::Broken)
            std::ofstream(data / "scenes" / "suburbScene.json")
                << R"({"objects": [{"name": "T", "components": [{"type": "Nope"}]}]})";
        Data::SetDir(data);
    }
    // Loads the menu as the first scene of the app and lets it start.
    void Open(Town town = Town::Stub) {
        // The data folder must be in place before the scene is asked for by name. The two frames
        // after the load let the components start before the controller is fetched.
        UseData(town);
        ASSERT_TRUE(World::LoadSceneNow("menu")) << testing::PrintToString(log_.Texts());
        RunFrames(2);
        menu = World::Find("Menu")->GetComponent<MenuController>();
        ASSERT_NE(menu, nullptr);
    }
    // Call it before Open, so that the scene starts from these values. The level 2, health 120 and
    // energy 110 differ from the 1, 100 and 100 expected after an erase, so a value that was not
    // reset shows up. The keys are the same six as in kSaveKeys.
    void SaveProgress(int gold, int highest) {
        PlayerPrefs::SetInt("GoldCurrent", gold);
        PlayerPrefs::SetInt("PlayerLevel", 2);
        PlayerPrefs::SetInt("HigestLevel", highest);
        PlayerPrefs::SetInt("MaxHealth", 120);
        PlayerPrefs::SetInt("MaxEnegry", 110);
        PlayerPrefs::SetInt("MaxHunger", 100);
    }

    Button* ButtonAt(const std::string& path) {
        GameObject* go = World::Find(path);
        return go ? go->GetComponent<Button>() : nullptr;
    }
    // A finger down on the button's middle and up again two frames later, as a player taps.
    void Tap(const std::string& path) {
        GameObject* go = World::Find(path);
        ASSERT_NE(go, nullptr) << path << " is not on screen";
        // The position is read at the moment of the tap, so it follows the current layout. A panel
        // lying over the button gets the press instead, which the tests of the settings and the
        // erase dialog rely on.
        const Vec2 p = go->GetComponent<RectTransform>()->screenRect().center();
        // The press is set for the coming frame. With the counter at 10 the finger goes down on
        // frame 11 and up on 13, and the four frames run below leave frame 14 for what the click
        // started, such as a scene change.
        input->Tap(Time::frameCount() + 1, p);
        RunFrames(4);
    }
    static std::string Level(int n) { return "Menu/Levels/Grid/Level" + std::to_string(n); }
    bool Active(const std::string& path) {
        // A path that finds nothing counts as not active, so a false answer covers an absent
        // object as well as a hidden one.
        GameObject* go = World::Find(path);
        return go && go->activeInHierarchy();
    }
    // The open mission list shows missions 1 to upTo as a fresh game does: the first open, the
    // rest locked and dimmed.
    void ExpectOnlyTheFirstMissionOpen(int upTo) {
        for (int n = 1; n <= upTo; ++n) {
            SCOPED_TRACE(n);
            Button* b = ButtonAt(Level(n));
            EXPECT_EQ(b->interactable, n == 1);
            // The opened look is read from the controller, while the locked look is a literal, so
            // a change of the dimming colour has to be made here too.
            EXPECT_EQ(b->GetComponent<Image>()->color, n == 1 ? menu->lvl_opened.color : Color(0.42f, 0.45f, 0.5f, 1));
            // The padlock is judged by its Image being enabled, the number below by its object
            // being active: two different ways of hiding.
            EXPECT_EQ(World::Find(Level(n) + "/Lock")->GetComponent<Image>()->enabled(), n != 1);
            EXPECT_EQ(Active(Level(n) + "/Number"), n == 1);
        }
    }
    // Compares the whole text of a line, so a longer message that merely contains the tag is not
    // counted.
    int Lines(const std::string& exact) const {
        int n = 0;
        for (auto& l : log_.lines())
            if (l.text == exact) ++n;
        return n;
    }
    // What the openers started so far have written, once each has ended.
    std::string Opened() {
        // Without this wait the file could be read before the script has written to it. The file
        // is read from its start each time, so the result also holds the addresses of earlier
        // taps.
        Application::WaitForOpeners();
        std::ifstream in(opened_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    game_test::PointerScript* input = nullptr;
    // Points into the loaded menu scene, so it must not be used after the town has replaced that
    // scene.
    MenuController* menu = nullptr;
    // Kept so that the store link test can work out the expected addresses from the same settings
    // the application was given.
    BuildSettings settings_;

private:
    game_test::AdsPump pump_;
    fs::path opener_, opened_;
};

TEST_F(Menu, HoldsTheProcessWideServicesAndRunsWithoutAComplaint) {
    Open();
    // 600 frames of a sixtieth of a second make 10 seconds of game time, far beyond the 0.1
    // seconds an ad takes to load, so complaints that come late are caught as well.
    RunFrames(600, 1.0 / 60);
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << testing::PrintToString(log_.Texts(LogLevel::Warning));
    ASSERT_TRUE(PlayerData::instance);
    ASSERT_TRUE(URLsManager::instance);
    ASSERT_TRUE(GMAdsManager::Instance);
    EXPECT_TRUE(GMAdsManager::Instance->adCanvasGO && GMAdsManager::Instance->fakeAdevertText &&
                GMAdsManager::Instance->fakeAdevertButton);
    EXPECT_FALSE(GMAdsManager::Instance->adCanvasGO->activeSelf());
    // A first start writes the defaults.
    EXPECT_EQ(PlayerPrefs::GetInt("HigestLevel"), 1);
    EXPECT_EQ(menu->gameRegime, GameRegime::Free);
    EXPECT_EQ(menu->levelName, "");
    EXPECT_FALSE(Active("Menu/Levels"));
    EXPECT_FALSE(Active("Menu/LoadingScreen"));
    EXPECT_FALSE(Active("Menu/EraseDialog"));
}

TEST_F(Menu, FreeRoamLoadsTheTownAtOnceWithLevelZeroWithoutTheLevelList) {
    // A leftover mission number, so that the 0 expected after the tap cannot simply be the value a
    // fresh process starts with.
    PlayerData::missionLevel = 9;
    Open();
    // Both start as the opposite of what is expected, so the checks fail if the listener never
    // runs.
    bool listShown = true, loadingShown = false;
    // The menu has to be looked at during the click: when Tap returns, the town has replaced it
    // and neither panel can be found. The listener must run after the scene's own click call, or
    // the loading screen would not be up yet.
    ButtonAt("Menu/MainPanel/FreeRoamButton")->onClick.Subscribe([&] {
        listShown = Active("Menu/Levels");
        loadingShown = Active("Menu/LoadingScreen");
    });
    Tap("Menu/MainPanel/FreeRoamButton");
    EXPECT_FALSE(listShown);
    EXPECT_TRUE(loadingShown);
    EXPECT_EQ(PlayerData::missionLevel, 0);
    EXPECT_EQ(World::activeSceneName(), "suburbScene");
    EXPECT_NE(World::Find("TownStub"), nullptr);
    EXPECT_EQ(World::Find("Menu"), nullptr);
    // The three services came along.
    EXPECT_TRUE(PlayerData::instance && URLsManager::instance && GMAdsManager::Instance);
}

TEST_F(Menu, WithTheFirstLevelOpenOnlyItsButtonTakesATap) {
    Open();
    Tap("Menu/MainPanel/MissionsButton");
    ASSERT_TRUE(Active("Menu/Levels"));
    EXPECT_EQ(menu->gameRegime, GameRegime::Missions);
    EXPECT_EQ(menu->levelName, "suburbScene");
    EXPECT_EQ(World::activeSceneName(), "menu");  // missions wait for a level
    ExpectOnlyTheFirstMissionOpen(PlayerData::kMissionCount);
    // A locked level does nothing.
    Tap(Level(2));
    EXPECT_FALSE(Active("Menu/LoadingScreen"));
    EXPECT_EQ(World::activeSceneName(), "menu");
    // Back to the regimes; the list stays dressed for the next time.
    Tap("Menu/Levels/BackButton");
    EXPECT_FALSE(Active("Menu/Levels"));
    EXPECT_TRUE(Active("Menu/MainPanel/MissionsButton"));
}

TEST_F(Menu, SettingsOpenOverTheMenuWhoseButtonsTakeNoTapUntilTheyClose) {
    Open();
    // The file path is static, so it is pointed into the test's folder before the volume is
    // changed and cleared again at the end.
    GameSettings::file = dir_ / "config" / "settings.json";
    Tap("Menu/MainPanel/SettingsButton");
    ASSERT_TRUE(Active("Settings/Panel"));
    // The Missions button lies under the panel.
    Tap("Menu/MainPanel/MissionsButton");
    EXPECT_FALSE(Active("Menu/Levels"));
    Tap("Settings/Panel/Card/Row0/Lower");
    Tap("Settings/Panel/Card/Row0/Lower");
    // One change has to arrive in three places: the audio volume as a fraction, the label as a
    // percentage, and the settings file.
    EXPECT_FLOAT_EQ(Audio::volume(), 0.8f);
    EXPECT_EQ(World::Find("Settings/Panel/Card/Row0/Value")->GetComponent<Text>()->text, "80%");
    EXPECT_TRUE(fs::exists(GameSettings::file));
    Tap("Settings/Panel/Card/Back");
    EXPECT_FALSE(Active("Settings/Panel"));
    // The same tap that had no effect while the panel was open now works, which shows that the
    // panel was what held it back.
    Tap("Menu/MainPanel/MissionsButton");
    EXPECT_TRUE(Active("Menu/Levels"));
    GameSettings::file.clear();
}

TEST_F(Menu, WithSevenLevelsOpenSixAreCompletedTheSeventhIsNextAndTheRestStayLocked) {
    // The saved highest level is the next mission to play, not the last one finished: 7 means 1 to
    // 6 are done and 8 onwards are locked.
    SaveProgress(300, 7);
    Open();
    Tap("Menu/MainPanel/MissionsButton");
    ASSERT_TRUE(Active("Menu/Levels"));
    for (int n = 1; n <= PlayerData::kMissionCount; ++n) {
        SCOPED_TRACE(n);
        Button* b = ButtonAt(Level(n));
        const Color look = b->GetComponent<Image>()->color;
        if (n < 7)
            EXPECT_EQ(look, menu->lvl_completed.color);
        else if (n == 7)
            EXPECT_EQ(look, menu->lvl_opened.color);
        else
            EXPECT_THAT(look,
                        testing::AllOf(testing::Ne(menu->lvl_completed.color), testing::Ne(menu->lvl_opened.color)));
        EXPECT_EQ(b->interactable, n <= 7);
        EXPECT_EQ(World::Find(Level(n) + "/Lock")->GetComponent<Image>()->enabled(), n > 7);
        EXPECT_EQ(Active(Level(n) + "/Number"), n <= 7);
    }
    // The first locked level, one from the middle and the last one.
    for (int n : {8, 12, 30}) {
        Tap(Level(n));
        EXPECT_EQ(World::activeSceneName(), "menu") << n;
        EXPECT_FALSE(Active("Menu/LoadingScreen")) << n;
    }
    // Taps on locked levels must not leave a mission number behind either, since the town would
    // start with it later.
    EXPECT_EQ(PlayerData::missionLevel, 0);
    // A completed level can be played again.
    Tap(Level(3));
    EXPECT_EQ(PlayerData::missionLevel, 3);
    EXPECT_EQ(World::activeSceneName(), "suburbScene");
}

TEST_F(Menu, TheFirstLevelSetsItsMissionAndLoadsTheTownBehindTheLoadingScreen) {
    Open();
    Tap("Menu/MainPanel/MissionsButton");
    bool loadingShown = false;
    // No level button carries -1, so a listener that never ran cannot be mistaken for one that saw
    // a mission.
    int missionAtClick = -1;
    ButtonAt(Level(1))->onClick.Subscribe([&] {
        loadingShown = Active("Menu/LoadingScreen");
        missionAtClick = PlayerData::missionLevel;
    });
    Tap(Level(1));
    EXPECT_TRUE(loadingShown);
    EXPECT_EQ(missionAtClick, 1);
    EXPECT_EQ(PlayerData::missionLevel, 1);
    EXPECT_EQ(World::activeSceneName(), "suburbScene");
    // The chosen mission reaches the town through the static PlayerData field, not through the
    // saved preferences.
    EXPECT_FALSE(PlayerPrefs::HasKey("missionLevel"));
}

TEST_F(Menu, AMissingTownIsOneClearLineAndTheMenuStaysUsable) {
    Open(Town::Missing);
    // Drops what was logged while the menu opened, so that the single warning counted below comes
    // from the tap.
    log_.Clear();
    Tap("Menu/MainPanel/FreeRoamButton");
    EXPECT_EQ(World::activeSceneName(), "menu");
    ASSERT_EQ(log_.Texts(LogLevel::Warning).size(), 1u) << testing::PrintToString(log_.Texts());
    EXPECT_EQ(log_.Count("scene 'suburbScene' is not in"), 1);
    EXPECT_FALSE(Active("Menu/LoadingScreen"));
    Tap("Menu/MainPanel/MissionsButton");
    EXPECT_TRUE(Active("Menu/Levels"));
}

TEST_F(Menu, ARefusedTownTakesTheLoadingScreenAwayAgain) {
    Open(Town::Broken);
    Tap("Menu/MainPanel/FreeRoamButton");
    EXPECT_EQ(World::activeSceneName(), "menu");
    // The file was found but its content refused, hence another message than for a missing town.
    // The loading screen has already gone up by then and has to be taken down again.
    EXPECT_EQ(log_.Count("scene 'suburbScene' was not loaded"), 1);
    EXPECT_FALSE(Active("Menu/LoadingScreen"));
    Tap("Menu/MainPanel/MissionsButton");
    EXPECT_TRUE(Active("Menu/Levels"));
}

TEST_F(Menu, ErasingAsksFirstAndNoKeepsTheStore) {
    SaveProgress(500, 7);
    Open();
    Tap("Menu/MainPanel/EraseButton");
    EXPECT_TRUE(Active("Menu/EraseDialog"));
    // Opening the question must not remove anything yet, so the keys are checked here and once
    // more after No.
    for (const char* key : kSaveKeys) EXPECT_TRUE(PlayerPrefs::HasKey(key)) << key;
    // The question covers the menu: the buttons under it take no tap.
    Tap("Menu/MainPanel/FreeRoamButton");
    EXPECT_EQ(World::activeSceneName(), "menu");
    Tap("Menu/EraseDialog/Box/NoButton");
    EXPECT_FALSE(Active("Menu/EraseDialog"));
    for (const char* key : kSaveKeys) EXPECT_TRUE(PlayerPrefs::HasKey(key)) << key;
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 500);
}

TEST_F(Menu, YesStartsAFreshSaveAtOnceWithoutARestart) {
    SaveProgress(777, 5);
    // Set so that its removal by the erase can be observed; SaveProgress does not write this key.
    PlayerPrefs::SetInt("Help", 1);
    Open();
    // The list has been seen with four missions done.
    Tap("Menu/MainPanel/MissionsButton");
    // Confirms that the list was already dressed with the old progress. The check after the erase
    // then proves that it was dressed anew, not merely shown for the first time.
    ASSERT_EQ(ButtonAt(Level(4))->GetComponent<Image>()->color, menu->lvl_completed.color);
    Tap("Menu/Levels/BackButton");
    Tap("Menu/MainPanel/EraseButton");
    Tap("Menu/EraseDialog/Box/YesButton");
    EXPECT_FALSE(Active("Menu/EraseDialog"));
    EXPECT_EQ(PlayerData::scores, 0);
    EXPECT_EQ(Control::score, 0);
    EXPECT_EQ(PlayerData::playerLevel, 1);
    EXPECT_EQ(PlayerData::highestLevel, 1);
    EXPECT_EQ(PlayerData::maxHealth, 100);
    EXPECT_EQ(PlayerData::maxEnegry, 100);
    // The store holds what a first start writes; the tutorial comes again.
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("HigestLevel"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("MaxHealth"), 100);
    EXPECT_FALSE(PlayerPrefs::HasKey("Help"));
    // The list shows only the first mission open, the others locked as in a fresh game.
    Tap("Menu/MainPanel/MissionsButton");
    // With 5 saved, missions 1 to 5 were open before, so six buttons cover each one that had to
    // change back and the first that was locked all along.
    ExpectOnlyTheFirstMissionOpen(6);
    Tap(Level(3));
    EXPECT_EQ(World::activeSceneName(), "menu");
    // A later save keeps the erased progress erased.
    PlayerData::instance->SaveData();
    // Had the old totals survived in memory, this save would have written 777 and 5 back into the
    // store.
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("HigestLevel"), 1);
}

TEST_F(Menu, TheStoreLinksLogTheirTagTwiceAndOpenTheirPages) {
    Open();
    // The expected address goes through the same resolving step as the settings' entry, so the
    // test does not repeat any address itself.
    const std::string gamePage = Application::ResolveURL(settings_.Get<StoreSettings>().gameURL);
    const std::string gamesPage = Application::ResolveURL(settings_.Get<StoreSettings>().freeGamesURL);
    Tap("Menu/MainPanel/RateUsButton");
    EXPECT_EQ(Lines("GameURL"), 2);
    // Each opener has ended before the next starts, so their lines cannot cross.
    EXPECT_EQ(Opened(), gamePage + "\n");
    Tap("Menu/MainPanel/MoreGamesButton");
    EXPECT_EQ(Lines("FreeGamesURL"), 2);
    EXPECT_EQ(Opened(), gamePage + "\n" + gamesPage + "\n");
    EXPECT_EQ(World::activeSceneName(), "menu");
}

TEST_F(Menu, EveryOperationIsRegisteredForTheButtons) {
    // Scene buttons name their method as a string, as the LoadLevel calls below show, so a method
    // has to be registered under exactly that name.
    const TypeInfo* type = Registry::Find("MenuController");
    ASSERT_NE(type, nullptr);
    for (const char* m : {"SetGameRegimeFree", "SetGameRegimeMissions", "OpenLevels", "ClearData", "LoadFreeGamesURL",
                          "RateUsURL", "CloseLevels", "ShowClearDataDialog", "HideClearDataDialog"})
        EXPECT_NE(type->FindMethod(m), nullptr) << m;
    std::vector<std::string> fields;
    for (auto& f : type->fields) fields.push_back(f.name);
    // Asks for at least these fields, so the controller can gain others without breaking the test.
    EXPECT_THAT(fields,
                testing::IsSupersetOf({"lvl_opened", "lvl_completed", "lvl_buttons", "levelsContainer", "openAllLevels",
                                       "gameRegime", "levelName", "loadingScreen", "levelLockImages", "lvlText"}));
    // The scene binds the 30 level buttons in order, each to its own number.
    Open();
    ASSERT_EQ(menu->lvl_buttons.size(), size_t(PlayerData::kMissionCount));
    ASSERT_EQ(menu->levelLockImages.size(), size_t(PlayerData::kMissionCount));
    ASSERT_EQ(menu->lvlText.size(), size_t(PlayerData::kMissionCount));
    for (int i = 0; i < PlayerData::kMissionCount; ++i) {
        SCOPED_TRACE(i);
        // List positions start at 0 and missions at 1, so the button at position 0 must pass 1.
        // The lock and the number text are checked at the same position, because the three lists
        // belong together by index.
        const auto& calls = menu->lvl_buttons[size_t(i)]->onClickCalls;
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, "LoadLevel");
        EXPECT_EQ(calls[0].intArgument, i + 1);
        EXPECT_EQ(menu->levelLockImages[size_t(i)]->gameObject().parent(), &menu->lvl_buttons[size_t(i)]->gameObject());
        EXPECT_EQ(menu->lvlText[size_t(i)]->GetComponent<Text>()->text, std::to_string(i + 1));
    }
}

TEST_F(Menu, OpenAllLevelsUnlocksEveryButton) {
    Open();
    // The flag has to be set before the two calls below, as they are what dresses the list.
    menu->openAllLevels = true;
    menu->SetGameRegimeMissions();
    menu->OnSceneChonsen("suburbScene");
    for (int n = 1; n <= PlayerData::kMissionCount; ++n) {
        EXPECT_TRUE(ButtonAt(Level(n))->interactable) << n;
        // No progress was saved, so the highest level is 1: mission 1 wears the opened look, and
        // the flag gives the others the completed one.
        EXPECT_EQ(ButtonAt(Level(n))->GetComponent<Image>()->color,
                  n == 1 ? menu->lvl_opened.color : menu->lvl_completed.color)
            << n;
    }
}

// --- layout -------------------------------------------------------------------------------------

struct Box {
    // The object's full path, used in the failure messages.
    std::string name;
    Rect r;
};
// Rectangles must cross by more than half a pixel on both axes to count, so rounding at a shared
// edge is no overlap. If a ends at 100, a b starting at 99.6 is still apart, while one starting at
// 99 overlaps.
bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.xMax() - 0.5f && b.x < a.xMax() - 0.5f && a.y < b.yMax() - 0.5f && b.y < a.yMax() - 0.5f;
}
// Allows the inner rectangle to stick out by half a pixel on each side: a left edge at -0.4 passes
// against 0, and one at -0.6 does not.
bool Inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f && inner.xMax() <= outer.xMax() + 0.5f &&
           inner.yMax() <= outer.yMax() + 0.5f;
}

// What a player sees on the topmost panel: buttons fully on screen and apart from each other,
// texts that fit their boxes, and the blocks of the panel kept apart.
void CheckPanel(const Vec2 screen, const std::string& panel, const std::vector<std::string>& apart) {
    // The size passed in must be the one already given to UiKit, since the rectangles below are
    // laid out for that.
    const Rect whole(0, 0, screen.x, screen.y);
    std::vector<Box> buttons;
    ASSERT_NE(World::Find(panel), nullptr) << panel;
    for (Button* b : World::FindObjectsOfType<Button>()) {
        const std::string path = World::PathOf(b->gameObject());
        // Finding the prefix at position 0 means the path starts with it. The added slash keeps
        // out a panel whose name merely begins the same way.
        if (path.rfind(panel + "/", 0) != 0) continue;
        buttons.push_back({path, b->GetComponent<RectTransform>()->screenRect()});
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_TRUE(Inside(buttons[i].r, whole)) << buttons[i].name << " runs off the screen";
        // Starting at i + 1 compares each pair once and never a button with itself.
        for (size_t j = i + 1; j < buttons.size(); ++j)
            EXPECT_FALSE(Overlap(buttons[i].r, buttons[j].r)) << buttons[i].name << " covers " << buttons[j].name;
    }
    for (size_t i = 0; i < apart.size(); ++i)
        for (size_t j = i + 1; j < apart.size(); ++j) {
            Rect a = World::Find(apart[i])->GetComponent<RectTransform>()->screenRect();
            Rect b = World::Find(apart[j])->GetComponent<RectTransform>()->screenRect();
            EXPECT_TRUE(Inside(a, whole)) << apart[i];
            EXPECT_FALSE(Overlap(a, b)) << apart[i] << " covers " << apart[j];
        }
    // This loop does not filter by panel, so a text drawn anywhere on the screen has to fit as
    // well.
    for (const UiDrawItem& item : UiKit::BuildDrawList()) {
        if (item.kind != UiDrawItem::Kind::Text || item.text.empty()) continue;
        Draw2D::TextStyle style;
        style.font = item.font;
        style.size = item.fontSize;
        style.wrap = item.wrap;
        // Measured with the item's own font, size and wrapping. Text that wraps outgrows its box
        // in height and text that does not in width, so both are checked, with one pixel to spare.
        const Vec2 size = Draw2D::MeasureText(item.text, style, item.rect.width);
        EXPECT_LE(size.x, item.rect.width + 1) << "'" << item.text << "' is wider than its box";
        EXPECT_LE(size.y, item.rect.height + 1) << "'" << item.text << "' is taller than its box";
    }
}

TEST_F(Menu, ReadableAndInsideTheScreenAtEveryShape) {
    // With 30 levels open the buttons show their numbers, which gives the text check something to
    // measure on each of them.
    SaveProgress(0, 30);
    Open();
    // The shapes range from 4:3 (1024x768) to about 2.37:1 (2560x1080).
    const Vec2 screens[] = {{1280, 720},  {1920, 1080}, {2340, 1080}, {2960, 1440}, {1024, 768},
                            {2048, 1536}, {800, 480},   {1280, 800},  {2560, 1080}};
    for (Vec2 s : screens) {
        SCOPED_TRACE(testing::Message() << s.x << "x" << s.y);
        // No frame is run in this loop, so the new layout has to be in force as soon as the size
        // is set.
        UiKit::SetScreenSize(s);
        CheckPanel(s, "Menu/MainPanel",
                   {"Menu/MainPanel/Title", "Menu/MainPanel/Subtitle", "Menu/MainPanel/Prompt",
                    "Menu/MainPanel/MissionsButton", "Menu/MainPanel/RateUsButton"});
        menu->SetGameRegimeMissions();
        menu->OnSceneChonsen("suburbScene");
        CheckPanel(s, "Menu/Levels", {"Menu/Levels/Header", "Menu/Levels/GridPanel", "Menu/Levels/Legend"});
        // The header is no button and the back button is not in the list of blocks, so CheckPanel
        // does not compare these two.
        EXPECT_FALSE(Overlap(World::Find("Menu/Levels/Header")->GetComponent<RectTransform>()->screenRect(),
                             World::Find("Menu/Levels/BackButton")->GetComponent<RectTransform>()->screenRect()));
        // Each panel is closed before the next is checked, so that the one under test is on top
        // and the next size begins at the main panel.
        menu->CloseLevels();
        menu->ShowClearDataDialog();
        CheckPanel(s, "Menu/EraseDialog", {"Menu/EraseDialog/Box/Question", "Menu/EraseDialog/Box/Detail"});
        menu->HideClearDataDialog();
    }
}

}  // namespace
