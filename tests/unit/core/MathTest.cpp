// The game's conventions for axes, Euler angles and interpolation.
#include "engine/core/Math.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Checks the vector, rotation, scalar and colour helpers against values worked out by hand, so a
// flipped sign, a swapped order or a lost clamp fails on a plain number. Vectors go through one
// helper that compares component by component, within 1e-4 unless the caller passes a wider
// tolerance. Where whole rotations are compared, the angle between them in degrees is used,
// because q and -q have different components but turn everything alike. The tests share no state
// and can run in any order.
void ExpectVec(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Math, AxesOfEulerRotations) {
    struct Case {
        Vec3 euler, forward, right, up;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  // positive yaw turns forward towards right
        {{0, -90, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{90, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  // positive pitch looks down
        {{0, 0, 90}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},  // positive roll tips up to the left
        {{0, 180, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    for (auto& c : cases) {
        // The rows share the same assertion lines, so a failure needs the input angles printed to
        // show which row it came from.
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        Quat q = Quaternion::Euler(c.euler);
        ExpectVec(Forward(q), c.forward);
        ExpectVec(Right(q), c.right);
        ExpectVec(Up(q), c.up);
    }
}

TEST(Math, EulerOrderIsRollThenPitchThenYaw) {
    Quat q = Quaternion::Euler(30, 45, 60);
    // The rightmost factor acts first: roll about z, then pitch about x, then yaw about y. All
    // three angles are non-zero and different, so a swapped order gives another rotation.
    Quat expected = Quaternion::AngleAxis(45, Vector3::up) * Quaternion::AngleAxis(30, Vector3::right) *
                    Quaternion::AngleAxis(60, Vector3::forward);
    EXPECT_LT(Quaternion::Angle(q, expected), 1e-3f);
}

TEST(Math, EulerAnglesReadBackInZeroTo360) {
    struct Case {
        Vec3 in, out;
    } cases[] = {
        {{10, 20, 30}, {10, 20, 30}}, {{-10, -20, -30}, {350, 340, 330}},
        {{0, 370, 0}, {0, 10, 0}},    {{0, -90, 0}, {0, 270, 0}},
        {{0, 0, 0}, {0, 0, 0}},       {{80, 300, 200}, {80, 300, 200}},
    };
    for (auto& c : cases) {
        // The pitches stay short of 90, where yaw and roll turn about the same axis and many angle
        // triples describe one rotation.
        Vec3 e = Quaternion::EulerAngles(Quaternion::Euler(c.in));
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            // The upper bound is strict, so a zero angle must not read back as 360.
            EXPECT_LT(e[i], 360.0f);
        }
        EXPECT_LT(Quaternion::Angle(Quaternion::Euler(e), Quaternion::Euler(c.in)), 1e-2f);
        ExpectVec(e, c.out, 2e-2f);
    }
}

TEST(Math, LookRotationFacesTheDirectionWithUpKept) {
    Quat q = Quaternion::LookRotation({1, 0, 1});
    ExpectVec(Forward(q), glm::normalize(Vec3(1, 0, 1)));
    ExpectVec(Up(q), {0, 1, 0});
    EXPECT_NEAR(Quaternion::EulerAngles(q).y, 45, 1e-3);
    // Straight up still gives a valid rotation facing up.
    ExpectVec(Forward(Quaternion::LookRotation({0, 1, 0})), {0, 1, 0});
    // A zero direction leaves the identity.
    EXPECT_EQ(Quaternion::Angle(Quaternion::LookRotation({0, 0, 0}), Quaternion::identity), 0.0f);
}

TEST(Math, InterpolationAndStepping) {
    Quat a = Quaternion::Euler(0, 0, 0), b = Quaternion::Euler(0, 90, 0);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, 0.5f)), 45, 1e-3);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, 2.0f)), 90, 1e-3);  // clamped
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::RotateTowards(a, b, 30)), 30, 1e-3);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::RotateTowards(a, b, 120)), 90, 1e-3);
    // Yaws 10 and 350 are 340 apart as numbers but 20 apart the short way round.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 350, 0)), 20, 1e-3);
    ExpectVec(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0});
    ExpectVec(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3), {1, 0, 0});
    ExpectVec(Vector3::Lerp({0, 0, 0}, {10, 0, 0}, 0.25f), {2.5f, 0, 0});
    ExpectVec(Vector3::Lerp({0, 0, 0}, {10, 0, 0}, -1), {0, 0, 0});
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(5, 0, 2), 3);
    // The result is signed, from the first angle to the second: 350 to 10 passes through 360 and
    // is +20, not -340.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
}

TEST(Math, PositionsAreEqualWhenCloserThanAHundredThousandth) {
    EXPECT_TRUE(Vector3::Equal({1, 2, 3}, {1, 2, 3.000009f}));
    EXPECT_FALSE(Vector3::Equal({1, 2, 3}, {1, 2, 3.00002f}));
}

TEST(Math, NamedColours) {
    EXPECT_EQ(Color::yellow, Color(1, 0.92f, 0.016f, 1));
    EXPECT_EQ(Color::clear.a, 0.0f);
    EXPECT_EQ(Color::Lerp(Color::black, Color::white, 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
}

}  // namespace
