// The animated props and the screen kept awake, each on objects of its own run through the
// frame loop.
#include "engine/anim/Anim.h"
#include "engine/render/Render.h"
#include "game/player/Control.h"
#include "game/world/ON.h"
#include "game/world/RotateCoin.h"
#include "game/world/RotateGroup.h"
#include "game/world/TestAnim.h"
#include "game/world/iAmYourMarck.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace engine;

namespace {

float Yaw(const GameObject& go) { return go.transform().localEulerAngles().y; }
// Brings an angle difference into [0, 360) before it is compared. A turn that passes 360 gives a
// negative difference: from 350 to 10 is -340, and adding 360 gives the true 20. One added turn is
// enough because two yaws within a circle never differ by more than 360.
float YawNear(float a) { return std::fmod(a + 360.0f, 360.0f); }

// --- animated props -------------------------------------------------------------------------------

class Animated : public testing_support::RuntimeTest {
protected:
    GameObject* Make(const std::string& name, Transform* parent = nullptr) { return World::CreateObject(name, parent); }
};

TEST_F(Animated, ACoinSpinsAtItsRateInGameTimeOnly) {
    GameObject* coin = Make("Coin");
    coin->AddComponent<RotateCoin>();
    RunFrames(1, 0.02);
    const float start = Yaw(*coin);
    // The rate is 20 degrees per second, so 50 frames of 0.02 s must add 20 degrees. The start
    // angle is read after a first frame, so whatever that frame turns does not count.
    RunFrames(50, 0.02);  // one second
    EXPECT_NEAR(YawNear(Yaw(*coin) - start), 20.0f, 0.05f);
    // At scale 0 frames still run but game time stands still, so a spin driven by unscaled time
    // would show up here as another 20 degrees.
    Time::timeScale(0);
    const float paused = Yaw(*coin);
    RunFrames(50, 0.02);
    EXPECT_NEAR(Yaw(*coin), paused, 1e-4f);
    Time::timeScale(1);
}

TEST_F(Animated, AGroupTurnsEveryHalfSecondByOneFramesStepAndStopsForGoodWhenDeactivated) {
    GameObject* group = Make("Group");
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    auto* rotate = group->AddComponent<RotateGroup>();
    // The turned objects are plain references, not children of the group, so deactivating the
    // group later leaves them active and only its own turning can stop.
    rotate->objectsToRotate = {a, b};
    const double dt = 0.02;
    RunFrames(24, dt);  // 0.48 s: not yet
    EXPECT_NEAR(Yaw(*a), 0.0f, 1e-4f);
    // Two frames carry the clock from 0.48 to 0.52 s, clear of 0.5 on both sides, so rounding in
    // the summed frame times cannot decide the result.
    RunFrames(2, dt);
    // Each turn is 20 degrees times one frame's time, 0.4 here, and not the 10 degrees that half a
    // second at that rate would give.
    EXPECT_NEAR(Yaw(*a), 20.0f * float(dt), 1e-3f);
    EXPECT_NEAR(Yaw(*b), 20.0f * float(dt), 1e-3f);
    RunFrames(25, dt);
    EXPECT_NEAR(Yaw(*a), 2 * 20.0f * float(dt), 1e-3f);

    group->SetActive(false);
    RunFrames(1, dt);
    group->SetActive(true);
    const float stopped = Yaw(*a);
    // Two seconds would hold about four more turns, 1.6 degrees in all, if reactivating the group
    // started it again.
    RunFrames(100, dt);
    EXPECT_NEAR(Yaw(*a), stopped, 1e-4f);
}

TEST_F(Animated, AMarkerHoldsItsHeightOverItsMovingParent) {
    GameObject* parent = Make("Walker");
    GameObject* marker = Make("Marker", &parent->transform());
    marker->AddComponent<iAmYourMarck>();
    parent->transform().position({4, 3, -2});
    RunFrames(1);
    EXPECT_EQ(marker->transform().position(), Vec3(4, 100, -2));
    // The second height tells a fixed world height from a kept offset: 97 above the parent at 3
    // would put the marker at 127 once the parent stands at 30.
    parent->transform().position({-7, 30, 9});
    RunFrames(1);
    EXPECT_EQ(marker->transform().position(), Vec3(-7, 100, 9));
}

TEST_F(Animated, TheHeldAnimationValueWinsOverOtherWriters) {
    GameObject* figure = Make("Figure");
    auto* animator = figure->AddComponent<Animator>();
    auto* hold = figure->AddComponent<TestAnim>();
    hold->animator = animator;
    hold->value = 0;
    RunFrames(1);
    // Written after the component has already run a frame, so the 0 read back proves that the
    // value is set again later and not just once at the start.
    animator->SetInteger("switch", 2);
    RunFrames(1);
    EXPECT_EQ(animator->GetInteger("switch"), 0);
}

class ScreenAwake : public game_test::LevelTest {};

TEST_F(ScreenAwake, TheScreenStaysAwakeWhileALevelIsPlayedOnly) {
    ASSERT_TRUE(LoadLevel());
    World::CreateObject("Awake")->AddComponent<ON>();
    RunFrames(2);
    EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::NeverSleep);
    Control::control->SetPause(true);
    RunFrames(1);
    EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::SystemSetting);
    Control::control->SetPause(false);
    RunFrames(1);
    EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::NeverSleep);

    // It outlives the level, once: the next level's copy removes itself.
    ASSERT_TRUE(LoadLevel());
    // The object from the first level is still alive at this point, so for a moment there are two,
    // and the frames that follow must bring them down to one.
    World::CreateObject("Awake")->AddComponent<ON>();
    RunFrames(2);
    EXPECT_EQ(World::FindObjectsOfType<ON>().size(), 1u);
    // In a scene without a level (the menu) the screen may sleep again.
    const auto menu = WriteFile("menu.json", R"({"objects": [{"name": "Nothing"}]})");
    ASSERT_TRUE(World::LoadSceneNow(menu.string()));
    RunFrames(2);
    // Checked first because the sleep setting below only means something if the surviving object
    // is there in the menu scene to change it.
    ASSERT_EQ(World::FindObjectsOfType<ON>().size(), 1u);
    EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::SystemSetting);
}

}  // namespace
