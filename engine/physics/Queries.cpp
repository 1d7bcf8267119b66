// Ray casts, sphere casts and overlap tests. Bullet's broadphase finds the candidates; boxes,
// spheres and capsules are then tested exactly here (which also tells whether the ray starts
// inside one), meshes through Bullet.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

namespace engine {

using namespace physics_detail;

namespace {

// How deep inside a shape the origin must be to count as inside it; an origin on the surface
// (a foot on the ground) still hits at distance 0.
constexpr float kInside = 1e-4f;

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Queries go through here before they read the broadphase. It returns null while there is no
// Bullet world, which callers treat as finding nothing. Otherwise the flush comes first, so
// colliders added or changed since the last step are already in place.
PhysicsWorld* Ready() {
    PhysicsWorld& w = PhysicsWorld::Instance();
    if (!w.world()) return nullptr;
    w.Flush();
    return &w;
}

// Entry distance along a unit ray in the shape's local frame; false when missed or inside.
bool RayPrim(const Prim& p, const btVector3& o, const btVector3& d, float tMax, float& t, btVector3& n) {
    switch (p.kind) {
        case ColliderShape::Box: {
            // Slab test: tmin is the latest entry into the three pairs of faces, tmax the earliest
            // exit, and the ray misses once they cross. With half extent 0.5, an origin at x = -2
            // and direction +x, the x slab gives 1.5 and 2.5, so the hit is at 1.5 with normal -x.
            float tmin = -BT_LARGE_FLOAT, tmax = tMax;
            int axis = -1;
            float sign = 0;
            for (int i = 0; i < 3; ++i) {
                float h = p.half[i];
                // Parallel to this pair of faces: dividing would blow up, so the slab either rules
                // the ray out or puts no limit on it.
                if (std::fabs(d[i]) < 1e-12f) {
                    if (o[i] < -h || o[i] > h) return false;
                    continue;
                }
                float inv = 1.0f / d[i];
                // s is the sign of the outward normal on the face entered first: the negative face
                // for a ray going up the axis, the positive one once the swap shows it going down.
                float t1 = (-h - o[i]) * inv, t2 = (h - o[i]) * inv, s = -1;
                if (t1 > t2) {
                    std::swap(t1, t2);
                    s = 1;
                }
                if (t1 > tmin) {
                    tmin = t1;
                    axis = i;
                    sign = s;
                }
                tmax = std::min(tmax, t2);
                if (tmin > tmax) return false;
            }
            // A clearly negative entry means the origin is inside the box or the box lies behind
            // it; both count as a miss. An entry within kInside of zero is a start on the surface
            // and becomes distance 0 below.
            if (axis < 0 || tmin < -kInside) return false;
            t = std::max(0.0f, tmin);
            n = btVector3(0, 0, 0);
            n[axis] = sign;
            return t <= tMax;
        }
        case ColliderShape::Sphere:
        case ColliderShape::Capsule: {
            btVector3 a(0, 0, 0);
            a[p.axis] = 1;
            // A sphere is handled as a capsule whose axis segment has length zero, so segPoint
            // gives its centre and both kinds share the code below.
            float hs = p.kind == ColliderShape::Capsule ? p.halfSegment : 0, r = p.radius;
            auto segPoint = [&](const btVector3& x) { return a * std::clamp(x.dot(a), -hs, hs); };
            if ((o - segPoint(o)).length() < r - kInside) return false;
            float best = BT_LARGE_FLOAT;
            // the two end spheres
            for (float e : {-hs, hs}) {
                btVector3 oc = o - a * e;
                // Roots of t² + 2bt + c = 0; the leading factor is 1 only because d is a unit
                // vector. For radius 0.5 and a centre 2 ahead, b = -2, c = 3.75 and disc = 0.25,
                // so the entry is at 1.5.
                float b = oc.dot(d), c = oc.dot(oc) - r * r, disc = b * b - c;
                if (disc < 0) continue;
                float tt = -b - std::sqrt(disc);
                // The far root is the exit; when it is negative the whole sphere lies behind the
                // origin.
                if (-b + std::sqrt(disc) < 0) continue;
                best = std::min(best, std::max(0.0f, tt));
            }
            // the cylinder between them
            if (hs > 0) {
                // Dropping the parts along the axis reduces the cylinder to a circle in the plane
                // across it. When A is nearly zero the ray runs along the axis and can enter only
                // through an end sphere.
                btVector3 op = o - a * o.dot(a), dp = d - a * d.dot(a);
                float A = dp.dot(dp), B = op.dot(dp), C = op.dot(op) - r * r;
                if (A > 1e-12f && B * B - A * C >= 0) {
                    float tt = (-B - std::sqrt(B * B - A * C)) / A;
                    // The circle stands for an endless cylinder, so the entry counts only between
                    // the cap centres. The smallest entry over the three pieces is the entry into
                    // the whole capsule.
                    if (tt >= -kInside && std::fabs((o + d * tt).dot(a)) <= hs)
                        best = std::min(best, std::max(0.0f, tt));
                }
            }
            if (best > tMax) return false;
            t = best;
            btVector3 hit = o + d * t;
            n = hit - segPoint(hit);
            // The normal points from the nearest axis point to the hit. A hit exactly on the axis
            // has no such direction, so the reversed ray stands in rather than normalizing a zero
            // vector.
            n = n.length2() > 0 ? n.normalized() : -d;
            return true;
        }
        // RayCollider sends meshes to Bullet before it gets here.
        case ColliderShape::Mesh: break;
    }
    return false;
}

// An intermediate result: t is the distance along the unit ray, normal is in world space, and s is
// borrowed from the PhysicsWorld, so a Hit must not outlive the query.
struct Hit {
    float t;
    btVector3 normal;
    ColliderState* s;
};

// Tests one collider against the ray (origin o, unit direction d, length len).
bool RayCollider(ColliderState& s, const btVector3& o, const btVector3& d, float len, Hit& out) {
    if (!s.shape) return false;
    btTransform pose = PhysicsWorld::PoseOf(s);
    if (s.prim.kind == ColliderShape::Mesh) {
        // The Bullet test needs the collider's own object, which is null while it is a part of a
        // dynamic body; such a mesh is passed over.
        if (!s.object) return false;
        btVector3 to = o + d * len;
        btCollisionWorld::ClosestRayResultCallback cb(o, to);
        // Triangles seen from behind are ignored, so a ray starting inside a closed mesh does not
        // hit its inner side, in line with the primitives.
        cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
        btTransform from(btQuaternion::getIdentity(), o), toT(btQuaternion::getIdentity(), to);
        btCollisionWorld::rayTestSingle(from, toT, s.object.get(), s.shape.get(), pose, cb);
        if (!cb.hasHit()) return false;
        // Bullet reports a fraction of the segment, so 0.25 of a ray of length 8 becomes distance
        // 2.
        out = {cb.m_closestHitFraction * len, cb.m_hitNormalWorld.normalized(), &s};
        return true;
    }
    btVector3 lo = pose.invXform(o);
    // The transpose of a rotation is its inverse. The direction stays a unit vector, so t means
    // the same distance in local and world space and only the normal has to be turned back.
    btVector3 ld = pose.getBasis().transpose() * d;
    float t;
    btVector3 n;
    if (!RayPrim(s.prim, lo, ld, len, t, n)) return false;
    out = {t, pose.getBasis() * n, &s};
    return true;
}

template <class Visit>
void ForEachCollider(const btCollisionObject* o, Visit&& visit) {
    // The user index must be checked before the cast, since it alone tells which type the user
    // pointer has. A body stands for several colliders under one set of bounds, so each of its
    // parts is visited, leaving out attached colliders that have no place in the compound.
    if (o->getUserIndex() == kCollider) {
        visit(*static_cast<ColliderState*>(o->getUserPointer()));
    } else if (o->getUserIndex() == kBody) {
        for (ColliderState* s : static_cast<BodyState*>(o->getUserPointer())->parts)
            if (s->part && s->partIndex >= 0) visit(*s);
    }
}

// A little longer than asked, so that bounds ending exactly at the ray's end are visited.
float Reach(float len) { return len * 1.0001f + 1e-3f; }

// Tests the colliders behind each proxy the broadphase reports. With all_ false, best_ shortens
// later tests, yet hits can still hold several entries because proxies come in no order of
// distance; Cast sorts them afterwards.
class RayGather final : public btBroadphaseRayCallback {
public:
    RayGather(const btVector3& from, const btVector3& dir, float len, int mask, bool all)
        : from_(from), dir_(dir), len_(len), mask_(mask), all_(all) {
        // Bullet's tree walk reads the inverse direction, the signs and the maximum length from
        // the callback itself, so they must be filled in here. A zero component gets a huge finite
        // inverse in place of a division by zero.
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1.0f / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = Reach(len);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        ForEachCollider(o, [&](ColliderState& s) {
            // One bit per layer: a collider on layer 3 needs the bit of value 8 in the mask.
            // Masking with 31 keeps the shift in range.
            if (!(mask_ & (1 << (s.key.layer & 31)))) return;
            Hit h;
            // A primitive exactly as far away as best_ still passes, so ties are recorded and left
            // to the sort.
            if (!RayCollider(s, from_, dir_, all_ ? len_ : std::min(len_, best_), h)) return;
            hits.push_back(h);
            if (!all_) best_ = std::min(best_, h.t);
        });
        return true;
    }
    std::vector<Hit> hits;

private:
    btVector3 from_, dir_;
    float len_;
    int mask_;
    bool all_;
    float best_ = BT_LARGE_FLOAT;
};

// A ray with no end still needs one: just past the far corner of everything in the world.
float RayLength(PhysicsWorld& w, const btVector3& from, float maxDistance) {
    // Only an infinite distance is replaced. Kept infinite, it would turn the end point into NaN
    // on any axis where the direction is zero.
    if (std::isfinite(maxDistance)) return maxDistance;
    btVector3 mn, mx;
    w.world()->getBroadphase()->getBroadphaseAabb(mn, mx);
    float far = 0;
    for (int i = 0; i < 8; ++i) {
        // The three bits of i pick the minimum or maximum on each axis, so i = 5 is maximum x,
        // minimum y, maximum z. Taking the farthest of the eight corners covers an origin inside
        // or outside the bounds.
        btVector3 c((i & 1) ? mx.x() : mn.x(), (i & 2) ? mx.y() : mn.y(), (i & 4) ? mx.z() : mn.z());
        far = std::max(far, (c - from).length());
    }
    return far + 1;
}

// Needs the same origin and unit direction the hit was measured with, since the point is rebuilt
// from the distance.
RaycastHit ToHit(const Hit& h, const btVector3& from, const btVector3& dir) {
    RaycastHit r;
    r.distance = h.t;
    r.point = FromBt(from + dir * h.t);
    r.normal = FromBt(h.normal);
    r.collider = h.s->collider;
    r.gameObject = &r.collider->gameObject();
    // A character's collider reports no rigidbody, even if its state has a body.
    r.rigidbody = h.s->character ? nullptr : (h.s->body ? h.s->body->rb : nullptr);
    // With a rigidbody the transform is the body's, while gameObject stays the collider's own; for
    // a collider on a child object the two differ.
    r.transform = r.rigidbody ? &r.rigidbody->transform() : &r.collider->transform();
    return r;
}

// Values that are not finite are logged, but an infinite maxDistance is allowed and RayLength
// deals with it. A direction too short to normalize, or a distance of zero or less, fails without
// a warning.
bool CheckRay(Vec3 origin, Vec3 direction, float maxDistance) {
    if (!Finite(origin) || !Finite(direction) || std::isnan(maxDistance)) {
        Log::Warning("ray cast from ({}, {}, {}) along ({}, {}, {}) is not finite; it hits nothing", origin.x, origin.y,
                     origin.z, direction.x, direction.y, direction.z);
        return false;
    }
    return glm::length(direction) > 1e-12f && maxDistance > 0;
}

std::vector<Hit> Cast(Vec3 origin, Vec3 direction, float maxDistance, int mask, bool all) {
    if (!CheckRay(origin, direction, maxDistance)) return {};
    PhysicsWorld* w = Ready();
    if (!w) return {};
    btVector3 from = ToBt(origin), dir = ToBt(glm::normalize(direction));
    float len = RayLength(*w, from, maxDistance);
    RayGather cb(from, dir, len, mask, all);
    // The walk goes slightly past the end so that bounds touching it are not lost; the exact tests
    // still stop at len.
    w->world()->getBroadphase()->rayTest(from, from + dir * Reach(len), cb);
    // Nearest first, equal distances by registration order, so the result does not depend on how
    // the broadphase tree happens to be arranged. Raycast relies on this by taking the front
    // entry.
    std::sort(cb.hits.begin(), cb.hits.end(),
              [](const Hit& a, const Hit& b) { return a.t != b.t ? a.t < b.t : a.s->id < b.s->id; });
    // A member of a local is not moved by itself on return; without the move the vector would be
    // copied.
    return std::move(cb.hits);
}

// --- sphere tests -----------------------------------------------------------------------------

btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    // Finds which feature of the triangle p is nearest to: the corners and edges are ruled out in
    // turn, and what remains projects onto the face. The d values are projections of p, seen from
    // each corner, onto ab and ac.
    btVector3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    btVector3 bp = p - b;
    float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    float vc = d1 * d4 - d3 * d2;
    // The quotient is the fraction along ab. With ab of length 4 and p level with a point 1 along
    // it, d1 = 4 and d3 = -12, giving 0.25.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    btVector3 cp = p - c;
    float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Here p lies over the face, and the three areas, scaled to sum to 1, weight the corners.
    float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Expects the centre in the mesh's local frame, where Bullet hands over the triangles. Once one
// touches, the rest skip the distance work.
class NearTriangle final : public btTriangleCallback {
public:
    NearTriangle(const btVector3& c, float r) : c_(c), r2_(r * r) {}
    void processTriangle(btVector3* tri, int, int) override {
        if (!touching && (ClosestOnTriangle(c_, tri[0], tri[1], tri[2]) - c_).length2() <= r2_) touching = true;
    }
    bool touching = false;

private:
    btVector3 c_;
    float r2_;
};

bool SphereTouches(const ColliderState& s, const btVector3& center, float radius) {
    if (!s.shape) return false;
    btTransform pose = PhysicsWorld::PoseOf(s);
    // The pose only rotates and moves, so the radius holds unchanged in the local frame.
    btVector3 lc = pose.invXform(center);
    const Prim& p = s.prim;
    switch (p.kind) {
        case ColliderShape::Box: {
            // Clamping gives the nearest point of the solid box; a centre inside is its own
            // nearest point, at distance 0. Half extent 0.5, centre at x = 1 and radius 0.5 give
            // 0.25 <= 0.25, so bare contact counts as touching.
            btVector3 q(std::clamp(lc.x(), -p.half.x(), p.half.x()), std::clamp(lc.y(), -p.half.y(), p.half.y()),
                        std::clamp(lc.z(), -p.half.z(), p.half.z()));
            return (q - lc).length2() <= radius * radius;
        }
        case ColliderShape::Sphere:
        case ColliderShape::Capsule: {
            float hs = p.kind == ColliderShape::Capsule ? p.halfSegment : 0;
            btVector3 a(0, 0, 0);
            a[p.axis] = 1;
            btVector3 q = a * std::clamp(lc.dot(a), -hs, hs);
            float rr = radius + p.radius;
            return (lc - q).length2() <= rr * rr;
        }
        case ColliderShape::Mesh: {
            auto* mesh = static_cast<btBvhTriangleMeshShape*>(s.shape.get());
            NearTriangle cb(lc, radius);
            btVector3 ext(radius, radius, radius);
            // The box only preselects triangles; NearTriangle decides. A mesh is just its surface
            // here, so a sphere floating inside one without reaching a triangle does not touch it.
            mesh->processAllTriangles(&cb, lc - ext, lc + ext);
            return cb.touching;
        }
    }
    return false;
}

class AabbGather final : public btBroadphaseAabbCallback {
public:
    bool process(const btBroadphaseProxy* proxy) override {
        ForEachCollider(static_cast<const btCollisionObject*>(proxy->m_clientObject),
                        [&](ColliderState& s) { found.push_back(&s); });
        return true;
    }
    std::vector<ColliderState*> found;
};

// Expects a valid radius and a flushed world, both seen to by its callers.
std::vector<ColliderState*> Overlapping(PhysicsWorld& w, const btVector3& c, float radius, int mask) {
    AabbGather cb;
    btVector3 ext(radius, radius, radius);
    w.world()->getBroadphase()->aabbTest(c - ext, c + ext, cb);
    std::vector<ColliderState*> out;
    for (ColliderState* s : cb.found)
        if ((mask & (1 << (s->key.layer & 31))) && SphereTouches(*s, c, radius)) out.push_back(s);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->id < b->id; });
    // unique drops only neighbouring duplicates, so it depends on the sort by id just before.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Keeps the nearest accepted hit of a moving sphere and the collider it belongs to. Colliders in
// skip_ are those the sphere already overlaps at the start; they must not stop it, just as a ray
// ignores a primitive it starts inside.
class SweepClosest final : public btCollisionWorld::ClosestConvexResultCallback {
public:
    SweepClosest(const btVector3& from, const btVector3& to, int mask, std::vector<ColliderState*> skip)
        : ClosestConvexResultCallback(from, to), mask_(mask), skip_(std::move(skip)) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // For a compound, Bullet passes the child index in m_triangleIndex; StateOf needs it to
        // tell a body's parts apart.
        int part = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderState* s = PhysicsWorld::StateOf(r.m_hitCollisionObject, part);
        // Returning the fraction unchanged rejects this hit without shortening the sweep, so
        // colliders farther along can still be found.
        if (!s || !(mask_ & (1 << (s->key.layer & 31)))) return m_closestHitFraction;
        if (std::find(skip_.begin(), skip_.end(), s) != skip_.end()) return m_closestHitFraction;
        hit = s;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    ColliderState* hit = nullptr;

private:
    int mask_;
    std::vector<ColliderState*> skip_;
};

}  // namespace

// --- the facade -------------------------------------------------------------------------------

Vec3 Physics::gravity() { return PhysicsWorld::Instance().gravity(); }
void Physics::gravity(Vec3 g) { PhysicsWorld::Instance().gravity(g); }

bool Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, int layerMask) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask);
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
    auto hits = Cast(origin, direction, maxDistance, layerMask, false);
    if (hits.empty()) return false;
    // Normalizing again is sound because a hit exists only if the direction passed CheckRay. On a
    // miss the caller's hit is left untouched.
    hit = ToHit(hits.front(), ToBt(origin), ToBt(glm::normalize(direction)));
    return true;
}

std::vector<RaycastHit> Physics::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, int layerMask) {
    auto hits = Cast(origin, direction, maxDistance, layerMask, true);
    std::vector<RaycastHit> out;
    out.reserve(hits.size());
    for (const Hit& h : hits) out.push_back(ToHit(h, ToBt(origin), ToBt(glm::normalize(direction))));
    return out;
}

std::vector<Collider*> Physics::OverlapSphere(Vec3 center, float radius, int layerMask) {
    // A radius of 0 is accepted and tests a single point, whereas SphereCast demands a positive
    // one.
    if (!Finite(center) || !std::isfinite(radius) || radius < 0) {
        Log::Warning("overlap sphere at ({}, {}, {}) radius {} is not valid; it finds nothing", center.x, center.y,
                     center.z, radius);
        return {};
    }
    PhysicsWorld* w = Ready();
    if (!w) return {};
    std::vector<Collider*> out;
    for (ColliderState* s : Overlapping(*w, ToBt(center), radius, layerMask)) out.push_back(s->collider);
    return out;
}

bool Physics::CheckSphere(Vec3 center, float radius, int layerMask) {
    return !OverlapSphere(center, radius, layerMask).empty();
}

bool Physics::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
    if (!CheckRay(origin, direction, maxDistance)) return false;
    if (!std::isfinite(radius) || radius <= 0) {
        Log::Warning("sphere cast radius {} is not positive; it hits nothing", radius);
        return false;
    }
    PhysicsWorld* w = Ready();
    if (!w) return false;
    btVector3 from = ToBt(origin), dir = ToBt(glm::normalize(direction));
    float len = RayLength(*w, from, maxDistance);
    btVector3 to = from + dir * len;
    // The starting overlaps are gathered on all layers; the callback applies layerMask itself.
    SweepClosest cb(from, to, layerMask, Overlapping(*w, from, radius, Physics::kAllLayers));
    btSphereShape sphere(radius);
    w->world()->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                btTransform(btQuaternion::getIdentity(), to), cb);
    if (!cb.hasHit() || !cb.hit) return false;
    Hit h{cb.m_closestHitFraction * len, cb.m_hitNormalWorld.normalized(), cb.hit};
    hit = ToHit(h, from, dir);
    // ToHit put the point at the sphere's centre on contact; the surface point replaces it, while
    // distance remains how far the centre travelled. A sphere of radius 0.5 moving from x = 0 to a
    // wall at x = 2 has distance about 1.5 and point x about 2.
    hit.point = FromBt(cb.m_hitPointWorld);
    return true;
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { PhysicsWorld::Instance().IgnoreLayers(a, b, ignore); }

bool Physics::GetIgnoreLayerCollision(int a, int b) {
    // LayersCollide wraps its arguments with & 31, so without this check layer 32 would answer for
    // layer 0.
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !PhysicsWorld::Instance().LayersCollide(a, b);
}

}  // namespace engine
