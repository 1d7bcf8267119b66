// Ray casts and overlap queries: what is hit first, what is skipped, and what a hit reports.
#include "tests/unit/physics/PhysicsScene.h"

#include <gmock/gmock.h>

using namespace engine;
using namespace physics_test;

namespace {

// Every test starts with the same row. Along the x axis the near sides lie at x = 4 (box), 9
// (ball), 14 (capsule) and 19.5 (wall), and the expected distances below are measured from these.
// No step runs in SetUp, so the tests count on new colliders being visible to queries at once.
class Rays : public PhysicsTest {
protected:
    // A row of shapes along +x from the origin: a box, a sphere, a capsule, then a wall.
    void SetUp() override {
        PhysicsTest::SetUp();
        Box("box", Vec3(5, 0, 0), Vec3(2));
        Sphere("ball", Vec3(10, 0, 0), 1);
        GameObject* cap = GameObject::Create("capsule");
        cap->transform().position(Vec3(15, 0, 0));
        auto* c = cap->AddComponent<CapsuleCollider>();
        c->direction = 2;  // lying along z: the ray meets its side
        c->radius = 1;
        // The height includes the round ends, so the capsule reaches from z = -3 to 3: a ray from
        // z = 10 meets its tip after 7.
        c->height = 6;
        Box("wall", Vec3(20, 0, 0), Vec3(1, 10, 10));
    }
    // Gives a hit without a collider the same "-" that the case table uses for a miss.
    static std::string NameOf(const RaycastHit& h) { return h.collider ? h.gameObject->name() : "-"; }
};

// In a row whose hit is "-", distance and normal are not read.
struct RayCase {
    const char* name;
    Vec3 origin, direction;
    float maxDistance;
    int mask;
    const char* hit;  // "-" for none
    float distance;
    Vec3 normal;
};

TEST_F(Rays, FirstHitByOriginLengthAndMask) {
    // With ball and box on layers of their own, a mask can drop either one and let the ray through
    // to what stands behind.
    World::Find("ball")->layer(LayerMask::kIgnoreRaycast);
    World::Find("box")->layer(12);
    // noProps starts from the default raycast mask, so it leaves out the ball as well as layer 12:
    // from the origin the first hit is the capsule at 14.
    const int all = Physics::kAllLayers, noProps = LayerMask::kDefaultRaycastLayers & ~(1 << 12);
    const RayCase cases[] = {
        {"nearest first", Vec3(0), Vec3(1, 0, 0), Physics::kInfinity, all, "box", 4, Vec3(-1, 0, 0)},
        {"direction need not be unit", Vec3(0), Vec3(7, 0, 0), Physics::kInfinity, all, "box", 4, Vec3(-1, 0, 0)},
        {"too short", Vec3(0), Vec3(1, 0, 0), 3.9f, all, "-", 0, Vec3(0)},
        {"just long enough", Vec3(0), Vec3(1, 0, 0), 4.0f, all, "box", 4, Vec3(-1, 0, 0)},
        {"default mask skips Ignore Raycast", Vec3(7, 0, 0), Vec3(1, 0, 0), Physics::kInfinity,
         LayerMask::kDefaultRaycastLayers, "capsule", 7, Vec3(-1, 0, 0)},
        {"every layer sees it", Vec3(7, 0, 0), Vec3(1, 0, 0), Physics::kInfinity, all, "ball", 2, Vec3(-1, 0, 0)},
        {"mask leaves out the box's layer", Vec3(0), Vec3(1, 0, 0), Physics::kInfinity, noProps, "capsule", 14,
         Vec3(-1, 0, 0)},
        {"origin inside the box skips it", Vec3(5, 0, 0), Vec3(1, 0, 0), Physics::kInfinity, all, "ball", 4,
         Vec3(-1, 0, 0)},
        {"origin inside the capsule skips it", Vec3(15, 0, 2), Vec3(1, 0, 0), Physics::kInfinity, all, "wall", 4.5f,
         Vec3(-1, 0, 0)},
        {"leaving through a face", Vec3(6, 0, 0), Vec3(1, 0, 0), Physics::kInfinity, all, "ball", 3, Vec3(-1, 0, 0)},
        {"entering through a face hits at 0", Vec3(4, 0, 0), Vec3(1, 0, 0), Physics::kInfinity, all, "box", 0,
         Vec3(-1, 0, 0)},
        {"from above the box", Vec3(5, 10, 0), Vec3(0, -1, 0), Physics::kInfinity, all, "box", 9, Vec3(0, 1, 0)},
        {"capsule's rounded end", Vec3(15, 0, 10), Vec3(0, 0, -1), Physics::kInfinity, all, "capsule", 7,
         Vec3(0, 0, 1)},
        {"pointing away", Vec3(0), Vec3(-1, 0, 0), Physics::kInfinity, all, "-", 0, Vec3(0)},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        bool any = Physics::Raycast(c.origin, c.direction, hit, c.maxDistance, c.mask);
        if (std::string(c.hit) == "-") {
            EXPECT_FALSE(any) << NameOf(hit);
            continue;
        }
        // An assert, not an expect: the checks below read a hit that a miss would not have filled
        // in.
        ASSERT_TRUE(any);
        EXPECT_EQ(NameOf(hit), c.hit);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_NEAR(glm::length(hit.normal - c.normal), 0, 1e-4f);
        // The direction is normalized because distance is in world units: for (7, 0, 0) and
        // distance 4 the point is x = 4, not 28.
        EXPECT_NEAR(glm::length(hit.point - (c.origin + glm::normalize(c.direction) * c.distance)), 0, 1e-4f);
    }
}

TEST_F(Rays, AFootOnTheGroundStillFindsTheGround) {
    Ground();
    // The middle height starts a hair below the ground's top face and must still hit it, at a
    // distance of about 0, hence the clamp in the expected value. The column at x = z = -15 is
    // clear of the row and inside the 40-unit ground.
    for (float y : {0.0f, -0.00005f, 0.3f}) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(Vec3(-15, y, -15), Vec3(0, -1, 0), hit)) << y;
        EXPECT_EQ(hit.gameObject->name(), "ground");
        EXPECT_NEAR(hit.distance, std::max(y, 0.0f), 1e-4f);
    }
}

TEST_F(Rays, TriggersAreHitAndReportTheirBody) {
    // The zone's near side is at 2 - 0.5 = 1.5, ahead of the box at 4, so a query that skipped
    // triggers would report the box instead.
    GameObject* zone = Sphere("zone", Vec3(2, 0, 0), 0.5f, true);
    Rigidbody* rb = Body(zone, true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(0), Vec3(1, 0, 0), hit));
    EXPECT_EQ(hit.collider, zone->GetComponent<SphereCollider>());
    EXPECT_EQ(hit.rigidbody, rb);
    EXPECT_EQ(hit.transform, &zone->transform());
    EXPECT_NEAR(hit.distance, 1.5f, 1e-4f);
}

TEST_F(Rays, DynamicBodiesAreHitWhereTheyAreNow) {
    // A body made of a parent box and a child sphere; the child reports the parent's body.
    GameObject* crate = Box("crate", Vec3(0, 0, 5), Vec3(1));
    Rigidbody* rb = Body(crate, false, false);
    GameObject* knob = Sphere("knob", Vec3(0, 0, 7), 0.5f);
    knob->transform().SetParent(&crate->transform());
    rb->velocity(Vec3(0, 0, 10));
    // Ten steps of 0.02 s at speed 10 carry the crate's centre to z = 7 and the knob's to z = 9,
    // so the knob's far side is at 9.5.
    Step(10);  // 2 units on
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(0, 0, 12), Vec3(0, 0, -1), hit));
    EXPECT_EQ(hit.gameObject, knob);
    EXPECT_EQ(hit.rigidbody, rb);
    // gameObject names the object holding the collider that was hit, while transform is that of
    // the body's object.
    EXPECT_EQ(hit.transform, &crate->transform());
    EXPECT_NEAR(hit.distance, 12 - 9.5f, 1e-3f);
    // The knob now starts at z = 8.5, so this ray meets only the crate, whose top is at y = 0.5.
    ASSERT_TRUE(Physics::Raycast(Vec3(0, 3, 7), Vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.gameObject, crate);
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
}

TEST_F(Rays, RaycastAllListsEveryColliderNearestFirst) {
    auto hits = Physics::RaycastAll(Vec3(0), Vec3(1, 0, 0));
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(NameOf(h));
    EXPECT_THAT(names, ::testing::ElementsAre("box", "ball", "capsule", "wall"));
    // A limit of 12 takes in the near sides at 4 and 9 but not the capsule at 14.
    EXPECT_THAT(Physics::RaycastAll(Vec3(0), Vec3(1, 0, 0), 12), ::testing::SizeIs(2));
    EXPECT_THAT(Physics::RaycastAll(Vec3(5, 0, 0), Vec3(1, 0, 0)), ::testing::SizeIs(3));  // not the box it is in
}

TEST_F(Rays, MeshGroundIsHitFromAboveOnly) {
    GameObject* g = GameObject::Create("terrain");
    auto* m = g->AddComponent<MeshCollider>();
    m->vertices = {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}};
    // The winding decides which side can be hit: swapping two indices of a triangle would turn it
    // to face down.
    m->triangles = {0, 2, 1, 0, 3, 2};  // facing up
    g->transform().position(Vec3(0, -2, 0));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(30, 5, 30), Vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.gameObject, g);
    EXPECT_NEAR(hit.distance, 7, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
    // The surface is 3 above the origin, well within the limit of 20, so the miss comes from the
    // side it is met on and not from the length.
    EXPECT_FALSE(Physics::Raycast(Vec3(30, -5, 30), Vec3(0, 1, 0), 20));
}

TEST_F(Rays, MovedStaticCollidersAreFoundWhereTheyWentAfterAStep) {
    GameObject* box = World::Find("box");
    box->transform().position(Vec3(5, 0, 30));
    // The move of a collider without a body is only expected to show in queries after this step.
    Step();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(0), Vec3(1, 0, 0), hit));
    EXPECT_EQ(NameOf(hit), "ball");
    ASSERT_TRUE(Physics::Raycast(Vec3(5, 0, 0), Vec3(0, 0, 1), hit));
    EXPECT_EQ(NameOf(hit), "box");
    // The box's near face is now at z = 30 - 1 = 29.
    EXPECT_NEAR(hit.distance, 29, 1e-4f);
}

TEST_F(Rays, BadRaysHitNothingAndSayWhy) {
    EXPECT_FALSE(Physics::Raycast(Vec3(std::nanf(""), 0, 0), Vec3(1, 0, 0)));
    // Counted straight after the first call, which ties the message to the NaN origin. The zero
    // direction and the negative length are only checked for a miss.
    EXPECT_EQ(log_.Count("not finite"), 1);
    EXPECT_FALSE(Physics::Raycast(Vec3(0), Vec3(0)));
    EXPECT_FALSE(Physics::Raycast(Vec3(0), Vec3(1, 0, 0), -1));
}

TEST_F(Rays, OverlapSphereAndSphereCast) {
    std::vector<std::string> names;
    // The sphere spans x = 5.9 to 9.1, just reaching the box's far face at 6 and the ball's near
    // side at 9. ElementsAre also fixes the order of the results.
    for (Collider* c : Physics::OverlapSphere(Vec3(7.5f, 0, 0), 1.6f)) names.push_back(c->name());
    EXPECT_THAT(names, ::testing::ElementsAre("box", "ball"));
    EXPECT_TRUE(Physics::OverlapSphere(Vec3(7.5f, 5, 0), 1).empty());
    EXPECT_FALSE(Physics::CheckSphere(Vec3(-5, 0, 0), 1));

    RaycastHit hit;
    ASSERT_TRUE(Physics::SphereCast(Vec3(0), 0.5f, Vec3(1, 0, 0), hit));
    EXPECT_EQ(NameOf(hit), "box");
    // The distance is how far the sphere's centre travels: it touches the face at x = 4 when its
    // centre is at 3.5.
    EXPECT_NEAR(hit.distance, 3.5f, 0.02f);
    // Starting inside the box: the box is not hit, the ball is.
    ASSERT_TRUE(Physics::SphereCast(Vec3(5, 0, 0), 0.5f, Vec3(1, 0, 0), hit));
    EXPECT_EQ(NameOf(hit), "ball");
    // The two spheres touch when their centres are 0.5 + 1 apart, at x = 8.5, which is 3.5 from
    // the start.
    EXPECT_NEAR(hit.distance, 3.5f, 0.02f);
}

}  // namespace
