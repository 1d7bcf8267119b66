// Walkers of the pedestrian network (the town's walker template) through the real frame loop:
// the start node, the stop at action nodes, never turning back, the wait at the exit node while
// a train is near, and a start with no node in reach.
#include "engine/anim/Anim.h"
#include "game/npc/AI.h"
#include "tests/support/Runtime.h"

#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using namespace testing_support;

namespace {

constexpr double kDt = 0.02;

Json Vec(Vec3 v) { return Json::array({v.x, v.y, v.z}); }

struct Node {
    std::string name;
    Vec3 at;
    std::vector<std::string> next;
    bool action = false;
};

// Manual pedestrian nodes under "Net", their arrays exactly as listed.
Json Network(const std::vector<Node>& nodes) {
    Json children = Json::array();
    for (const Node& n : nodes) {
        Json slots = Json::array();
        for (const std::string& s : n.next) slots.push_back({{"ref", "Net/" + s}});
        children.push_back(
            {{"name", n.name},
             {"tag", "Node"},
             {"position", Vec(n.at)},
             {"components",
              Json::array(
                  {{{"type", "Waypoint"}, {"manual", true}, {"possibleNodes", slots}, {"actionNode", n.action}}})}});
    }
    return {{"name", "Net"}, {"children", children}};
}

Json Walker(Vec3 at, Json fields) {
    Json ai = {{"type", "AI"}, {"speed", 1}, {"damping", 8}};
    for (auto it = fields.begin(); it != fields.end(); ++it) ai[it.key()] = it.value();
    return {
        {"name", "Walker"}, {"template", "WalkerPramPusher"}, {"position", Vec(at)}, {"components", Json::array({ai})}};
}

class Walkers : public RuntimeTest {
protected:
    void Load(Json objects) {
        auto file = WriteFile("walk.json", Json{{"objects", objects}}.dump());
        ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
        RunFrames(1, kDt);
        walker_ = World::Find("Walker")->GetComponent<AI>();
        anim_ = World::Find("Walker")->GetComponent<Animator>();
    }
    std::string Heading() const { return walker_->curNode ? walker_->curNode->name() : "-"; }
    Vec3 At() const { return walker_->transform().position(); }
    void RunSeconds(double s) { RunFrames(int(std::lround(s / kDt)), kDt); }

    AI* walker_ = nullptr;
    Animator* anim_ = nullptr;
};

TEST_F(Walkers, TheLastNodeListedWithin5UnitsIsTheStartAndACarNodeIsNoPlaceToWalk) {
    Json net = Network({{"Far", {6, 0, 0}, {"Near"}}, {"Near", {2, 0, 0}, {"Later"}}, {"Later", {-3, 0, 1}, {"Near"}}});
    Json carNode = {{"name", "CarNode"},
                    {"tag", "Node"},
                    {"position", Vec({0, 0, 2})},
                    {"components", Json::array({{{"type", "WaypointNew"}, {"manual", true}}})}};
    Load(Json::array({net, carNode, Walker({0, 0, 0}, Json::object())}));
    EXPECT_EQ(Heading(), "Later");
}

TEST_F(Walkers, AtAnActionNodeItStandsFiveSecondsThenWalksOnAtSpeedOne) {
    Json net = Network({{"Bench", {0, 0, 4}, {"On"}, true}, {"On", {0, 0, 30}, {"Bench"}}});
    Load(Json::array({net, Walker({0, 0, 1}, {{"doesActions", true}})}));
    ASSERT_EQ(Heading(), "Bench");
    int f = 0;
    while (Heading() == "Bench" && f++ < 500) RunFrames(1, kDt);
    ASSERT_EQ(Heading(), "On");
    RunFrames(2, kDt);
    EXPECT_EQ(walker_->speed, 0);
    EXPECT_EQ(anim_->GetInteger("switch"), 0);
    const Vec3 stood = At();
    RunSeconds(4.8);
    EXPECT_LT(glm::distance(At(), stood), 1e-4f) << "standing, though it turns to the next node";
    RunSeconds(0.4);
    EXPECT_EQ(walker_->speed, 1);
    EXPECT_EQ(anim_->GetInteger("switch"), 1);
    EXPECT_FLOAT_EQ(anim_->speed, 0.7f);
    RunSeconds(2);
    EXPECT_GT(At().z, stood.z + 1.5f);
    const float d = walker_->ArrivalDistance();
    EXPECT_TRUE(d == 0.2f || d == 0.4f || d == 0.6f || d == 0.8f) << d;
}

TEST_F(Walkers, WithDontBackTrackItGoesOnToTheOtherNodeAndAtADeadEndHeadsBackToItsStart) {
    for (uint32_t seed = 0; seed < 6; ++seed) {
        SCOPED_TRACE(seed);
        World::Reset();
        Random::InitState(seed);
        Json net = Network({{"A", {0, 0, 0}, {"B"}}, {"B", {0, 0, 6}, {"A", "C"}}, {"C", {0, 0, 12}, {"B"}}});
        Load(Json::array({net, Walker({0, 0, -1}, {{"dontBackTrack", true}})}));
        std::vector<std::string> seen{Heading()};
        for (int f = 0; f < 50 * 40; ++f) {
            RunFrames(1, kDt);
            if (Heading() != seen.back()) seen.push_back(Heading());
        }
        // C leads only back to B: no node after 10 picks, so back to the start, A, and on again.
        std::vector<std::string> nodes;
        for (const auto& n : seen)
            if (n != "-") nodes.push_back(n);
        ASSERT_GE(nodes.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(nodes.begin(), nodes.begin() + 6),
                  (std::vector<std::string>{"A", "B", "C", "A", "B", "C"}));
    }
}

// Bound for its exit node over the rails, it stands at the kerb while a train comes or passes,
// sets off once the train has gone by, and does not stop on the rails once it is on its way.
TEST_F(Walkers, AtItsExitNodeItWaitsAtTheKerbWhileATrainComesAndCrossesOnceItHasGone) {
    Json net = Network(
        {{"Kerb", {0, 0, 0}, {"Crossing"}}, {"Crossing", {0, 0, 10}, {"Beyond"}}, {"Beyond", {0, 0, 20}, {"Kerb"}}});
    // Heading west, towards the walker's line.
    Json train = {{"name", "Train"},
                  {"position", Vec({30, 0, 10})},
                  {"rotation", Json::array({0, -90, 0})},
                  {"components", Json::array({{{"type", "Train"}}})}};
    Load(Json::array({net, train, Walker({0, 0, 1}, {{"exitObj", {{"ref", "Net/Crossing"}}}, {"distMoveToS", 40}})}));
    RunSeconds(2);
    ASSERT_EQ(Heading(), "Crossing");
    const Vec3 waiting = At();
    EXPECT_LT(glm::length(waiting), 1.0f) << "at the kerb node";
    RunSeconds(2);
    EXPECT_EQ(At(), waiting) << "the train is coming, 30 away";
    EXPECT_EQ(anim_->GetInteger("switch"), 0);

    // Gone by: 10 past the walker's line and going away.
    World::Find("Train")->transform().position({-10, 0, 10});
    RunSeconds(1);
    EXPECT_GT(At().z, waiting.z + 0.5f);
    EXPECT_EQ(anim_->GetInteger("switch"), 1);
    // Another train coming now does not stop it half-way.
    World::Find("Train")->transform().position({30, 0, 10});
    const float before = At().z;
    RunSeconds(1);
    EXPECT_GT(At().z, before + 0.5f);
    RunSeconds(10);
    EXPECT_EQ(Heading(), "Beyond");
}

// Any walker, exit node or not, stands at the kerb rather than set off over a track while a train
// comes along it; a walk beside the track goes on.
struct TrackCase {
    const char* what;
    Vec3 next;
    bool waits;
};

class WalkersByTheTrack : public Walkers, public testing::WithParamInterface<TrackCase> {};

TEST_P(WalkersByTheTrack, WaitOnlyToCrossIt) {
    const TrackCase c = GetParam();
    Json net = Network({{"Kerb", {0, 0, 0}, {"Next"}}, {"Next", c.next, {"Kerb"}}});
    // A train on the track z = 5, 30 east and heading west.
    Json train = {{"name", "Train"},
                  {"position", Vec({30, 0, 5})},
                  {"rotation", Json::array({0, -90, 0})},
                  {"components", Json::array({{{"type", "Train"}}})}};
    Load(Json::array({net, train, Walker({0, 0, -1}, {{"distMoveToS", 40}})}));
    RunSeconds(1.5);
    ASSERT_EQ(Heading(), "Next");
    const Vec3 from = At();
    RunSeconds(2);
    EXPECT_EQ(glm::distance(At(), from) < 1e-4f, c.waits) << glm::distance(At(), from);
}

INSTANTIATE_TEST_SUITE_P(Legs, WalkersByTheTrack,
                         testing::Values(TrackCase{"over the track", {0, 0, 10}, true},
                                         TrackCase{"beside it", {-10, 0, 0}, false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Walkers, NoNodeWithin5UnitsLeavesItStandingWithOneWarning) {
    Json net = Network({{"Away", {9, 0, 0}, {"Away"}}});
    Load(Json::array({net, Walker({0, 0, 0}, Json::object())}));
    RunSeconds(2);
    EXPECT_EQ(At(), Vec3(0, 0, 0));
    EXPECT_EQ(log_.Count("no pedestrian node within"), 1) << testing::PrintToString(log_.Texts());
}

}  // namespace
