// The character mover: an upright capsule moved by sweeps through the Bullet world, in three
// passes as walkers are usually done: lift by the step height, slide sideways along what it
// meets, then come down (landing on the ground or on the edge it stepped onto).
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsWorld.h"

#include <cmath>
#include <optional>

namespace engine {

using namespace physics_detail;

namespace {

// The gap kept between the swept shape and what it touches, so that sweeps start clear. The
// swept shape is the capsule shrunk by this much all round, so the capsule itself comes to rest
// touching the ground and the walls rather than this far off them.
constexpr float kContactOffset = 0.01f;
// How much further than asked the last pass comes down to land on ground just below. Coming
// down exactly the height it went up would meet the ground at the very end of the sweep, where
// rounding decides whether it counts as grounded.
constexpr float kGroundSnap = 2e-3f;

bool Blocks(const PhysicsWorld& w, const ColliderState& self, const btCollisionObject* o) {
    if (o == self.object.get()) return false;
    if (o->getUserIndex() == kCollider) {
        auto* s = static_cast<const ColliderState*>(o->getUserPointer());
        return !s->key.trigger && w.MayTouch(self, *s);
    }
    if (o->getUserIndex() == kBody) {
        auto* b = static_cast<const BodyState*>(o->getUserPointer());
        if (!b->detect || b == self.body || &b->rb->gameObject() == &self.collider->gameObject()) return false;
        for (const ColliderState* s : b->parts)
            if (s->part && w.LayersCollide(s->key.layer, self.key.layer)) return true;
    }
    return false;
}

class Sweep final : public btCollisionWorld::ClosestConvexResultCallback {
public:
    Sweep(const PhysicsWorld& w, const ColliderState& self, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), w_(w), self_(self), dir_((to - from).normalized()) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(w_, self_, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Surfaces it is leaving or sliding along do not stop it.
        if (n.dot(dir_) > -1e-4f) return m_closestHitFraction;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }

private:
    const PhysicsWorld& w_;
    const ColliderState& self_;
    btVector3 dir_;
};

class Overlaps final : public btCollisionWorld::ContactResultCallback {
public:
    Overlaps(const PhysicsWorld& w, const ColliderState& self) : w_(w), self_(self) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(w_, self_, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        float depth = -cp.getDistance();
        if (depth <= deepest) return 0;
        deepest = depth;
        push = w0->getCollisionObject() == self_.object.get() ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        return 0;
    }
    float deepest = 1e-3f;  // shallower contacts are left alone
    btVector3 push{0, 0, 0};

private:
    const PhysicsWorld& w_;
    const ColliderState& self_;
};

class Probe final : public btCollisionWorld::ClosestRayResultCallback {
public:
    Probe(const PhysicsWorld& w, const ColliderState& self, const btVector3& from, const btVector3& to)
        : ClosestRayResultCallback(from, to), w_(w), self_(self) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(w_, self_, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

private:
    const PhysicsWorld& w_;
    const ColliderState& self_;
};

struct Mover {
    PhysicsWorld& w;
    ColliderState& s;
    btConvexShape* shape;
    btVector3 pos;

    // Moves up to `dist` along the unit direction, or up to `snap` further onto what it hits
    // there; returns the distance moved and the normal hit.
    float Move(const btVector3& dir, float dist, btVector3* normal, bool* hit, btVector3* at = nullptr,
               float snap = 0) {
        if (hit) *hit = false;
        if (dist <= 1e-7f) return 0;
        const float reach = dist + snap + kContactOffset;
        btVector3 to = pos + dir * reach;
        Sweep cb(w, s, pos, to);
        w.world()->convexSweepTest(shape, btTransform(btQuaternion::getIdentity(), pos),
                                   btTransform(btQuaternion::getIdentity(), to), cb);
        float moved = dist;
        if (cb.hasHit()) {
            moved = std::clamp(cb.m_closestHitFraction * reach - kContactOffset, 0.0f, dist + snap);
            if (normal) *normal = cb.m_hitNormalWorld.normalized();
            if (at) *at = cb.m_hitPointWorld;
            if (hit) *hit = true;
        }
        pos += dir * moved;
        return moved;
    }

    // The slope of what it landed on. A capsule landing on an edge sees a tilted normal; the
    // surface just past the contact point tells an edge (flat on top) from a real slope.
    btVector3 Surface(const btVector3& at, const btVector3& heading, const btVector3& normal) const {
        if (heading.length2() < 1e-12f) return normal;
        btVector3 from = at + heading.normalized() * 0.02f + btVector3(0, 0.05f, 0);
        btVector3 to = from - btVector3(0, 0.2f, 0);
        Probe cb(w, s, from, to);
        w.world()->rayTest(from, to, cb);
        return cb.hasHit() ? cb.m_hitNormalWorld.normalized() : normal;
    }

    void Depenetrate() {
        for (int i = 0; i < 4; ++i) {
            s.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), pos));
            Overlaps cb(w, s);
            w.world()->contactTest(s.object.get(), cb);
            if (cb.deepest <= 1e-3f) break;
            pos += cb.push * (cb.deepest + 1e-4f);
        }
    }
};

}  // namespace

int CharacterController::Move(Vec3 motion) {
    if (!isActiveAndEnabled()) {
        Log::Warning("Move on the character controller of '{}', which is not active, does nothing", name());
        return flags_;
    }
    if (!std::isfinite(motion.x) || !std::isfinite(motion.y) || !std::isfinite(motion.z)) {
        Log::Warning("Move of '{}' by a displacement that is not finite; it stays put", name());
        return flags_;
    }
    PhysicsWorld& w = PhysicsWorld::Instance();
    w.Flush();
    ColliderState* s = PhysicsWorld::StateOf(this);
    float dt = Time::deltaTime();
    if (!s || !s->object || glm::length(motion) < minMoveDistance) {
        if (glm::length(motion) >= minMoveDistance) transform().position(transform().position() + motion);
        velocity_ = dt > 0 ? motion / dt : Vec3(0);
        return flags_;
    }
    // A capsule too thin to shrink is swept whole, and keeps the gap.
    std::optional<btCapsuleShape> inner;
    if (s->prim.kind == ColliderShape::Capsule && s->prim.radius > 2 * kContactOffset)
        inner.emplace(s->prim.radius - kContactOffset, 2 * s->prim.halfSegment);
    btConvexShape* swept = inner ? &*inner : static_cast<btConvexShape*>(s->shape.get());
    Mover m{w, *s, swept, ToBt(transform().TransformPoint(center))};
    const btVector3 start = m.pos;
    m.Depenetrate();
    const btVector3 clear = m.pos;

    const btVector3 up(0, 1, 0);
    const btVector3 side(motion.x, 0, motion.z);
    const float rise = std::max(motion.y, 0.0f), fall = std::max(-motion.y, 0.0f);
    const float cosLimit = std::cos(slopeLimit * Mathf::Deg2Rad);
    const float bottom = clear.y() - s->prim.halfSegment - s->prim.radius;

    // One try: up by the rise and `step`, sideways, then down. False when the step it took
    // landed somewhere a step cannot reach (higher than the step, or too steep to stand on).
    auto attempt = [&](float step, int& flags) {
        m.pos = clear;
        flags = CollisionFlags::None;
        bool hit = false;
        btVector3 n, at;
        float lifted = m.Move(up, rise + step, &n, &hit);
        if (hit && lifted < rise + 1e-4f) flags |= CollisionFlags::Above;
        float stepped = std::max(0.0f, lifted - rise);

        btVector3 want = side;
        for (int i = 0; i < 4 && want.length2() > 1e-12f; ++i) {
            float len = want.length();
            btVector3 dir = want / len;
            float moved = m.Move(dir, len, &n, &hit);
            if (!hit) break;
            flags |= CollisionFlags::Sides;
            btVector3 rest = dir * (len - moved);
            btVector3 plane = n;
            if (n.dot(up) < cosLimit) {
                // too steep to walk: slide along it as along an upright wall
                plane = btVector3(n.x(), 0, n.z());
                if (plane.length2() < 1e-12f) break;
                plane.normalize();
            }
            want = rest - plane * rest.dot(plane);
            if (want.dot(side) <= 0) break;
        }

        float drop = stepped + fall;
        if (drop <= 0) return true;
        float down = m.Move(-up, drop, &n, &hit, &at, kGroundSnap);
        if (!hit) return true;
        bool walkable = m.Surface(at, side, n).dot(up) >= cosLimit - 1e-4f;
        flags |= walkable ? CollisionFlags::Below : CollisionFlags::Sides;
        if (stepped <= 0 || down >= drop - 1e-4f) return true;
        return walkable && at.y() <= bottom + step + 1e-3f;
    };

    int flags = CollisionFlags::None;
    bool walking = side.length2() > 1e-12f;
    float step = walking && (isGrounded() || motion.y <= 0) ? std::max(stepOffset, 0.0f) : 0.0f;
    if (!attempt(step, flags)) attempt(0, flags);

    Vec3 delta = FromBt(m.pos - start);
    transform().position(transform().position() + delta);
    w.PlaceNow(*s);
    velocity_ = dt > 0 ? delta / dt : Vec3(0);
    flags_ = flags;
    return flags;
}

bool CharacterController::SimpleMove(Vec3 speed) {
    float dt = Time::deltaTime();
    fallSpeed_ = (isGrounded() ? 0 : fallSpeed_) + Physics::gravity().y * dt;
    Move(Vec3(speed.x * dt, fallSpeed_ * dt, speed.z * dt));
    return isGrounded();
}

}  // namespace engine
