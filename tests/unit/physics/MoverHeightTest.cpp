// The character mover's height: walking flat ground leaves a standing capsule where it stands,
// and the step-up and the wall slide still land it exactly.
#include "tests/unit/physics/PhysicsScene.h"

#include <cmath>

using namespace engine;
using namespace physics_test;

namespace {

class MoverHeight : public PhysicsTest {};

TEST_F(MoverHeight, WalkingFlatGroundKeepsTheCapsuleOnIt) {
    struct Case {
        const char* name;
        Vec3 perFrame;      // the walking move
        float gravity;      // a separate move down after it, as the brumblet's locomotion makes
        float startHeight;  // where the feet start: on the ground, or dropped onto it
    };
    const Case cases[] = {
        {"level moves only", {0.1f, 0, 0}, 0, 0},
        {"level and a fall move", {0, 0, 0.1f}, 0.01f, 0},
        {"diagonal with gravity in the move", {0.07f, -0.1f, 0.07f}, 0, 0},
        {"slow steps", {0.004f, 0, -0.003f}, 0.01f, 0},
        {"dropped first", {-0.1f, 0, 0.05f}, 0.1f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        Ground(400);
        CharacterController* cc = Walker(Vec3(0, c.startHeight, 0));
        for (int i = 0; i < 40 && c.startHeight > 0; ++i) {
            cc->Move(Vec3(0, -c.gravity, 0));
            Step();
        }
        ASSERT_NEAR(cc->transform().position().y, 0, 1e-3f) << "lands on the ground, not a gap above it";
        float lowest = 1, highest = -1;
        int airborne = 0;
        for (int i = 0; i < 300; ++i) {
            cc->Move(c.perFrame);
            airborne += !cc->isGrounded();
            if (c.gravity > 0) cc->Move(Vec3(0, -c.gravity, 0));
            Step();
            float y = cc->transform().position().y;
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        }
        EXPECT_NEAR(lowest, 0, 1e-3f);
        EXPECT_NEAR(highest, 0, 1e-3f);
        EXPECT_EQ(airborne, 0) << "every walking move ends on the ground";
        Vec3 walked = cc->transform().position() - Vec3(0, cc->transform().position().y, 0);
        Vec3 want = 300.0f * Vec3(c.perFrame.x, 0, c.perFrame.z);
        EXPECT_NEAR(glm::length(walked - want), 0, 1e-2f) << "the whole way, nothing lost to the ground";
    }
}

TEST_F(MoverHeight, StepsUpToExactlyTheStepOffsetAndRestsOnTheStep) {
    struct Edge {
        float height;
        bool climbs;
    };
    for (Edge e : {Edge{0.3f, true}, Edge{0.15f, true}, Edge{0.32f, false}}) {
        SCOPED_TRACE(e.height);
        World::Reset();
        Ground();
        Box("step", Vec3(0, e.height / 2, 5), Vec3(10, e.height, 4));  // from z = 3 to 7
        CharacterController* cc = Walker();
        cc->stepOffset = 0.3f;
        for (int i = 0; i < 50; ++i) {
            cc->Move(Vec3(0, -0.05f, 0.1f));
            Step();
        }
        Vec3 p = cc->transform().position();
        if (e.climbs) {
            EXPECT_NEAR(p.z, 5.0f, 0.01f);
            EXPECT_NEAR(p.y, e.height, 1e-3f) << "resting on the step";
        } else {
            // The round bottom meets the step's top edge a little past where its side would.
            EXPECT_GT(p.z, 2.5f);
            EXPECT_LT(p.z, 2.56f);
            EXPECT_NEAR(p.y, 0, 1e-3f);
        }
        EXPECT_TRUE(cc->isGrounded());
    }
}

TEST_F(MoverHeight, SlidesAlongAWallAtGroundHeight) {
    Ground();
    Box("wall", Vec3(0, 1, 3), Vec3(30, 2, 1));  // its face at z = 2.5
    CharacterController* cc = Walker();
    float highest = -1, lowest = 1;
    for (int i = 0; i < 80; ++i) {
        cc->Move(Vec3(0.1f, -0.05f, 0.1f));  // 45 degrees into the wall
        Step();
        highest = std::max(highest, cc->transform().position().y);
        lowest = std::min(lowest, cc->transform().position().y);
    }
    Vec3 p = cc->transform().position();
    // Meeting it at a slant it keeps part of the contact gap off the wall.
    EXPECT_NEAR(p.z, 2.0f, 5e-3f) << "at the wall";
    EXPECT_GT(p.x, 7.0f) << "kept going along it";
    EXPECT_NEAR(highest, 0, 1e-3f);
    EXPECT_NEAR(lowest, 0, 1e-3f);
    EXPECT_TRUE(cc->collisionFlags() & CollisionFlags::Sides);
    EXPECT_TRUE(cc->isGrounded());
}

}  // namespace
