// Static colliders rest out of the step until something they depend on is written: every such
// write must still reach the simulation by the next step.
#include "tests/unit/physics/PhysicsScene.h"

#include <gmock/gmock.h>

using namespace engine;
using namespace physics_test;

namespace {

class StillColliders : public PhysicsTest {
protected:
    // What a ray along +x from (0, 0, z) hits first: its distance, or -1.
    static float HitAlong(float z) {
        RaycastHit h;
        return Physics::Raycast(Vec3(0, 0, z), Vec3(1, 0, 0), h) ? h.distance : -1;
    }
};

struct Change {
    const char* name;
    void (*apply)(GameObject& box);
    float distance;  // of the ray's hit after the change; -1 for none
};

TEST_F(StillColliders, EveryWriteReachesTheNextStep) {
    const Change changes[] = {
        {"moved", [](GameObject& b) { b.transform().position(b.transform().position() + Vec3(5, 0, 0)); }, 9},
        {"turned", [](GameObject& b) { b.transform().rotation(Quaternion::AngleAxis(45, Vector3::up)); },
         5 - std::sqrt(2.0f)},
        {"parent moved",
         [](GameObject& b) {
             Transform* p = b.transform().parent();
             p->position(p->position() + Vec3(5, 0, 0));
         },
         9},
        {"scaled", [](GameObject& b) { b.transform().localScale(Vec3(2)); }, 3},
        {"box grown", [](GameObject& b) { b.GetComponent<BoxCollider>()->size = Vec3(4); }, 3},
        {"box centre shifted", [](GameObject& b) { b.GetComponent<BoxCollider>()->center = Vec3(2, 0, 0); }, 6},
        {"layer ignored by rays", [](GameObject& b) { b.layer(LayerMask::kIgnoreRaycast); }, -1},
        {"disabled", [](GameObject& b) { b.GetComponent<BoxCollider>()->enabled(false); }, -1},
        {"disabled, moved, enabled",
         [](GameObject& b) {
             auto* c = b.GetComponent<BoxCollider>();
             c->enabled(false);
             b.transform().position(b.transform().position() + Vec3(5, 0, 0));
             c->enabled(true);
         },
         9},
    };
    // One lane of its own for each change: a box 2 across at x = 5, under a parent at x = 0.
    std::vector<GameObject*> boxes;
    for (size_t i = 0; i < std::size(changes); ++i) {
        float z = 10.0f * float(i);
        GameObject* parent = GameObject::Create("lane");
        parent->transform().position(Vec3(0, 0, z));
        GameObject* box = Box(changes[i].name, Vec3(5, 0, z), Vec3(2));
        box->transform().SetParent(&parent->transform(), true);
        boxes.push_back(box);
    }
    Step(5);  // long enough to rest
    for (size_t i = 0; i < std::size(changes); ++i)
        EXPECT_NEAR(HitAlong(10.0f * float(i)), 4, 1e-3f) << changes[i].name;
    // One at a time, a step each: a written field has every collider looked at again, which
    // would hide a missed move in the same step.
    for (size_t i = 0; i < std::size(changes); ++i) {
        changes[i].apply(*boxes[i]);
        Step(1);
        EXPECT_NEAR(HitAlong(10.0f * float(i)), changes[i].distance, 1e-3f) << changes[i].name;
        Step(3);  // and resting again before the next
    }
}

TEST_F(StillColliders, ReenabledColliderIsHitAgain) {
    GameObject* box = Box("box", Vec3(5, 0, 0), Vec3(2));
    Step(5);
    auto* c = box->GetComponent<BoxCollider>();
    c->enabled(false);
    Step(3);
    EXPECT_EQ(HitAlong(0), -1);
    c->enabled(true);
    Step(1);
    EXPECT_NEAR(HitAlong(0), 4, 1e-3f);
    // Resting again, it still hears of the next move.
    Step(3);
    box->transform().position(Vec3(7, 0, 0));
    Step(1);
    EXPECT_NEAR(HitAlong(0), 6, 1e-3f);
}

// A ball falling beside a resting platform lands on it once the platform is moved under it.
TEST_F(StillColliders, MovedPlatformCatchesAFallingBall) {
    GameObject* platform = Box("platform", Vec3(0, 0, 0), Vec3(4, 1, 4));
    GameObject* ball = Sphere("ball", Vec3(20, 3, 0), 0.5f);
    Body(ball, false);
    Step(5);
    platform->transform().position(Vec3(20, 0, 0));
    Step(150);
    EXPECT_NEAR(ball->transform().position().y, 1.0f, 0.05f);
}

}  // namespace
