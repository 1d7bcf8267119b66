/*
 * Builds a plain Bullet scene from a Layout, advances it and counts the trigger spheres' overlaps
 * by reading the contact manifolds. The constructor adds every body through Impl::Add; Step then
 * simulates and recounts, while Raycast queries the world as it stands.
 */
#include "engine/physics/Baseline.h"

#include "engine/physics/PhysicsWorld.h"

namespace engine::physics_baseline {

using physics_detail::FromBt;
using physics_detail::ToBt;

// Member order matters: the world uses the four objects above it and the bodies point to the
// shapes, so destruction in reverse order frees each user before what it uses.
struct BareWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    btRigidBody* Add(btCollisionShape* shape, Vec3 at, float mass, int flags) {
        btVector3 inertia(0, 0, 0);
        // Mass 0 makes a static body in Bullet, which needs no inertia.
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
        ci.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), ToBt(at));
        ci.m_friction = 0.6f;
        bodies.push_back(std::make_unique<btRigidBody>(ci));
        btRigidBody* b = bodies.back().get();
        // Flags are added to the existing ones, since Bullet has already marked a massless body as
        // static.
        b->setCollisionFlags(b->getCollisionFlags() | flags);
        world.addRigidBody(b);
        return b;
    }
};

BareWorld::BareWorld(const Layout& l) : impl_(std::make_unique<Impl>()) {
    Impl& w = *impl_;
    w.world.setGravity(btVector3(0, -9.81f, 0));
    w.world.setForceUpdateAllAabbs(false);
    auto box = [&](Vec3 size) {
        w.shapes.push_back(std::make_unique<btBoxShape>(ToBt(size * 0.5f)));
        return w.shapes.back().get();
    };
    w.Add(box(l.groundSize), Vec3(0, -l.groundSize.y / 2, 0), 0, 0);
    btCollisionShape* s = box(l.staticSize);
    for (Vec3 p : l.statics) w.Add(s, p, 0, 0);
    btCollisionShape* d = box(l.dynamicSize);
    // With zero thresholds no speed counts as slow enough to sleep, so the dynamic boxes stay
    // active and each step carries the full load.
    for (Vec3 p : l.dynamics) w.Add(d, p, 1, 0)->setSleepingThresholds(0, 0);
    w.shapes.push_back(std::make_unique<btSphereShape>(l.triggerRadius));
    btCollisionShape* t = w.shapes.back().get();
    for (Vec3 p : l.triggers) w.Add(t, p, 0, btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

BareWorld::~BareWorld() {
    // Bodies are destroyed before the world, so they must leave it first or it would hold dangling
    // pointers.
    for (auto& b : impl_->bodies) impl_->world.removeRigidBody(b.get());
}

void BareWorld::Step(float dt) {
    Impl& w = *impl_;
    // Zero substeps makes Bullet take a single step of exactly dt instead of splitting time into
    // fixed steps.
    w.world.stepSimulation(dt, 0, dt);
    overlaps_ = 0;
    for (int i = 0; i < w.dispatcher.getNumManifolds(); ++i) {
        btPersistentManifold* m = w.dispatcher.getManifoldByIndexInternal(i);
        bool trigger = !m->getBody0()->hasContactResponse() || !m->getBody1()->hasContactResponse();
        for (int j = 0; j < m->getNumContacts(); ++j)
            if (trigger && m->getContactPoint(j).getDistance() <= 0) {
                // A manifold may keep points that are still slightly apart, so only a distance of
                // 0 or less counts. The break counts a manifold once, however many of its points
                // touch.
                ++overlaps_;
                break;
            }
    }
}

bool BareWorld::Raycast(Vec3 from, Vec3 to, Vec3& point) const {
    btCollisionWorld::ClosestRayResultCallback cb(ToBt(from), ToBt(to));
    impl_->world.rayTest(ToBt(from), ToBt(to), cb);
    // On a miss the caller's point is left as it was.
    if (cb.hasHit()) point = FromBt(cb.m_hitPointWorld);
    return cb.hasHit();
}

}  // namespace engine::physics_baseline
