// The character mover: standing, walking into walls, stepping up edges, and how it meets
// bodies and triggers.
#include "tests/unit/physics/PhysicsScene.h"

#include <gmock/gmock.h>

using namespace engine;
using namespace physics_test;

namespace {

class Mover : public PhysicsTest {
protected:
    // Moves every frame by the per-frame displacement, with a little gravity as a game would.
    void Walk(CharacterController* cc, Vec3 perFrame, int frames) {
        for (int i = 0; i < frames; ++i) {
            cc->Move(perFrame + Vec3(0, -0.1f, 0));
            Step();
        }
    }
};

TEST_F(Mover, StandsOnTheGroundAndFallsWithoutIt) {
    Ground();
    CharacterController* cc = Walker(Vec3(0, 0.5f, 0));
    EXPECT_FALSE(cc->isGrounded());
    Walk(cc, Vec3(0), 10);
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_EQ(cc->collisionFlags(), CollisionFlags::Below);
    EXPECT_NEAR(cc->transform().position().y, 0, 0.02f);
    Walk(cc, Vec3(0), 10);  // stays put, no sinking
    EXPECT_NEAR(cc->transform().position().y, 0, 0.02f);
    EXPECT_TRUE(cc->isGrounded());

    cc->transform().position(Vec3(100, 0, 0));  // off the edge of the ground
    Walk(cc, Vec3(0), 5);
    EXPECT_FALSE(cc->isGrounded());
    EXPECT_NEAR(cc->transform().position().y, -0.5f, 1e-4f);
}

TEST_F(Mover, SlidesAlongAWallItWalksIntoAtAnAngle) {
    Ground();
    Box("wall", Vec3(0, 1, 3), Vec3(20, 2, 1));  // its face at z = 2.5
    CharacterController* cc = Walker();
    Walk(cc, Vec3(0.1f, 0, 0.1f), 60);  // 45 degrees into the wall
    Vec3 p = cc->transform().position();
    EXPECT_NEAR(p.z, 2.0f, 0.03f);  // touching, radius 0.5 from the face
    EXPECT_NEAR(p.x, 6.0f, 0.3f);   // kept most of its way along the wall
    EXPECT_NEAR(p.y, 0.0f, 0.02f);
    EXPECT_TRUE(cc->collisionFlags() & CollisionFlags::Sides);
    EXPECT_TRUE(cc->isGrounded());
    // Straight at it: stays at the wall.
    Walk(cc, Vec3(0, 0, 0.2f), 10);
    EXPECT_NEAR(cc->transform().position().z, 2.0f, 0.03f);
    EXPECT_NEAR(cc->transform().position().x, p.x, 0.01f);
}

TEST_F(Mover, StepsOntoLowEdgesButNotHighOnes) {
    struct Edge {
        float height;
        bool climbs;
    };
    for (Edge e : {Edge{0.2f, true}, Edge{0.29f, true}, Edge{0.4f, false}, Edge{1.0f, false}}) {
        SCOPED_TRACE(e.height);
        World::Reset();
        Ground();
        Box("kerb", Vec3(0, e.height / 2, 5), Vec3(10, e.height, 4));  // from z = 3 to 7
        CharacterController* cc = Walker();
        cc->stepOffset = 0.3f;
        Walk(cc, Vec3(0, 0, 0.1f), 50);
        Vec3 p = cc->transform().position();
        if (e.climbs) {
            EXPECT_NEAR(p.z, 5.0f, 0.05f);
            EXPECT_NEAR(p.y, e.height, 0.02f);
        } else {
            EXPECT_NEAR(p.z, 2.5f, 0.05f);
            EXPECT_NEAR(p.y, 0.0f, 0.02f);
        }
        EXPECT_TRUE(cc->isGrounded());
    }
}

TEST_F(Mover, WalksUpAGentleRampAndNotAWallOfOne) {
    for (float degrees : {20.0f, 70.0f}) {
        SCOPED_TRACE(degrees);
        World::Reset();
        Ground();
        GameObject* ramp = Box("ramp", Vec3(0, 0, 10), Vec3(4, 0.2f, 20));  // meets the ground near z = 10
        ramp->transform().eulerAngles(Vec3(-degrees, 0, 0));
        if (ramp->transform().forward().y < 0) ramp->transform().eulerAngles(Vec3(degrees, 0, 0));  // rising along +z
        CharacterController* cc = Walker(Vec3(0, 0, 8));
        Walk(cc, Vec3(0, 0, 0.05f), 120);
        float y = cc->transform().position().y;
        if (degrees < 45)
            EXPECT_GT(y, 1.0f);
        else
            EXPECT_LT(y, 0.35f);
    }
}

TEST_F(Mover, ActsAsAKinematicBodyForTriggersButIgnoresThemWhenMoving) {
    Ground();
    Record(Box("zone", Vec3(0, 1, 3), Vec3(2), true));
    CharacterController* cc = Walker();
    Record(&cc->gameObject());
    Walk(cc, Vec3(0, 0, 0.5f), 12);  // through the zone and out
    EXPECT_GT(cc->transform().position().z, 5.5f);
    std::string all = Take();
    EXPECT_THAT(all, ::testing::StartsWith("zone.Enter(walker) walker.Enter(zone) zone.Stay(walker)"));
    EXPECT_THAT(all, ::testing::EndsWith("zone.Exit(walker) walker.Exit(zone)"));
}

TEST_F(Mover, IsStoppedByDynamicBodies) {
    Ground();
    GameObject* crate = Box("crate", Vec3(0, 0.5f, 3), Vec3(1));
    Body(crate, false)->mass = 50;
    Step(5);
    CharacterController* cc = Walker();
    Walk(cc, Vec3(0, 0, 0.1f), 40);
    float gap = crate->transform().position().z - 0.5f - cc->transform().position().z;
    EXPECT_NEAR(gap, 0.5f, 0.05f);
    EXPECT_LT(crate->transform().position().z, 3.5f);
}

TEST_F(Mover, SkipsItsOwnBodysColliders) {
    // The player's set-up: a kinematic body and a trigger sphere on the mover's own object.
    Ground();
    CharacterController* cc = Walker();
    Body(&cc->gameObject(), true);
    auto* own = cc->gameObject().AddComponent<SphereCollider>();
    own->radius = 1;
    own->center = Vec3(0, 1, 0);
    Walk(cc, Vec3(0, 0, 0.1f), 20);
    EXPECT_NEAR(cc->transform().position().z, 2.0f, 1e-3f);
    EXPECT_NEAR(cc->velocity().z, 0.1f / 0.02f, 1e-2f);
}

TEST_F(Mover, ADisabledMoverDoesNotMove) {
    CharacterController* cc = Walker();
    cc->enabled(false);
    cc->Move(Vec3(1, 0, 0));
    EXPECT_EQ(cc->transform().position(), Vec3(0));
    EXPECT_EQ(log_.Count("not active"), 1);
}

}  // namespace
