// The dizzy walk: while enabled the object turns by -0.003 of the second's random target each
// frame, the target being redrawn every second; disabled it stands still; every enabling turns
// it afresh.
#include "game/npc/RandomMovement.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

using namespace engine;

namespace {

class RandomMovementTest : public testing_support::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Random::InitState(7);
        // Added to an inactive object and switched off before it wakes, as the scene has it.
        go = GameObject::Create("FROBBIN");
        go->SetActive(false);
        go->transform().eulerAngles(Vec3(0, 90, 0));
        mover = go->AddComponent<RandomMovement>();
        mover->enabled(false);
        go->SetActive(true);
        RunFrames(1);
    }
    float Yaw() const { return go->transform().eulerAngles().y; }

    // Frames within one second of a draw: the yaw moves by -0.003 of the target every frame.
    void ExpectTurningFor(int frames) {
        const float target = mover->RandomValue();
        const float before = Yaw();
        RunFrames(frames);
        ASSERT_EQ(mover->RandomValue(), target) << "the target was redrawn inside the second";
        EXPECT_NEAR(Mathf::DeltaAngle(before, Yaw()), -0.003f * target * float(frames), 1e-3f);
    }

    GameObject* go = nullptr;
    RandomMovement* mover = nullptr;
};

TEST_F(RandomMovementTest, DisabledItLeavesTheObjectAlone) {
    RunFrames(120);
    EXPECT_FLOAT_EQ(Yaw(), 90);
}

TEST_F(RandomMovementTest, EnabledItTurnsAgainstTheTargetOfEachSecondAndStopsWhenDisabled) {
    mover->enabled(true);
    // Enabling draws at once and turns once, in the same frame.
    const float first = mover->RandomValue();
    EXPECT_GE(first, -180);
    EXPECT_LE(first, 180);
    ExpectTurningFor(40);

    // Across ten seconds the target changes every second, and stays in range.
    std::vector<float> targets;
    for (int s = 0; s < 10; ++s) {
        RunFrames(50);
        targets.push_back(mover->RandomValue());
        EXPECT_GE(targets.back(), -180);
        EXPECT_LE(targets.back(), 180);
    }
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(std::unique(targets.begin(), targets.end()), targets.end());

    mover->enabled(false);
    const float stopped = Yaw();
    RunFrames(100);
    EXPECT_FLOAT_EQ(Yaw(), stopped);
}

TEST_F(RandomMovementTest, EverySpellTurnsTheObjectNotOnlyTheFirst) {
    for (int spell = 0; spell < 3; ++spell) {
        mover->enabled(true);
        ExpectTurningFor(30);
        mover->enabled(false);
        RunFrames(75);
    }
}

TEST_F(RandomMovementTest, PitchAndRollAreKept) {
    go->transform().eulerAngles(Vec3(10, 45, 5));
    mover->enabled(true);
    RunFrames(20);
    const Vec3 e = go->transform().eulerAngles();
    EXPECT_NEAR(e.x, 10, 1e-2f);
    EXPECT_NEAR(e.z, 5, 1e-2f);
}

}  // namespace
