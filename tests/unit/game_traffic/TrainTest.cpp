// Trains through the real frame loop: the path of markers, wagons trailing their leaders, the jump
// back to the start after the last point, the horn near the player, the slower train of one
// mission, and paths that give the locomotive nowhere to go.
#include "engine/audio/Audio.h"
#include "game/services/PlayerData.h"
#include "game/traffic/LevelCrossing.h"
#include "game/traffic/Train.h"
#include "tests/support/Runtime.h"

#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using namespace testing_support;

namespace {

// Each test describes a small railway in a TrainSetup, and Load turns it into a JSON scene file,
// loads that and keeps the locomotive's Train in train_. The test then advances the world in fixed
// steps of 0.02 s and reads object positions, component state and the recorded audio requests.
// Load has to come before any stepping, since the world is empty of trains until then. The
// parameterised suites reuse the same fixture for wagon gaps, horn timing, the slowed train and
// unusable paths.
constexpr double kDt = 0.02;

Json Vec(Vec3 v) { return Json::array({v.x, v.y, v.z}); }

// The defaults put the locomotive 5 units before the path's own marker, with wagons at x -6 and
// -7. An empty markersX is allowed and gives a path object without any marker.
struct TrainSetup {
    std::vector<float> markersX{0, 10, 20, 30, 40};  // the first is the path's own marker
    float locoX = -5;
    int wagons = 2;
    float wagonGap = 1;
    Json train = Json::object();  // extra Train fields
    Vec3 player{0, 0, 500};
    Json slowDown = nullptr;  // a SlowDownTrain's fields, or none
    bool crossing = false;    // a level crossing at x 20 that closes while the train is within 6
};

class Trains : public RuntimeTest {
protected:
    // The recording backend is started after the base set-up, and its request list is what Horns
    // counts.
    void SetUp() override {
        RuntimeTest::SetUp();
        Audio::Init(AudioBackend::Recording);
    }

    void Load(const TrainSetup& s) {
        Json markers = Json::array();
        // Starts at 1 because the first marker is the Path object itself. The others are its
        // children, so their positions are stored relative to it: with markers at 5 and 15, M1
        // gets a local x of 10. An empty list skips the loop.
        for (size_t k = 1; k < s.markersX.size(); ++k)
            markers.push_back({{"name", "M" + std::to_string(k)},
                               {"position", Vec({s.markersX[k] - s.markersX[0], 0, 0})},
                               {"components", Json::array({{{"type", "GizmoPoint"}}})}});
        Json path = {{"name", "Path"}, {"children", markers}};
        // With no markers the Path object still exists, so the train's reference resolves and the
        // test covers a path without points rather than a missing path.
        if (!s.markersX.empty()) {
            path["position"] = Vec({s.markersX[0], 0, 0});
            path["components"] = Json::array({{{"type", "GizmoPoint"}}});
        }
        Json objects = Json::array();
        objects.push_back(
            {{"name", "Sounds"},
             {"components", Json::array({{{"type", "AudioM"},
                                          {"source", {{"ref", "Sounds/Source"}}},
                                          {"sour", {{"ref", "Sounds/Source"}}},
                                          {"clips", Json::array({"train_horn"})}}})},
             {"children",
              Json::array({{{"name", "Source"},
                            {"components", Json::array({{{"type", "AudioSource"}, {"playOnAwake", false}}})}}})}});
        objects.push_back(
            {{"name", "Level"},
             {"components", Json::array({{{"type", "MainConroller"}, {"player", {{"ref", "Player"}}}}})}});
        objects.push_back({{"name", "Player"}, {"position", Vec(s.player)}});
        objects.push_back(path);
        Json childs = Json::array();
        // Wagons are placed backwards from the locomotive and listed in childs in the same order,
        // nearest first, so each entry's leader is the one before it and the first follows the
        // locomotive.
        for (int k = 0; k < s.wagons; ++k) {
            std::string name = "Wagon" + std::to_string(k + 1);
            objects.push_back({{"name", name},
                               {"position", Vec({s.locoX - s.wagonGap * float(k + 1), 0, 0})},
                               {"rotation", Json::array({0, 90, 0})}});
            childs.push_back({{"ref", name}});
        }
        Json train = {
            {"type", "Train"}, {"path", {{"ref", "Path"}}}, {"childs", childs}, {"speed", 10}, {"speedVagon", 10}};
        // Copied after the defaults so that a test's own value wins: {"speed", 0} replaces the 10
        // while speedVagon keeps its 10.
        for (auto it = s.train.begin(); it != s.train.end(); ++it) train[it.key()] = it.value();
        objects.push_back({{"name", "Loco"},
                           {"position", Vec({s.locoX, 0, 0})},
                           {"rotation", Json::array({0, 90, 0})},
                           {"components", Json::array({train})}});
        // Null means that no SlowDownTrain exists in the scene at all, which differs from one with
        // default fields.
        if (!s.slowDown.is_null()) {
            Json slow = {{"type", "SlowDownTrain"}, {"train", {{"ref", "Loco"}}}};
            for (auto it = s.slowDown.begin(); it != s.slowDown.end(); ++it) slow[it.key()] = it.value();
            objects.push_back({{"name", "Slow"}, {"components", Json::array({slow})}});
        }
        if (s.crossing) {
            objects.push_back({{"name", "Gate"}, {"position", Vec({20, 0, -3})}});
            objects.push_back({{"name", "Barrier"}, {"children", Json::array({{{"name", "Arm"}}})}});
            objects.push_back({{"name", "Crossing"},
                               {"position", Vec({20, 0, 0})},
                               {"components", Json::array({{{"type", "LevelCrossing"},
                                                            {"trains", Json::array({{{"ref", "Loco"}}})},
                                                            {"warnDistance", 6},
                                                            {"gates", Json::array({{{"ref", "Gate"}}})},
                                                            {"arms", Json::array({{{"ref", "Barrier/Arm"}}})}}})}});
        }
        // The scene goes through a real file and the scene loader, so references by name and
        // component fields are read as in a scene on disk.
        auto file = WriteFile("train.json", Json{{"objects", objects}}.dump());
        ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
        train_ = World::Find("Loco")->GetComponent<Train>();
    }

    static Vec3 At(const std::string& name) { return World::Find(name)->transform().position(); }
    // Counts over the whole recorded list, so tests compare running totals. Both clip and kind
    // must match, which leaves out any other request for the same clip.
    static int Horns() {
        int n = 0;
        for (auto& r : Audio::Requests())
            if (r.clip == "train_horn" && r.kind == AudioRequest::Kind::PlayOneShot) ++n;
        return n;
    }
    // Rounded, not cut: a quotient that lands a hair below a whole number, such as 54.999 for 1.1
    // s, would otherwise lose a frame.
    void RunSeconds(double s) { RunFrames(int(std::lround(s / kDt)), kDt); }

    // Points into the loaded scene, which owns the component; null until Load has succeeded.
    Train* train_ = nullptr;
};

TEST_F(Trains, FiveMarkersGiveFourPointsAndAfterTheLastTheWholeTrainJumpsBackToItsStart) {
    Load({});
    RunFrames(1, kDt);
    ASSERT_EQ(train_->Points().size(), 4u);
    EXPECT_FLOAT_EQ(train_->Points().front().x, 10);
    EXPECT_EQ(train_->indexEnd, 4);

    // 45 units at 10 a second: the last point after 4.5 s. The locomotive never passes it.
    float furthest = -1e9f;
    float wagonBeforeJump = 0;
    bool jumped = false;
    // 300 frames are 6 s, enough for the 4.5 s run, and the bound ends the loop if the jump never
    // comes.
    for (int f = 0; f < 300 && !jumped; ++f) {
        float before = At("Loco").x;
        float wagon = At("Wagon1").x;
        RunFrames(1, kDt);
        // A normal frame moves the locomotive forward by 10 * 0.02 = 0.2, so falling back by more
        // than 1 can only be the jump.
        if (At("Loco").x < before - 1) {
            jumped = true;
            // Uses the position read before the frame, because the wagons are moved back in the
            // same frame as the locomotive.
            wagonBeforeJump = wagon;
        } else {
            furthest = std::max(furthest, At("Loco").x);
        }
    }
    ASSERT_TRUE(jumped);
    EXPECT_LE(furthest, 40);
    // With steps of 0.2 the last position before the point at 40 is about 39.8.
    EXPECT_GT(furthest, 39.7f) << "the frame before the arrival";
    EXPECT_GT(wagonBeforeJump, 30) << "the wagons had followed";
    // Back where each car stood at the start, not at the first point.
    EXPECT_NEAR(At("Loco").x, -5, 1e-4);
    EXPECT_NEAR(At("Wagon1").x, -6, 1e-4);
    EXPECT_NEAR(At("Wagon2").x, -7, 1e-4);
    EXPECT_EQ(train_->indexStart, 0);

    // And it runs the path again.
    RunSeconds(1);
    // One second at 10 a second from -5 gives 5; the tolerance is one and a half steps.
    EXPECT_NEAR(At("Loco").x, 5, 0.3);
}

TEST_F(Trains, ALocomotiveWithoutWagonsRunsAloneJumpsBackAndStillClosesTheCrossingAndHoots) {
    TrainSetup s;
    s.wagons = 0;
    s.crossing = true;
    s.player = {20, 0, 10};  // by the crossing, within 45 of the whole path
    Load(s);
    auto* crossing = World::Find("Crossing")->GetComponent<LevelCrossing>();
    GameObject* gate = World::Find("Gate");
    RunFrames(1, kDt);
    EXPECT_TRUE(train_->Running());
    EXPECT_EQ(Horns(), 1) << "on the first frame near the player";

    // Twice along the path and back to its start: the barriers are down exactly while it is near.
    int jumps = 0, closedFrames = 0;
    float furthest = -1e9f;
    // 500 frames are 10 s. A lap takes 4.5 s, so this holds two full laps and ends about 1 s into
    // the third, near x 5 and short of the 14 where the crossing would close again.
    for (int f = 0; f < 500; ++f) {
        const float before = At("Loco").x;
        RunFrames(1, kDt);
        const Vec3 loco = At("Loco");
        if (loco.x < before - 1) {
            ++jumps;
            EXPECT_NEAR(loco.x, -5, 1e-4) << "back where it stood at the start";
            EXPECT_EQ(train_->indexStart, 0);
        } else {
            furthest = std::max(furthest, loco.x);
        }
        EXPECT_NEAR(loco.z, 0, 1e-4);
        // Taken from the position after the frame, so the crossing and its gate must react in the
        // very frame in which the train enters or leaves the range from 14 to 26.
        const bool near = std::fabs(loco.x - 20) < 6;
        if (crossing->Closed() != near) ADD_FAILURE() << "the crossing is wrong with the locomotive at " << loco.x;
        if (gate->activeSelf() != near) ADD_FAILURE() << "the gate is wrong with the locomotive at " << loco.x;
        closedFrames += crossing->Closed();
    }
    EXPECT_EQ(jumps, 2);
    EXPECT_LE(furthest, 40);
    EXPECT_GT(furthest, 39.7f);
    // 12 units at 10 a second, twice.
    EXPECT_NEAR(closedFrames, 120, 4);
    // 10 s in all: the horn has not yet come round again; at 15 s it does.
    EXPECT_EQ(Horns(), 1);
    RunSeconds(5.1);
    EXPECT_EQ(Horns(), 2);
}

// The rate is written to the train's speedVagon field.
struct GapCase {
    float speed, rate;
};

class TrainGaps : public Trains, public testing::WithParamInterface<GapCase> {};

TEST_P(TrainGaps, EachWagonSettlesSpeedOverRateBehindItsLeader) {
    const GapCase c = GetParam();
    TrainSetup s;
    s.markersX = {0, 2000};
    s.locoX = 0;
    s.wagonGap = 3;
    s.train = {{"speed", c.speed}, {"speedVagon", c.rate}};
    Load(s);
    RunSeconds(30);
    // speed / rate, less the one frame's step by which the leader is ahead when a wagon moves.
    const float gap = c.speed / c.rate - c.speed * float(kDt);
    const float loco = At("Loco").x, w1 = At("Wagon1").x, w2 = At("Wagon2").x;
    EXPECT_NEAR(loco - w1, gap, gap * 0.01f);
    EXPECT_NEAR(w1 - w2, gap, gap * 0.01f);
    EXPECT_NEAR(At("Wagon1").z, 0, 1e-4) << "wagons follow their leader's line";
}

// The last two pairs are the speeds and rates that SlowTrain expects without and with the
// slow-down.
INSTANTIATE_TEST_SUITE_P(Rates, TrainGaps, testing::Values(GapCase{10, 10}, GapCase{14, 1.5f}, GapCase{6, 0.5f}));

// The seconds run on after the first frame, while horns is the total including that frame.
struct HornCase {
    const char* what;
    float distance;
    double seconds;
    int horns;
};

class TrainHorn : public Trains, public testing::WithParamInterface<HornCase> {};

TEST_P(TrainHorn, SoundsOnTheFirstFrameNearThePlayerThenAtMostEvery15Seconds) {
    const HornCase c = GetParam();
    TrainSetup s;
    s.train = {{"speed", 0}};  // a standing train, so that the distance stays as set
    s.locoX = 0;
    s.player = {0, 0, c.distance};
    Load(s);
    RunFrames(1, kDt);
    // Any case that expects a horn must have its first one already here, not after a first wait of
    // 15 s.
    EXPECT_EQ(Horns(), c.horns > 0 ? 1 : 0) << "on the first frame";
    RunSeconds(c.seconds);
    EXPECT_EQ(Horns(), c.horns);
}

// 44.9 and 45 pin the range as strictly less than 45. Tests are named by index because GoogleTest
// names cannot hold the spaces and commas of the descriptions.
INSTANTIATE_TEST_SUITE_P(Distances, TrainHorn,
                         testing::Values(HornCase{"near, 40 s: at 0, 15 and 30 s", 10, 40, 3},
                                         HornCase{"near, 14 s: only the first", 44.9f, 14, 1},
                                         HornCase{"exactly 45 away: never", 45, 40, 0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Trains, APlayerWhoComesNearLongAfterTheLastHornHearsItAtOnceAndPauseStopsEverything) {
    TrainSetup s;
    s.train = {{"speed", 0}};
    s.locoX = 0;
    s.player = {0, 0, 100};
    Load(s);
    RunSeconds(20);
    EXPECT_EQ(Horns(), 0);
    World::Find("Player")->transform().position({0, 0, 20});
    RunFrames(1, kDt);
    EXPECT_EQ(Horns(), 1);

    // While paused neither the train nor the horn's clock moves.
    train_->speed = 10;
    // The speed was raised from 0 just before, so that the pause has a movement to stop.
    Time::timeScale(0);
    const Vec3 before = At("Loco");
    RunSeconds(30);
    EXPECT_EQ(Horns(), 1);
    EXPECT_EQ(At("Loco").x, before.x);
    Time::timeScale(1);
    // The train now laps between 0 and 40 with the player 20 to the side, at most about 44.7 away.
    // It therefore stays in horn range, and only the 15 s interval decides the count.
    RunSeconds(14);
    EXPECT_EQ(Horns(), 1) << "14 s of game time since the last horn";
    RunSeconds(1.1);
    EXPECT_EQ(Horns(), 2);
}

struct SlowCase {
    int levelNumber, missionLevel;
    bool slowed;
};

class SlowTrain : public Trains, public testing::WithParamInterface<SlowCase> {};

// The mission is set before Load so that it is in place when the scene's components are created. A
// train that is not slowed must keep its authored 14 and 1.5.
TEST_P(SlowTrain, RunsTheTrainAt6WithWagonRateHalfOnItsLevelOnly) {
    const SlowCase c = GetParam();
    PlayerData::missionLevel = c.missionLevel;
    TrainSetup s;
    s.train = {{"speed", 14}, {"speedVagon", 1.5}};
    s.slowDown = {{"levelNumber", c.levelNumber}};
    Load(s);
    RunFrames(1, kDt);
    EXPECT_FLOAT_EQ(train_->speed, c.slowed ? 6 : 14);
    EXPECT_FLOAT_EQ(train_->speedVagon, c.slowed ? 0.5f : 1.5f);
    // The mission level is static and would carry over into later tests.
    PlayerData::missionLevel = 0;
}

// Level 0 is compared like any other number: it matches mission 0, and it does not stand for every
// mission.
INSTANTIATE_TEST_SUITE_P(Levels, SlowTrain,
                         testing::Values(SlowCase{22, 22, true}, SlowCase{22, 21, false}, SlowCase{0, 0, true},
                                         SlowCase{0, 22, false}));

struct BadPathCase {
    const char* what;
    std::vector<float> markers;
    int indexStart;
};

class TrainBadPath : public Trains, public testing::WithParamInterface<BadPathCase> {};

// Three seconds are 150 frames, so a count of one shows that the warning is not repeated per
// frame. Positions are compared exactly because nothing may have moved, wagons included.
TEST_P(TrainBadPath, LeavesTheTrainStandingWithOneWarning) {
    const BadPathCase c = GetParam();
    TrainSetup s;
    s.markersX = c.markers;
    s.train = {{"indexStart", c.indexStart}};
    Load(s);
    RunSeconds(3);
    EXPECT_FALSE(train_->Running());
    EXPECT_EQ(At("Loco").x, -5);
    EXPECT_EQ(At("Wagon1").x, -6);
    EXPECT_EQ(log_.Count("stands where it is"), 1) << testing::PrintToString(log_.Texts());
}

// Markers at 0, 10 and 20 give two points, so valid starts are 0 and 1, and 2 is the first value
// past the end. A lone marker is the path's own and gives no point.
INSTANTIATE_TEST_SUITE_P(Paths, TrainBadPath,
                         testing::Values(BadPathCase{"one marker", {0}, 0}, BadPathCase{"no marker", {}, 0},
                                         BadPathCase{"start past the end", {0, 10, 20}, 2},
                                         BadPathCase{"negative start", {0, 10, 20}, -1}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
