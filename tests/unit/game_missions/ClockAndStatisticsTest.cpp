// The mission clock and the statistics panel in the level fixture, through the real frame loop:
// what the clock shows second by second, when running out loses the level and when it only
// clears the clock away; and the panel's values, taken at the moment it is opened.
#include "tests/support/JsonFile.h"
#include "engine/ui/UI.h"
#include "game/level/MainConroller.h"
#include "game/level/StatisticBox.h"
#include "game/missions/TaskController.h"
#include "game/missions/Timer.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

using namespace engine;
using game_test::LevelTest;
using ::testing::ElementsAre;

namespace {

using testing_support::ReadJsonFile;

// Runs a level with a clock and a statistics panel added to it, and reads the texts a player would
// see. Load has to come first in a test: it merges both objects into the fixture's level as JSON,
// writes that out, loads it and keeps pointers to the clock, its face and the task controller.
// From then on time passes only through the frames a test runs, in steps such as a quarter second,
// and Watch collects the changes of the face along the way. Running out is followed through an
// event counter and the lose screen.
Json TextObject(const std::string& name) {
    return {{"name", name},
            {"components", Json::array({{{"type", "RectTransform"}}, {{"type", "Text"}, {"text", "-"}}})}};
}

class LevelHud : public LevelTest {
protected:
    // The level fixture with a clock for the given levels and limits, and a statistics panel.
    void Load(int mission, const std::vector<int>& levels, const std::vector<float>& limits) {
        Json level = ReadJsonFile(std::string(BRUMBLET_TEST_FIXTURES) + "/level/level.json");
        // The levels and limits are parallel lists: the limit at a position belongs to the level
        // at the same position. References are given as scene paths, so the names here and in the
        // children have to match.
        Json clock = {
            {"name", "Clock"},
            {"components",
             Json::array(
                 {{{"type", "RectTransform"}},
                  {{"type", "Timer"}, {"timerText", {{"ref", "Clock/Face"}}}, {"levels", levels}, {"time", limits}}})},
            {"children", Json::array({TextObject("Face")})}};
        Json stats = {{"name", "Stats"},
                      {"active", false},
                      {"components", Json::array({{{"type", "RectTransform"}},
                                                  {{"type", "StatisticBox"},
                                                   {"level", {{"ref", "Stats/Level"}}},
                                                   {"health", {{"ref", "Stats/Health"}}},
                                                   {"energy", {{"ref", "Stats/Energy"}}},
                                                   {"hunger", {{"ref", "Stats/Hunger"}}},
                                                   {"mission", {{"ref", "Stats/Mission"}}}}})},
                      {"children", Json::array({TextObject("Level"), TextObject("Health"), TextObject("Energy"),
                                                TextObject("Hunger"), TextObject("Mission")})}};
        level["objects"].push_back(clock);
        level["objects"].push_back(stats);
        auto file = WriteFile("level_hud.json", level.dump());
        PlayerPrefs::SetInt("Help", 1);
        // Set before the load, because the clock chooses its limit by this number and the tests
        // read the face right after Load.
        PlayerData::missionLevel = mission;
        ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
        timer = World::Find("Clock")->GetComponent<Timer>();
        face = World::Find("Clock/Face");
        tasks = MainConroller::Instance->taskController.get();
        ASSERT_TRUE(timer && face && tasks);
        // Load may run more than once in a test, so the count starts again for the new clock. The
        // listener is added before the frame below, which keeps an early run-out from being
        // missed.
        runOuts = 0;
        timer->TimeRunOut.Subscribe([this] { ++runOuts; });
        // One short frame lets the components start while taking almost nothing off the clock, so
        // a limit of 60 still reads 60.
        RunFrames(1, 0.02);
    }

    std::string Shown() const { return face->GetComponent<Text>()->text; }
    bool Lost() const {
        return Control::control && Control::control->LoseMenu2 && Control::control->LoseMenu2->activeSelf();
    }

    // What the clock shows after each quarter second, whenever it changes, for `seconds` of game time.
    std::vector<std::string> Watch(float seconds) {
        // The text at the time of the call is the first entry; later ones are added only when the
        // text differs from the last.
        std::vector<std::string> seen{Shown()};
        // Time moves in quarter seconds, so the end may be passed: Watch(2.6f) runs 11 frames and
        // stops at 2.75. The small margin in the condition keeps rounding in the sum from adding a
        // frame.
        const float until = Time::time() + seconds;
        // A lost level pauses the game, and game time with it.
        while (Time::time() < until - 1e-4f && Time::timeScale() > 0) {
            RunFrames(1, 0.25);
            if (Shown() != seen.back()) seen.push_back(Shown());
        }
        return seen;
    }

    Timer* timer = nullptr;
    GameObject* face = nullptr;
    TaskController* tasks = nullptr;
    int runOuts = 0;
};

TEST_F(LevelHud, ALimitOf60ShowsWholeSecondsAndLosesWhenZeroIsShown) {
    Load(3, {3}, {60});
    EXPECT_TRUE(face->activeSelf());
    EXPECT_EQ(Shown(), "60");
    RunFrames(4, 0.25);
    EXPECT_EQ(Shown(), "59");
    // 58 seconds in quarter-second frames, which takes the face from 59 to 1.
    RunFrames(4 * 58, 0.25);
    EXPECT_EQ(Shown(), "1");
    EXPECT_FALSE(Lost());
    RunFrames(4, 0.25);
    EXPECT_EQ(Shown(), "0");
    EXPECT_EQ(runOuts, 1);
    EXPECT_TRUE(Lost()) << "the time's-up screen opens as 0 is shown";
    EXPECT_EQ(Time::timeScale(), 0);
}

TEST_F(LevelHud, ALimitOf2AndAHalfShowsItsHalvesThenZeroAndRunsOutAfterThreeSeconds) {
    Load(3, {3}, {2.5f});
    const float start = Time::time();
    // The face drops by 1 after each full second: 2.5, 1.5 after one, 0.5 after two. Watch stops
    // at 2.75 seconds, and the next frame completes the third second, where 0 is shown in place of
    // -0.5.
    EXPECT_THAT(Watch(2.6f), ElementsAre("2.5", "1.5", "0.5"));
    EXPECT_EQ(runOuts, 0);
    RunFrames(1, 0.25);
    EXPECT_EQ(Shown(), "0") << "never below 0";
    EXPECT_EQ(runOuts, 1);
    // The tolerance is one quarter-second frame and a little more.
    EXPECT_NEAR(Time::time() - start, 3.0f, 0.26f);
    EXPECT_TRUE(Lost());
}

TEST_F(LevelHud, RunningOutAfterTheMissionIsCompleteHidesTheClockAndLosesNothing) {
    Load(3, {3}, {5});
    RunFrames(4, 0.25);
    tasks->CurrentMushroom(1);  // mission 3's target
    EXPECT_TRUE(timer->missionComplete);
    // The win screen paused the game and holds the clock; once it goes on, the clock runs out.
    Time::timeScale(1);
    Watch(5);
    EXPECT_EQ(runOuts, 1);
    EXPECT_FALSE(timer->gameObject().activeSelf());
    EXPECT_FALSE(Lost());
}

TEST_F(LevelHud, TheClockStandsStillWhileTheGameIsPaused) {
    Load(3, {3}, {10});
    RunFrames(4, 0.25);
    EXPECT_EQ(Shown(), "9");
    Control::control->SetPause(true);
    // 200 frames would be 50 seconds, five times the limit, if the pause let time through.
    RunFrames(200, 0.25);
    EXPECT_EQ(Shown(), "9");
    Control::control->SetPause(false);
    RunFrames(4, 0.25);
    EXPECT_EQ(Shown(), "8");
}

TEST_F(LevelHud, ALevelListedTwiceCountsOnceFromItsLastEntryAndRunsOutOncePerListing) {
    // Mission 3 is found at positions 0 and 2, with limits 9 and 2; the later one wins, so the
    // face starts at 2.
    Load(3, {3, 5, 3}, {9, 20, 2});
    EXPECT_EQ(Shown(), "2");
    Watch(3);
    EXPECT_EQ(runOuts, 1) << "one count-down";
    EXPECT_EQ(Control::control->LoseMenu2->activeSelf(), true);
    // Both listings' handlers ran: the screen was opened twice, with two game-over sounds.
    int overs = 0;
    for (auto& r : Audio::Requests())
        if (r.clip == "game_over") ++overs;
    EXPECT_EQ(overs, 2);
}

TEST_F(LevelHud, OnOtherLevelsAndInTheFreeRegimeTheClockStaysHiddenAndIdle) {
    for (int mission : {0, 4}) {
        // Mission 0 is the free regime and 4 is simply not listed. Watching for 8 seconds goes
        // past the limit of 5, so a clock running unseen would be noticed.
        Load(mission, {3, 6}, {5, 5});
        EXPECT_FALSE(face->activeSelf()) << mission;
        Watch(8);
        EXPECT_EQ(runOuts, 0) << mission;
        EXPECT_FALSE(Lost()) << mission;
    }
}

TEST_F(LevelHud, ATimedLevelWithoutALimitSaysSoOnceAndIsNotTimed) {
    // Mission 3 stands at position 1, but the limits end at position 0, whose 30 belongs to level
    // 5.
    Load(3, {5, 3}, {30});
    EXPECT_FALSE(face->activeSelf());
    EXPECT_EQ(log_.Texts(LogLevel::Error).size(), 1u) << testing::PrintToString(log_.Texts());
    Watch(5);
    EXPECT_EQ(runOuts, 0);
    EXPECT_FALSE(Lost());
}

TEST_F(LevelHud, TheStatisticsPanelShowsTheValuesOfTheMomentItWasOpened) {
    Load(3, {}, {});
    auto* box = World::FindObjectOfType<StatisticBox>();
    EXPECT_EQ(box, nullptr) << "the panel waits to be opened";
    GameObject* panel = nullptr;
    // The search by type passes over the inactive panel, as just checked, so it is picked by name
    // from the scene's objects.
    for (GameObject* go : World::SceneObjects())
        if (go->name() == "Stats") panel = go;
    ASSERT_NE(panel, nullptr);
    // Titles are indexed by mission number: 3 for the mission loaded here, and 0 for the free
    // regime tested at the end.
    tasks->special_names[3] = "Funny Mushroom";
    tasks->special_names[0] = "Free Roam";
    PlayerData::playerLevel = 4;
    Control::Health(55);
    Control::Energy(40);
    Control::Satiety(70);

    panel->GetComponent<StatisticBox>()->Show();
    RunFrames(1);
    EXPECT_TRUE(panel->activeSelf());
    auto text = [&](const char* name) {
        return panel->transform().Find(name)->gameObject().GetComponent<Text>()->text;
    };
    EXPECT_EQ(text("Level"), "4");
    EXPECT_EQ(text("Health"), "55");
    EXPECT_EQ(text("Energy"), "40");
    EXPECT_EQ(text("Hunger"), "70");
    EXPECT_EQ(text("Mission"), "Funny Mushroom");

    // Later changes are not followed until it is shown again.
    Control::Health(20);
    PlayerData::playerLevel = 5;
    RunFrames(30);
    EXPECT_EQ(text("Health"), "55");
    EXPECT_EQ(text("Level"), "4");
    // Called while the panel is already open, and no frame is run before the checks, so Show
    // itself must refresh the texts.
    panel->GetComponent<StatisticBox>()->Show();
    EXPECT_EQ(text("Health"), "20");
    EXPECT_EQ(text("Level"), "5");

    // In the free regime the title is entry 0.
    PlayerData::missionLevel = 0;
    panel->GetComponent<StatisticBox>()->Show();
    EXPECT_EQ(text("Mission"), "Free Roam");
    panel->GetComponent<StatisticBox>()->Close();
    EXPECT_FALSE(panel->activeSelf());
}

}  // namespace
