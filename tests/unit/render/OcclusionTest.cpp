// The coarse depth map of big boxes that leaves out instances wholly behind them: what it hides
// behind a wall, what it must leave alone (beside it, over it, in front of it, crossing the eye's
// plane), and which boxes it refuses to vouch for.
#include "engine/render/detail/Occlusion.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>

namespace {
using namespace engine;
using render::OcclusionMap;

// An eye 1.5 above the ground looking down -z at 1280x720, with the cameras' own left-handed
// matrices (the winding the GPU culls by depends on them).
Mat4 ViewProj() {
    const Mat4 proj = glm::perspectiveLH_NO(glm::radians(60.0f), 1280.0f / 720.0f, 0.3f, 1000.0f);
    return proj * glm::lookAtLH(Vec3(0, 1.5f, 0), Vec3(0, 1.5f, -1), Vec3(0, 1, 0));
}

Mat4 Placed(Vec3 at, Vec3 scale) { return glm::scale(glm::translate(Mat4(1.0f), at), scale); }

// A wall 20 wide and 4 high whose front face is 19.5 in front of the eye.
Mat4 Wall(Vec3 scale = {20, 4, 1}) { return Placed({0, 2, -20}, scale); }

const Vec3 kLo(-0.5f), kHi(0.5f);

struct Case {
    const char* what;
    Vec3 at, scale;
    bool hidden;
};

TEST(OcclusionMap, HidesOnlyWhatLiesWhollyBehindTheWall) {
    OcclusionMap map;
    map.Begin(ViewProj(), 1280, 720);
    ASSERT_TRUE(map.AddBox(Wall()));
    const Case cases[] = {
        {"far behind the wall", {0, 1.5f, -30}, {1, 1, 1}, true},
        {"just behind its back face", {0, 1.5f, -20.7f}, {0.4f, 0.4f, 0.4f}, true},
        {"a long one behind it, end to end", {0, 1, -40}, {30, 1, 2}, true},
        {"in front of the wall", {0, 1.5f, -10}, {1, 1, 1}, false},
        {"beside the wall", {25, 1.5f, -30}, {1, 1, 1}, false},
        {"its top over the wall", {0, 5, -30}, {1, 1, 1}, false},
        {"reaching past the wall's end", {13, 1.5f, -30}, {16, 1, 1}, false},
        {"half through the wall", {0, 1.5f, -19.5f}, {1, 1, 1}, false},
        {"behind the eye", {0, 1.5f, 10}, {1, 1, 1}, false},
        {"around the eye", {0, 1.5f, 0}, {1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(map.Hidden(Placed(c.at, c.scale), kLo, kHi), c.hidden);
    }
}

// Its bound is the local box it is given: a sphere's box is hidden as a box.
TEST(OcclusionMap, JudgesTheLocalBoxItIsGiven) {
    OcclusionMap map;
    map.Begin(ViewProj(), 1280, 720);
    ASSERT_TRUE(map.AddBox(Wall()));
    const Mat4 tall = Placed({0, 1, -30}, {1, 1, 1});
    EXPECT_TRUE(map.Hidden(tall, Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f)));
    // The same place with a local box reaching 5 up shows over the wall.
    EXPECT_FALSE(map.Hidden(tall, Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 5, 0.5f)));
}

TEST(OcclusionMap, HidesNothingUntilABoxCoversWholeBlocks) {
    OcclusionMap map;
    map.Begin(ViewProj(), 1280, 720);
    const Mat4 behind = Placed({0, 1.5f, -30}, {1, 1, 1});
    EXPECT_FALSE(map.Hidden(behind, kLo, kHi)) << "an empty map";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Refused {
        const char* what;
        Mat4 model;
    };
    const Refused refused[] = {
        {"small on screen", Placed({0, 1.5f, -25}, {0.5f, 0.5f, 0.5f})},
        {"crossing the near plane", Placed({0, 1.5f, 0}, {40, 40, 40})},
        {"behind the eye", Placed({0, 1.5f, 20}, {20, 4, 1})},
        {"beyond the far plane", Placed({0, 1.5f, -995}, {800, 400, 20})},
        {"not a number", Placed({nan, 1.5f, -20}, {20, 4, 1})},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(map.AddBox(r.model));
        EXPECT_FALSE(map.Hidden(behind, kLo, kHi));
    }
    EXPECT_FALSE(map.Hidden(Placed({nan, 0, -30}, {1, 1, 1}), kLo, kHi));
}

// A mirrored box shows its inner faces (the GPU culls by winding): something standing between
// its front and back faces shows in front of the far inner face and must not be hidden.
TEST(OcclusionMap, AMirroredWallDoesNotHideWhatStandsInsideIt) {
    OcclusionMap map;
    map.Begin(ViewProj(), 1280, 720);
    map.AddBox(Wall({-20, 4, 1}));
    EXPECT_FALSE(map.Hidden(Placed({0, 1.5f, -20}, {0.2f, 0.2f, 0.2f}), kLo, kHi));
    EXPECT_FALSE(map.Hidden(Placed({3, 3, -20.3f}, {0.2f, 0.2f, 0.2f}), kLo, kHi));
}

// Two walls side by side each cover their own blocks; the seam between them is covered by
// neither, so a post standing right behind the seam shows and one behind a wall does not.
TEST(OcclusionMap, WallsSideBySideHideWhatIsBehindEitherButNotTheGapBetween) {
    OcclusionMap map;
    map.Begin(ViewProj(), 1280, 720);
    ASSERT_TRUE(map.AddBox(Placed({-5.5f, 2, -20}, {10, 4, 1})));
    ASSERT_TRUE(map.AddBox(Placed({5.5f, 2, -20}, {10, 4, 1})));
    EXPECT_TRUE(map.Hidden(Placed({-6, 1.5f, -30}, {1, 1, 1}), kLo, kHi));
    EXPECT_TRUE(map.Hidden(Placed({6, 1.5f, -30}, {1, 1, 1}), kLo, kHi));
    EXPECT_FALSE(map.Hidden(Placed({0, 1.5f, -30}, {0.3f, 1, 0.3f}), kLo, kHi));
}

}  // namespace
