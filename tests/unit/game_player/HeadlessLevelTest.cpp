// A headless run of the level fixture, as `brumblet --headless` plays it: no warnings about
// missing clips, templates or references.
#include "tests/support/GameRuntime.h"

#include <fstream>

using namespace engine;

namespace {

using HeadlessLevel = testing_support::GameRuntimeTest;

// The run is 600 frames and the summary must give 10.000 seconds for them, so a headless frame
// moves the clock by a sixtieth of a second; whoever changes the frame count has to change both
// numbers in the expected text.
TEST_F(HeadlessLevel, TenSecondsOfTheLevelLogNoWarning) {
    RunOptions o;
    o.headless = true;
    o.frames = 600;
    o.scene = std::string(BRUMBLET_TEST_FIXTURES) + "/level/level.json";
    o.saveDir = (dir_ / "save").string();
    testing::internal::CaptureStdout();
    EXPECT_EQ(App::RunHeadless(o), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: nothing may be printed before the summary, while whatever follows the time is left
    // open.
    EXPECT_EQ(out.rfind("summary frames=600 time=10.000", 0), 0u) << out;
    EXPECT_EQ(log_.Texts(LogLevel::Warning), std::vector<std::string>{});
}

}  // namespace

#include "game/missions/TaskController.h"

namespace {

TEST_F(HeadlessLevel, TheMissionOptionChoosesTheMissionPlayed) {
    RunOptions o;
    o.headless = true;
    o.frames = 3;
    o.gameOptions["mission"] = 9;
    o.scene = std::string(BRUMBLET_TEST_FIXTURES) + "/level/level.json";
    o.saveDir = (dir_ / "save").string();
    o.dumpState = (dir_ / "state.json").string();
    testing::internal::CaptureStdout();
    EXPECT_EQ(App::RunHeadless(o), 0);
    testing::internal::GetCapturedStdout();
    std::ifstream in(o.dumpState);
    Json state = Json::parse(in);
    EXPECT_EQ(state["classState"]["PlayerData"]["missionLevel"], 9);
    // Without this flag the loop would pass silently if no object in the dump had the path
    // "Level/Tasks".
    bool seen = false;
    for (auto& obj : state["objects"]) {
        if (obj["path"] != "Level/Tasks") continue;
        EXPECT_EQ(obj["components"][0]["ID"], 9);
        seen = true;
    }
    EXPECT_TRUE(seen);
}

}  // namespace
