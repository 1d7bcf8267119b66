// The car activator through the frame loop: checks once more than 1 s of game time has gathered,
// far cars parked, near ones brought back 0 s, 1 s, 2 s... after the check at their city speed,
// held cars released, game time paused, and cars destroyed while owned.
#include "tests/unit/game_perf/PerfFixture.h"

#include <gmock/gmock.h>

#include <map>

using namespace engine;
using namespace perf_test;

namespace {

class Cars : public PerfTest {
protected:
    // A car activator with three cars on a route 200 units from the player, who stands at the
    // origin. Their city speeds are 4, 5 and 6.
    void SetUp() override {
        PerfTest::SetUp();
        player = MakePlayer({0, 0, 0});
        opt = MakeActivator<CarOptimizer>("Traffic", player);
        GameObject* way = MakeRoute("Way", {200, 0, 0});
        for (int i = 0; i < 3; ++i)
            cars.push_back(
                MakeCar(opt, "Car" + std::to_string(i), {205.0f + 10 * float(i), 0, 2}, way, 4.0f + float(i)));
    }

    // Runs frames until `done` holds after a frame; false if it did not within `limit` frames.
    bool RunUntil(const std::function<bool()>& done, int limit = 500) {
        for (int i = 0; i < limit; ++i) {
            Step();
            if (done()) return true;
        }
        return false;
    }
    // The frame of the first check: once the frame deltas, summed as the activator sums them,
    // exceed 1 s.
    static int FirstCheckFrame() {
        float sum = 0;
        for (int f = 1;; ++f) {
            sum += float(kDt);
            if (sum > 1) return f;
        }
    }
    bool AllParked() const {
        for (CarAI* c : cars)
            if (c->on || c->gameObject().activeSelf()) return false;
        return true;
    }

    Transform* player = nullptr;
    CarOptimizer* opt = nullptr;
    std::vector<CarAI*> cars;
};

TEST_F(Cars, FarCarsAreParkedAtTheFirstCheckOnceMoreThanOneSecondHasGathered) {
    const int first = FirstCheckFrame();
    RunTo(first - 1);
    for (CarAI* c : cars) {
        EXPECT_TRUE(c->on);
        EXPECT_TRUE(c->gameObject().activeSelf());
    }
    EXPECT_GT(cars[0]->transform().position().x, 0);  // driving meanwhile
    Step();
    EXPECT_TRUE(AllParked());
    EXPECT_FLOAT_EQ(FieldOf(opt, "timerCheckDist").get<float>(), 0);
    EXPECT_FLOAT_EQ(FieldOf(opt, "timer").get<float>(), 0);
}

TEST_F(Cars, ThreeCarsComingIntoRangeInOneCheckReappearZeroOneAndTwoSecondsLaterAtCitySpeed) {
    ASSERT_TRUE(RunUntil([&] { return AllParked(); }));
    // Parked on the highway speeds: coming back resets them to the city's.
    for (CarAI* c : cars) c->UpdateSpeeds(false);
    player->position(Vec3(215, 0, 40));  // all three within 80 on the ground plane
    ASSERT_TRUE(RunUntil([&] { return cars[0]->on; }, 60));
    const float checkTime = Time::time();
    // All three are on at once; their objects wait for their delays.
    for (CarAI* c : cars) {
        EXPECT_TRUE(c->on);
        EXPECT_FALSE(c->gameObject().activeSelf());
    }
    EXPECT_FLOAT_EQ(FieldOf(opt, "timer").get<float>(), 3);

    std::map<int, float> cameAt;
    std::map<int, float> speedAt, defSpeedAt;
    std::map<int, bool> inCityAt;
    for (int f = 0; f < 200; ++f) {
        Step();
        for (int i = 0; i < 3; ++i)
            if (!cameAt.count(i) && cars[size_t(i)]->gameObject().activeSelf()) {
                cameAt[i] = Time::time() - checkTime;
                speedAt[i] = cars[size_t(i)]->speed;
                defSpeedAt[i] = cars[size_t(i)]->DefSpeed();
                inCityAt[i] = cars[size_t(i)]->inCity;
            }
    }
    ASSERT_EQ(cameAt.size(), 3u);
    EXPECT_NEAR(cameAt[0], float(kDt), 1e-4f);  // 0 s: the next frame
    EXPECT_NEAR(cameAt[1], 1.0f, float(kDt) + 1e-4f);
    EXPECT_NEAR(cameAt[2], 2.0f, float(kDt) + 1e-4f);
    EXPECT_LT(cameAt[0], cameAt[1]);
    EXPECT_LT(cameAt[1], cameAt[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(speedAt[i], 4.0f + float(i)) << i;
        EXPECT_FLOAT_EQ(defSpeedAt[i], 4.0f + float(i)) << i;
        EXPECT_TRUE(inCityAt[i]) << i;
    }
    // They drive again.
    const Vec3 at = cars[2]->transform().position();
    RunTo(Frame() + 10);
    EXPECT_GT(Vector3::Distance(cars[2]->transform().position(), at), 0.5f);
}

TEST_F(Cars, OneCarAtEightyIsWithinRangeAndTheStaggerRestartsAtEachCheck) {
    ASSERT_TRUE(RunUntil([&] { return AllParked(); }));
    // Car1 alone at exactly 80 across the ground (48 and 64), whatever the height; a parked car
    // stands where it is put.
    cars[1]->transform().position(Vec3(300, 0, 300));
    player->position(Vec3(252, 30, 236));
    ASSERT_TRUE(RunUntil([&] { return cars[1]->on; }, 60));
    EXPECT_FALSE(cars[0]->on);
    EXPECT_FALSE(cars[2]->on);
    EXPECT_FLOAT_EQ(FieldOf(opt, "timer").get<float>(), 1);
    Step();
    EXPECT_TRUE(cars[1]->gameObject().activeSelf());  // first of its check: 0 s
}

TEST_F(Cars, AHeldCarSwitchedOffComesBackCruisingAtCitySpeed) {
    player->position(Vec3(215, 0, 0));
    Step();
    CarAI* car = cars[1];
    car->StopCar();  // as its front volume does behind another car
    RunTo(Frame() + 20);
    EXPECT_EQ(car->speed, 0);
    EXPECT_EQ(car->DefSpeed(), 0);
    player->position(Vec3(0, 0, 0));
    ASSERT_TRUE(RunUntil([&] { return !car->on; }, 120));
    EXPECT_FALSE(car->gameObject().activeSelf());
    EXPECT_EQ(car->speed, 0);
    player->position(Vec3(215, 0, 0));
    ASSERT_TRUE(RunUntil([&] { return car->gameObject().activeSelf(); }, 120));
    EXPECT_FLOAT_EQ(car->speed, 5);
    EXPECT_FLOAT_EQ(car->DefSpeed(), 5);
    const Vec3 at = car->transform().position();
    RunTo(Frame() + 25);
    EXPECT_NEAR(Vector3::Distance(car->transform().position(), at), 5 * 25 * float(kDt), 0.5f);
}

TEST_F(Cars, PausingGameTimeStopsTheChecks) {
    RunTo(10);
    const float gathered = FieldOf(opt, "timerCheckDist").get<float>();
    Time::timeScale(0);
    RunTo(400);
    for (CarAI* c : cars) {
        EXPECT_TRUE(c->on);
        EXPECT_TRUE(c->gameObject().activeSelf());
    }
    EXPECT_FLOAT_EQ(FieldOf(opt, "timerCheckDist").get<float>(), gathered);

    // Back to game time: the check comes once the rest of the second has gathered.
    Time::timeScale(1);
    const int resumed = Frame();
    ASSERT_TRUE(RunUntil([&] { return AllParked(); }, 60));
    EXPECT_NEAR(Frame() - resumed, FirstCheckFrame() - 10, 1);

    // A car waiting for its delay waits in game time too.
    player->position(Vec3(215, 0, 40));
    ASSERT_TRUE(RunUntil([&] { return cars[0]->on; }, 60));
    Step();
    EXPECT_TRUE(cars[0]->gameObject().activeSelf());
    Time::timeScale(0);
    RunTo(Frame() + 300);
    EXPECT_FALSE(cars[1]->gameObject().activeSelf());
    Time::timeScale(1);
    ASSERT_TRUE(RunUntil([&] { return cars[1]->gameObject().activeSelf(); }, 60));
}

// --- destroyed cars (skipped and dropped) -----------------------------------

TEST_F(Cars, ACarDestroyedWhileWaitingIsSkippedAndTheOthersStillComeBackInTurn) {
    ASSERT_TRUE(RunUntil([&] { return AllParked(); }));
    player->position(Vec3(215, 0, 40));
    ASSERT_TRUE(RunUntil([&] { return cars[0]->on; }, 60));
    const float checkTime = Time::time();
    World::Destroy(&cars[1]->gameObject());
    CarAI* last = cars[2];
    ASSERT_TRUE(RunUntil([&] { return last->gameObject().activeSelf(); }, 200));
    EXPECT_NEAR(Time::time() - checkTime, 2.0f, float(kDt) + 1e-4f);
    EXPECT_FLOAT_EQ(last->speed, 6);
    EXPECT_TRUE(cars[0]->gameObject().activeSelf());

    // The next check has dropped the destroyed one, though Car2 was still waiting then.
    RunTo(Frame() + 60);
    const Json list = FieldOf(opt, "carAI");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], RefToJson(cars[0]));
    EXPECT_EQ(list[1], RefToJson(last));
    EXPECT_EQ(FieldOf(opt, "goS").size(), 2u);
    EXPECT_EQ(FieldOf(opt, "childs").size(), 2u);

    // And one destroyed while parked.
    player->position(Vec3(0, 0, 0));
    ASSERT_TRUE(RunUntil([&] { return !cars[0]->on && !last->on; }, 60));
    World::Destroy(&cars[0]->gameObject());
    RunTo(Frame() + 60);
    EXPECT_EQ(FieldOf(opt, "carAI").size(), 1u);
}

TEST_F(Cars, SetUpOwnsOnlyTheCarsUnderTheActivator) {
    GameObject* elsewhere = MakeRoute("Other", {-200, 0, 0});
    GameObject* holder = GameObject::Create("Elsewhere");
    CarAI* stranger = MakeCar(holder->GetComponent<Transform>(), "Stranger", {-195, 0, 2}, elsewhere, 5);
    Step();
    EXPECT_EQ(FieldOf(opt, "carAI").size(), 3u);
    ASSERT_TRUE(RunUntil([&] { return AllParked(); }));
    EXPECT_TRUE(stranger->on);
    EXPECT_TRUE(stranger->gameObject().activeSelf());
}

}  // namespace
