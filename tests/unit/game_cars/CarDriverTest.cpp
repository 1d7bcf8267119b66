// Vehicles on loops of numbered points through the real frame loop: the count of points, the way
// round and the wrap of both drivers, the body following the leader, the pause, and point sets
// that give the driver nothing to head for.
#include "game/player/Control.h"
#include "game/traffic/CarDriver.h"
#include "game/traffic/CarDriver1.h"
#include "tests/support/Runtime.h"

#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using namespace testing_support;

namespace {

// One frame of this length is one fixed step, so the speeds below, given per step, can be
// multiplied by frame counts: 0.1 a step over 50 frames is 5 units.
constexpr double kDt = 0.02;

Json Vec(Vec3 v) { return Json::array({v.x, v.y, v.z}); }

// Corners of a 10 by 10 square, numbered anticlockwise from the south-west.
const std::vector<Vec3> kSquare = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};

// The box is a trigger, so the leader can pass through a point and still be noticed there. An
// inactive point stays in the scene file but is switched off.
Json Point(const std::string& name, Vec3 at, bool active = true) {
    return {{"name", name},
            {"position", Vec(at)},
            {"active", active},
            {"components", Json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec({1, 2, 1})}}})}};
}

// A driver of the given kind: its leader carries the component, the trigger and the kinematic body.
Json Vehicle(const std::string& kind, Vec3 at, float yaw, int start, float speedMove = 0.1f,
             float speedRotation = 0.2f) {
    // The references name "Bus/Leader" and "Bus/Body" by path, so these names must stay as they
    // are and a scene can hold one such vehicle.
    Json leader = {{"name", "Leader"},
                   {"position", Vec(at)},
                   {"rotation", Json::array({0, yaw, 0})},
                   {"components", Json::array({{{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 0.3}},
                                               {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
                                               {{"type", kind},
                                                {"car1", {{"ref", "Bus/Leader"}}},
                                                {"car2", {{"ref", "Bus/Body"}}},
                                                {"speedMove", speedMove},
                                                {"speedRotation", speedRotation},
                                                {"start", start}}})}};
    // The body has no components of its own, so whatever moves it has to come from the driver on
    // the leader. Both share one parent, which makes their local positions comparable.
    Json body = {{"name", "Body"}, {"position", Vec(at)}, {"rotation", Json::array({0, yaw, 0})}};
    return {{"name", "Bus"}, {"children", Json::array({leader, body})}};
}

class Drivers : public RuntimeTest {
protected:
    void Load(Json objects) {
        auto file = WriteFile("loop.json", Json{{"objects", objects}}.dump());
        ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
        // One frame has already run when this method returns, so the step counts in the tests
        // start after it.
        RunFrames(1, kDt);
        leader_ = World::Find("Bus/Leader");
        body_ = World::Find("Bus/Body");
        // The test does not say which kind it loaded: the second type is tried when the first is
        // absent, and both are then used through `PointDriver`.
        driver_ = leader_->GetComponent<CarDriver>();
        if (!driver_) driver_ = leader_->GetComponent<CarDriver1>();
    }
    static Json Points(const std::string& prefix, const std::vector<Vec3>& at) {
        Json out = Json::array();
        for (size_t k = 0; k < at.size(); ++k) out.push_back(Point(prefix + std::to_string(k), at[k]));
        return out;
    }
    // The indices headed for, each time it changes, over the given number of fixed steps.
    std::vector<int> Heading(int steps) {
        // The list opens with the index held before the first step, and a value is added only when
        // it differs from the last one. The values just outside the range, the point count or -1,
        // are recorded as well.
        std::vector<int> seen{driver_->Index()};
        for (int f = 0; f < steps; ++f) {
            RunFrames(1, kDt);
            if (driver_->Index() != seen.back()) seen.push_back(driver_->Index());
        }
        return seen;
    }

    GameObject* leader_ = nullptr;
    GameObject* body_ = nullptr;
    PointDriver* driver_ = nullptr;
};

// `order` is the full list of indices expected, including the step spent past the end before the
// wrap: 4 when counting up over four points, -1 when counting down.
struct LoopCase {
    const char* kind;
    const char* prefix;
    Vec3 from;
    float yaw;
    int start;
    std::vector<int> order;
};

class DriverLoops : public Drivers, public testing::WithParamInterface<LoopCase> {};

TEST_P(DriverLoops, GoesRoundItsPointsAndWrapsAfterTheLast) {
    const LoopCase c = GetParam();
    Json objects = Points(c.prefix, kSquare);
    // A gap in the numbers ends the count: the point after it is never used.
    objects.push_back(Point(std::string(c.prefix) + "5", {50, 0, 50}));
    objects.push_back(Vehicle(c.kind, c.from, c.yaw, c.start));
    Load(objects);
    EXPECT_EQ(driver_->path.size(), 4u);
    EXPECT_TRUE(driver_->Driving());

    // 0.1 a step: 5 units a second, a side of the square in about 2 s.
    EXPECT_EQ(Heading(50 * 11), c.order);
    // Another 200 steps at 0.1 cover 20 units, half the way round the square.
    for (int f = 0; f < 200; ++f) {
        RunFrames(1, kDt);
        const Vec3 p = leader_->transform().position();
        // The square is centred on (5, 5) and reaches 5 units each way, so 6.5 lets the leader
        // swing 1.5 wide at a corner.
        EXPECT_LT(std::max(std::abs(p.x - 5), std::abs(p.z - 5)), 6.5f) << "it stays on its loop";
        // Compared exactly: the body takes over the leader's position within the same step and
        // does not trail behind.
        EXPECT_EQ(body_->transform().localPosition(), leader_->transform().localPosition());
    }
}

// The 550 steps cover 55 units. Upwards, the points are met after roughly 3, 13, 23, 33, 43 and 53
// units, so the last index seen is 2. Downwards, the leader starts at z -3 and crosses point 0 on
// its way to point 3; the index must stay 3 there, because that is not the point it is heading
// for.
INSTANTIATE_TEST_SUITE_P(Kinds, DriverLoops,
                         testing::Values(LoopCase{"CarDriver", "point", {-3, 0, 0}, 90, 0, {0, 1, 2, 3, 4, 0, 1, 2}},
                                         LoopCase{"CarDriver1", "1point", {0, 0, -3}, 0, 3, {3, 2, 1, 0, -1, 3, 2}}),
                         [](const auto& info) { return std::string(info.param.kind); });

TEST_F(Drivers, OnTheStepAfterTheLastPointTheLeaderKeepsItsHeading) {
    Json objects = Points("point", {{0, 0, 5}, {0, 0, 10}});
    // Starting at 30 degrees off the line of points forces the leader to steer, and 0.25 a step
    // brings it to the last point well within the 200 steps allowed.
    objects.push_back(Vehicle("CarDriver", {0, 0, 0}, 30, 1, 0.25f));
    Load(objects);
    // Head for point1 (start 1), reach it, wrap on the next step without turning.
    int f = 0;
    while (driver_->Index() != 2 && f++ < 200) RunFrames(1, kDt);
    // Index 2 equals the number of points, which is the state between reaching the last point and
    // the wrap.
    ASSERT_EQ(driver_->Index(), 2);
    const Quat heading = leader_->transform().rotation();
    const Vec3 before = leader_->transform().position();
    RunFrames(1, kDt);
    EXPECT_EQ(driver_->Index(), 0);
    // Point 0 now lies behind the leader, so any steering towards it on this step would show as a
    // change of angle.
    EXPECT_LT(Quaternion::Angle(leader_->transform().rotation(), heading), 1e-3f);
    EXPECT_NEAR(glm::distance(leader_->transform().position(), before), 0.25f, 1e-4f) << "a fixed step's distance";
}

TEST_F(Drivers, TheBodyCopiesWithRotation1AndNeverTurnsWith0AndPauseHoldsBoth) {
    for (float rate : {1.0f, 0.0f}) {
        SCOPED_TRACE(rate);
        World::Reset();
        Json objects = Points("point", kSquare);
        // The first point is behind and to the side of the leader, so it must turn. Without that
        // turn, a body that copies and a body that never turns would look the same.
        objects.push_back(Vehicle("CarDriver", {-3, 0, 5}, 0, 0, 0.1f, rate));
        Load(objects);
        RunFrames(10, kDt);
        const float angle = Quaternion::Angle(body_->transform().rotation(), leader_->transform().rotation());
        if (rate == 1) {
            EXPECT_LT(angle, 1e-3f);
        } else {
            // The vehicle is built with yaw 0, so identity is the rotation the body started with.
            EXPECT_LT(Quaternion::Angle(body_->transform().rotation(), Quaternion::identity), 1e-3f);
        }
    }
    // This acts on the vehicle from the last pass of the loop. The flag is static and would hold
    // later vehicles too, so it is cleared again below.
    Control::Pause = true;
    const Vec3 at = leader_->transform().position();
    // Unpaused, these 50 frames would carry the leader 5 units.
    RunFrames(50, kDt);
    EXPECT_EQ(leader_->transform().position(), at);
    Control::Pause = false;
    RunFrames(1, kDt);
    EXPECT_NE(leader_->transform().position(), at);
}

struct ParkedCase {
    const char* what;
    int points;
    int start;
    bool firstInactive;
};

class DriverParked : public Drivers, public testing::WithParamInterface<ParkedCase> {};

TEST_P(DriverParked, NoPointToHeadForParksTheVehicleWithOneWarning) {
    const ParkedCase c = GetParam();
    Json objects = Json::array();
    // Only point 0 can be switched off; the points after it remain active, and the vehicle must
    // park all the same.
    for (int k = 0; k < c.points; ++k)
        objects.push_back(Point("point" + std::to_string(k), kSquare[size_t(k)], !(k == 0 && c.firstInactive)));
    objects.push_back(Vehicle("CarDriver", {-3, 0, 0}, 90, c.start));
    Load(objects);
    RunFrames(100, kDt);
    EXPECT_FALSE(driver_->Driving());
    // Compared exactly, so not even the first frame, run while loading, may move the leader.
    EXPECT_EQ(leader_->transform().position(), Vec3(-3, 0, 0));
    // One line over about a hundred frames: the warning is given once, not on every step.
    EXPECT_EQ(log_.Count("stays parked"), 1) << testing::PrintToString(log_.Texts());
}

// With four points the last index is 3. A start of 4 or -1 parks the vehicle, although a driver
// already under way passes through those same values when it wraps. The cases are named by index
// because test names may not contain the spaces found in the descriptions.
INSTANTIATE_TEST_SUITE_P(Points, DriverParked,
                         testing::Values(ParkedCase{"none", 0, 0, false},
                                         ParkedCase{"inactive first point", 4, 0, true},
                                         ParkedCase{"start past the end", 4, 4, false},
                                         ParkedCase{"negative start", 4, -1, false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
