// Solid contacts: a dynamic box landing on the ground, what the messages carry, and the layer
// collision matrix.
#include "tests/unit/physics/PhysicsScene.h"

#include <gmock/gmock.h>

using namespace engine;
using namespace physics_test;
using ::testing::Each;
using ::testing::ElementsAre;

namespace {

class Contacts : public PhysicsTest {};

// Frames until the first message arrives, with the messages of that frame.
int FramesUntilMessage(PhysicsTest& t, int limit, std::string& first) {
    for (int i = 1; i <= limit; ++i) {
        World::Frame(0.02);
        first = Take();
        if (!first.empty()) return i;
    }
    (void)t;
    return -1;
}

TEST_F(Contacts, ABoxLandingOnTheGroundHitsOnceThenTouchesEveryStepThenParts) {
    Record(Ground());
    GameObject* box = Box("box", Vec3(0, 2, 0), Vec3(1));
    Body(box, false);
    Record(box);
    std::string first;
    int landed = FramesUntilMessage(*this, 100, first);
    // From 1.5 above the ground: about sqrt(2 * 1.5 / 9.81) = 0.55 s.
    EXPECT_NEAR(landed * 0.02, 0.55, 0.06);
    EXPECT_EQ(first, "ground.Hit(box) box.Hit(ground)");
    Step(50);
    std::vector<std::string> later;
    for (auto& m : Messages()) later.push_back(m.substr(m.find('.') + 1, 5));
    Take();
    EXPECT_EQ(later.size(), 100u);  // two sides, every step
    EXPECT_THAT(later, Each(std::string("Touch")));
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(box->transform().eulerAngles().x, 0.0f, 1.0f);

    // What the box was told: the other party is the ground, pushing up.
    const Collision& c = box->GetComponent<Recorder>()->collisions.front();
    EXPECT_EQ(c.collider, World::Find("ground")->GetComponent<BoxCollider>());
    EXPECT_EQ(c.rigidbody, nullptr);
    ASSERT_GT(c.contactCount(), 0);
    EXPECT_NEAR(c.GetContact(0).normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(c.GetContact(0).point.y, 0.0f, 0.1f);
    EXPECT_GT(c.relativeVelocity.y, 4.0f);  // seen from the box, the ground came up at about 5.4 m/s
    const Collision& g = World::Find("ground")->GetComponent<Recorder>()->collisions.front();
    EXPECT_EQ(g.rigidbody, box->GetComponent<Rigidbody>());
    EXPECT_NEAR(g.GetContact(0).normal.y, -1.0f, 1e-3f);

    box->transform().position(Vec3(0, 10, 0));  // picked up
    Step();
    EXPECT_EQ(Take(), "ground.Part(box) box.Part(ground)");
}

TEST_F(Contacts, KinematicAndStaticSolidsOverlapSilently) {
    Record(Ground());
    GameObject* k = Box("kinematic", Vec3(0, 0, 0), Vec3(1));
    Body(k, true);
    Record(k);
    Step(5);
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(k->transform().position(), Vec3(0));
}

TEST_F(Contacts, IgnoredLayersPassThroughEachOther) {
    GameObject* ground = Ground();
    ground->layer(8);
    GameObject* box = Box("box", Vec3(0, 1, 0), Vec3(1));
    box->layer(9);
    Body(box, false);
    Record(box);
    Physics::IgnoreLayerCollision(8, 9);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
    Step(40);
    EXPECT_EQ(Take(), "");
    EXPECT_LT(box->transform().position().y, -1.0f);
    // Turned back on, the same pair collides again.
    Physics::IgnoreLayerCollision(8, 9, false);
    box->transform().position(Vec3(0, 1, 0));
    box->GetComponent<Rigidbody>()->velocity(Vec3(0));
    Step(40);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.03f);
}

TEST_F(Contacts, TheMatrixComesFromTheSceneSettings) {
    LayerMask::SetName(8, "Ground");
    LayerMask::SetName(9, "Player");
    auto path = WriteFile("s.json", R"({
      "settings": {"physics": {"gravity": [0, -20, 0], "ignoreLayerCollisions": [["Ground", "Player"], [40, 1]]}},
      "objects": [
        {"name": "ground", "layer": 8, "position": [0, -0.5, 0],
         "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
        {"name": "ball", "layer": 9, "position": [0, 1, 0],
         "components": [{"type": "SphereCollider", "radius": 0.5}, {"type": "Rigidbody"}]}
      ]})");
    ASSERT_TRUE(World::LoadSceneNow(path.string()));
    EXPECT_EQ(log_.Count("ignoreLayerCollisions/1"), 1);
    EXPECT_EQ(Physics::gravity(), Vec3(0, -20, 0));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 9));
    Step(25);
    EXPECT_LT(World::Find("ball")->transform().position().y, -1.0f);
}

TEST_F(Contacts, DynamicBodiesFollowForcesAndFlags) {
    GameObject* go = Sphere("ball", Vec3(0, 10, 0), 0.5f);
    Rigidbody* rb = Body(go, false);
    rb->AddForce(Vec3(0, 0, 5), ForceMode::VelocityChange);  // before it is simulated
    Step(50);                                                // one second
    Vec3 p = go->transform().position();
    EXPECT_NEAR(p.z, 5.0f, 0.05f);
    EXPECT_NEAR(p.y, 10 - 0.5f * 9.81f, 0.2f);
    EXPECT_NEAR(rb->velocity().y, -9.81f, 0.05f);

    rb->useGravity = false;
    rb->velocity(Vec3(0));
    rb->mass = 2;
    for (int i = 0; i < 50; ++i) {
        rb->AddForce(Vec3(4, 0, 0));  // 2 m/s² on 2 kg
        Step();
    }
    EXPECT_NEAR(rb->velocity().x, 2.0f, 0.05f);
    rb->AddForce(Vec3(2, 0, 0), ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().x, 3.0f, 1e-4f);

    rb->isKinematic = true;  // now only its transform moves it
    Step();
    Vec3 held = Vec3(0, 3, 0);
    go->transform().position(held);
    Step(10);
    EXPECT_EQ(go->transform().position(), held);
    rb->isKinematic = false;
    rb->useGravity = true;
    Step(10);
    EXPECT_LT(go->transform().position().y, held.y - 0.1f);
}

TEST_F(Contacts, BadValuesAreRefusedWithOneLineAndTheBodyStaysSound) {
    GameObject* go = Box("crate", Vec3(0, 5, 0), Vec3(-1, 0, std::nanf("")));
    Rigidbody* rb = Body(go, false);
    rb->mass = -3;
    rb->velocity(Vec3(std::nanf(""), 0, 0));
    Step(5);
    EXPECT_EQ(log_.Count("not finite"), 2);  // the size and the velocity
    EXPECT_EQ(log_.Count("mass -3"), 1);
    Vec3 p = go->transform().position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_LT(p.y, 5.0f);
}

}  // namespace
