// The physics components: bodies and colliders as the game sees them, their data fields, and
// the shape helpers (triangles, bounds, closest points) that need no simulation.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsWorld.h"

#include <cmath>

namespace engine {

using physics_detail::FromBt;
using physics_detail::PhysicsWorld;
using physics_detail::ToBt;

namespace {
// Passes the game's calls on bodies and colliders to the simulation, and works out world-space
// geometry from the transforms. A rigid body's velocity calls go through Live: they act on the
// Bullet object if there is one, and otherwise on fields that RebuildBody copies into the next
// object. Continuous forces are summed in fields that SyncBodies spends at the next step.
// Triangles and closest points start from Place, which turns a collider's local shape and current
// transform into a world-space primitive, while Bounds asks Bullet first. The blocks at the end
// register the data fields by name.
bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The callers drop the whole request on false. A NaN or infinity let into a velocity or a force
// sum would spread to each value computed from it later.
bool CheckFinite(Vec3 v, const Component& c, const char* what) {
    if (Finite(v)) return true;
    Log::Warning("{} ({}, {}, {}) for the rigid body on '{}' is not finite; ignored", what, v.x, v.y, v.z, c.name());
    return false;
}

// Null means that no Bullet object exists: the component is not added, it still waits for its
// rebuild, or it is kinematic, since RebuildBody makes no object for a kinematic body.
btRigidBody* Live(const Rigidbody& rb) {
    auto* s = PhysicsWorld::StateOf(&rb);
    return s && s->object ? s->object.get() : nullptr;
}
}  // namespace

// --- Rigidbody --------------------------------------------------------------------------------

void Rigidbody::OnEnable() { PhysicsWorld::Instance().Add(this); }
// Removal goes through TearDownBody, which saves the velocities in the component, so a body that
// is enabled again goes on at its old speed.
void Rigidbody::OnDisable() { PhysicsWorld::Instance().Remove(this); }

Vec3 Rigidbody::velocity() const {
    if (btRigidBody* o = Live(*this)) return FromBt(o->getLinearVelocity());
    return velocity_;
}

// The speed lives in one place at a time. While a Bullet object exists velocity_ is stale, and
// TearDownBody overwrites it.
void Rigidbody::velocity(Vec3 v) {
    if (!CheckFinite(v, *this, "velocity")) return;
    if (btRigidBody* o = Live(*this)) {
        o->setLinearVelocity(ToBt(v));
        // Bullet does not integrate a sleeping body, so without this the new speed would have no
        // effect until something else woke it.
        o->activate(true);
    } else {
        velocity_ = v;
    }
}

Vec3 Rigidbody::angularVelocity() const {
    if (btRigidBody* o = Live(*this)) return FromBt(o->getAngularVelocity());
    return angularVelocity_;
}

void Rigidbody::angularVelocity(Vec3 w) {
    if (!CheckFinite(w, *this, "angular velocity")) return;
    if (btRigidBody* o = Live(*this)) {
        o->setAngularVelocity(ToBt(w));
        o->activate(true);
    } else {
        angularVelocity_ = w;
    }
}

// The continuous modes add to force_, which SyncBodies applies and clears; the instant modes
// change the velocity at once, so velocity() shows them right away. With mass 2, an Impulse of 4
// adds a speed of 2, and an Acceleration of 4 adds a force of 8, which Bullet divides by the mass
// to get 4 again.
void Rigidbody::AddForce(Vec3 f, ForceMode mode) {
    if (!CheckFinite(f, *this, "force") || isKinematic) return;
    // The same fallback as in RebuildBody, which also takes 1 for a mass that is not positive and
    // finite; it keeps the division below valid.
    float m = mass > 0 && std::isfinite(mass) ? mass : 1;
    switch (mode) {
        case ForceMode::Force: force_ += f; break;
        case ForceMode::Acceleration: force_ += f * m; break;
        case ForceMode::Impulse: velocity(velocity() + f / m); break;
        case ForceMode::VelocityChange: velocity(velocity() + f); break;
    }
}

void Rigidbody::AddTorque(Vec3 t, ForceMode mode) {
    if (!CheckFinite(t, *this, "torque") || isKinematic) return;
    btRigidBody* o = Live(*this);
    switch (mode) {
        case ForceMode::Force: torque_ += t; break;
        // One fixed step's worth of acceleration is added at once, so no inertia is needed: 10 at
        // a step of 0.02 s adds 0.2 radians per second.
        case ForceMode::Acceleration: angularVelocity(angularVelocity() + t * Time::fixedDeltaTime()); break;
        case ForceMode::Impulse:
            if (o) {
                // Bullet scales this by the inverse inertia in world space, so the same impulse
                // turns a long body differently about each axis.
                o->applyTorqueImpulse(ToBt(t));
                o->activate(true);
            } else {
                angularVelocity_ += t / (mass > 0 ? mass : 1);
            }
            break;
        case ForceMode::VelocityChange: angularVelocity(angularVelocity() + t); break;
    }
}

// Writes just the transform. For a dynamic body SyncBodies finds the matrix changed and teleports
// the object; the colliders of a kinematic one are moved by Sync.
void Rigidbody::MovePosition(Vec3 p) {
    if (CheckFinite(p, *this, "position")) transform().position(p);
}

void Rigidbody::MoveRotation(Quat q) { transform().rotation(q); }
Vec3 Rigidbody::position() const { return transform().position(); }
Quat Rigidbody::rotation() const { return transform().rotation(); }

// False without a Bullet object, so a kinematic body is not reported as asleep.
bool Rigidbody::IsSleeping() const {
    btRigidBody* o = Live(*this);
    return o && !o->isActive();
}

void Rigidbody::WakeUp() {
    if (btRigidBody* o = Live(*this)) o->activate(true);
}

void Rigidbody::Sleep() {
    if (btRigidBody* o = Live(*this)) {
        o->setLinearVelocity(btVector3(0, 0, 0));
        o->setAngularVelocity(btVector3(0, 0, 0));
        // In this state isActive() is false, so WriteBack and the drag in SyncBodies pass the body
        // over until something activates it.
        o->setActivationState(ISLAND_SLEEPING);
    }
}

// --- colliders ----------------------------------------------------------------------------------

void Collider::OnEnable() { PhysicsWorld::Instance().Add(this); }
// Clears state_, after which Bounds works from the current transform instead of Bullet's pose.
void Collider::OnDisable() { PhysicsWorld::Instance().Remove(this); }

// The search starts at the collider's own object, and a disabled body does not end it: an enabled
// one further up still takes the collider. Build asks this at each rebuild, and null makes the
// collider static unless it is a character or has moved before.
Rigidbody* Collider::attachedRigidbody() const {
    for (GameObject* g = &gameObject(); g; g = g->parent())
        for (auto& c : g->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

// The raw field values, without the object's scale. KeyOf compares them to notice changes, and
// Place applies the scale.
ColliderShape BoxCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Box;
    s.center = center;
    s.size = size;
    return s;
}

ColliderShape SphereCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Sphere;
    s.center = center;
    s.radius = radius;
    return s;
}

ColliderShape CapsuleCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Capsule;
    s.center = center;
    s.radius = radius;
    s.height = height;
    s.direction = direction;
    return s;
}

ColliderShape MeshCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Mesh;
    // These point into the component's own lists. Use them at once: they dangle when the collider
    // goes or a list is reallocated.
    s.vertices = &vertices.get();
    s.triangles = &triangles.get();
    return s;
}

ColliderShape CharacterController::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Capsule;
    s.center = center;
    s.radius = radius;
    s.height = height;
    // The capsule stands along y, and both Place and PoseFromTransform ignore the object's
    // rotation for a character, so it stays upright however the object turns.
    s.direction = 1;
    return s;
}

void CharacterController::OnDisable() {
    Collider::OnDisable();
    // A controller that is enabled again reports no speed and no ground until it moves.
    velocity_ = Vec3(0);
    flags_ = CollisionFlags::None;
}

namespace {

// A shape's primitive and world pose, from the transform as it is now.
struct Placed {
    ColliderShape shape;
    Vec3 center;
    Quat rotation;
    Vec3 half;          // box
    float radius = 0;   // sphere, capsule
    // Half the distance between the two cap centres; at 0 the capsule is a sphere.
    float halfSeg = 0;  // capsule
    int axis = 1;
};

Placed Place(const Collider& c) {
    Placed p;
    p.shape = c.shape();
    const Transform& t = c.transform();
    // Mirrored objects have negative scales, and sizes must stay positive. The centre goes through
    // TransformPoint, which keeps the sign.
    Vec3 sc = glm::abs(t.lossyScale());
    p.center = t.TransformPoint(p.shape.center);
    p.rotation = dynamic_cast<const CharacterController*>(&c) ? Quat(1, 0, 0, 0) : t.rotation();
    p.half = glm::abs(p.shape.size) * sc * 0.5f;
    // A sphere cannot be stretched, so the largest scale counts: radius 0.5 at scale (1, 2, 3)
    // gives 1.5.
    if (p.shape.kind == ColliderShape::Sphere) p.radius = std::fabs(p.shape.radius) * std::max({sc.x, sc.y, sc.z});
    if (p.shape.kind == ColliderShape::Capsule) {
        // A direction outside 0 to 2 falls back to y, which also keeps the index into the scale
        // below in range.
        p.axis = p.shape.direction >= 0 && p.shape.direction <= 2 ? p.shape.direction : 1;
        int a = p.axis;
        float side = a == 0 ? std::max(sc.y, sc.z) : a == 1 ? std::max(sc.x, sc.z) : std::max(sc.x, sc.y);
        p.radius = std::fabs(p.shape.radius) * side;
        // The height includes the caps. At scale 1, height 2 and radius 0.5 leave 0.5; height 0.5
        // would give -0.25, so it is held at 0 and the shape becomes a sphere.
        p.halfSeg = std::max(0.0f, std::fabs(p.shape.height) * sc[a] * 0.5f - p.radius);
    }
    return p;
}

Vec3 AxisVec(int a) { return a == 0 ? Vec3(1, 0, 0) : a == 1 ? Vec3(0, 1, 0) : Vec3(0, 0, 1); }

// Appends a closed convex surface given as rings of points, turning every face outwards.
void AddConvex(std::vector<Vec3>& v, std::vector<int>& t, const std::vector<Vec3>& pts, const std::vector<int>& tris,
               Vec3 inside) {
    // The lists may already hold other shapes, so the new indices are shifted by the points
    // present before.
    int base = int(v.size());
    v.insert(v.end(), pts.begin(), pts.end());
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        int a = tris[i], b = tris[i + 1], c = tris[i + 2];
        Vec3 n = glm::cross(pts[size_t(b)] - pts[size_t(a)], pts[size_t(c)] - pts[size_t(a)]);
        // A normal that points towards the inside point means reversed winding, and swapping two
        // corners turns it round. This needs a convex surface with `inside` within it.
        if (glm::dot(n, pts[size_t(a)] - inside) < 0) std::swap(b, c);
        t.insert(t.end(), {base + a, base + b, base + c});
    }
}

// A sphere-swept segment as rings from pole to pole: two hemispheres joined by the cylinder.
void AddRounded(std::vector<Vec3>& v, std::vector<int>& t, Vec3 center, Quat rot, int axis, float r, float halfSeg) {
    const int seg = 12, rings = 4;  // per hemisphere, the last one at the equator
    Vec3 a = AxisVec(axis), u = AxisVec((axis + 1) % 3), w = AxisVec((axis + 2) % 3);
    std::vector<std::pair<float, float>> levels;  // offset along the axis, ring radius
    for (int k = 1; k <= rings; ++k) {
        float th = (Mathf::PI / 2) * float(k) / float(rings);
        levels.push_back({halfSeg + r * std::cos(th), r * std::sin(th)});
    }
    // Without a cylinder the lower equator would coincide with the upper one, so it is left out: a
    // sphere gets 4 + 3 levels and 86 points, a true capsule 4 + 4 levels and 98 points.
    for (int k = halfSeg > 0 ? rings : rings - 1; k >= 1; --k) {
        float th = (Mathf::PI / 2) * float(k) / float(rings);
        levels.push_back({-halfSeg - r * std::cos(th), r * std::sin(th)});
    }
    std::vector<Vec3> pts;
    std::vector<int> tris;
    pts.push_back(center + rot * (a * (halfSeg + r)));
    for (auto [off, rr] : levels)
        for (int i = 0; i < seg; ++i) {
            float th = 2 * Mathf::PI * float(i) / float(seg);
            pts.push_back(center + rot * (a * off + u * (std::cos(th) * rr) + w * (std::sin(th) * rr)));
        }
    int bottom = int(pts.size());
    pts.push_back(center - rot * (a * (halfSeg + r)));
    // Point 0 is the top pole, so rings start at 1, and the modulo closes each ring: at(0, 12) is
    // at(0, 0), which is 1, and at(1, 0) is 13.
    auto at = [&](size_t level, int i) { return 1 + int(level) * seg + (i % seg); };
    for (int i = 0; i < seg; ++i) tris.insert(tris.end(), {0, at(0, i), at(0, i + 1)});
    for (size_t k = 0; k + 1 < levels.size(); ++k)
        for (int i = 0; i < seg; ++i)
            tris.insert(tris.end(),
                        {at(k, i), at(k + 1, i), at(k, i + 1), at(k, i + 1), at(k + 1, i), at(k + 1, i + 1)});
    for (int i = 0; i < seg; ++i)
        tris.insert(tris.end(), {bottom, at(levels.size() - 1, i), at(levels.size() - 1, i + 1)});
    AddConvex(v, t, pts, tris, center);
}

}  // namespace

void Collider::AppendTriangles(std::vector<Vec3>& v, std::vector<int>& t) const {
    Placed p = Place(*this);
    switch (p.shape.kind) {
        case ColliderShape::Box: {
            std::vector<Vec3> pts;
            for (int i = 0; i < 8; ++i) {
                // The bits of i choose the side on x, y and z: corner 5, binary 101, is (+, -, +).
                // The face list below relies on this numbering.
                Vec3 s((i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 4) ? 1.f : -1.f);
                pts.push_back(p.center + p.rotation * (s * p.half));
            }
            static const std::vector<int> faces = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                                   2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
            AddConvex(v, t, pts, faces, p.center);
            break;
        }
        case ColliderShape::Sphere: AddRounded(v, t, p.center, p.rotation, 1, p.radius, 0); break;
        case ColliderShape::Capsule: AddRounded(v, t, p.center, p.rotation, p.axis, p.radius, p.halfSeg); break;
        case ColliderShape::Mesh: {
            const auto& verts = *p.shape.vertices;
            const auto& tris = *p.shape.triangles;
            // Both counts are taken before the points are appended; the base would be wrong
            // afterwards.
            int base = int(v.size()), n = int(verts.size());
            for (const Vec3& x : verts) v.push_back(transform().TransformPoint(x));
            for (size_t i = 0; i + 2 < tris.size(); i += 3) {
                // One bad index drops its triangle and leaves the others. One or two spare indices
                // at the end of the list are ignored by the loop's condition.
                if (tris[i] < 0 || tris[i + 1] < 0 || tris[i + 2] < 0 || tris[i] >= n || tris[i + 1] >= n ||
                    tris[i + 2] >= n)
                    continue;
                t.insert(t.end(), {base + tris[i], base + tris[i + 1], base + tris[i + 2]});
            }
            break;
        }
    }
}

void Collider::Bounds(Vec3& min, Vec3& max) const {
    // Either the collider has its own object or it is part of a body's shape. Bullet's pose can
    // lag behind a transform written since the last step.
    if (state_ && (state_->object || state_->part) && state_->shape) {
        btVector3 mn, mx;
        state_->shape->getAabb(PhysicsWorld::PoseOf(*state_), mn, mx);
        min = FromBt(mn);
        max = FromBt(mx);
        return;
    }
    std::vector<Vec3> v;
    std::vector<int> t;
    AppendTriangles(v, t);
    // Starting from a real point keeps the world origin out of the box. A mesh without vertices
    // gives an empty box at the object's position.
    min = max = v.empty() ? transform().position() : v.front();
    for (const Vec3& x : v) {
        min = glm::min(min, x);
        max = glm::max(max, x);
    }
}

Vec3 Collider::ClosestPoint(Vec3 point) const {
    Placed p = Place(*this);
    Quat inv = glm::inverse(p.rotation);
    Vec3 local = inv * (point - p.center);
    switch (p.shape.kind) {
        // In the box's own frame the nearest point is a clamp per axis: with half extents of 0.5,
        // (2, 0.2, 0) becomes (0.5, 0.2, 0), and a point inside stays as it is.
        case ColliderShape::Box: return p.center + p.rotation * glm::clamp(local, -p.half, p.half);
        case ColliderShape::Sphere:
        case ColliderShape::Capsule: {
            Vec3 a = AxisVec(p.axis);
            float s =
                p.shape.kind == ColliderShape::Capsule ? glm::clamp(glm::dot(local, a), -p.halfSeg, p.halfSeg) : 0;
            Vec3 onSeg = a * s, d = local - onSeg;
            float len = glm::length(d);
            // This also catches a point exactly on the segment, where len is 0 and the division
            // below would fail.
            if (len <= p.radius) return point;
            return p.center + p.rotation * (onSeg + d * (p.radius / len));
        }
        case ColliderShape::Mesh: break;
    }
    return point;
}

}  // namespace engine

// --- data fields ------------------------------------------------------------------------------

using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::CharacterController;
using engine::MeshCollider;
using engine::Rigidbody;
using engine::SphereCollider;

// Velocities and summed forces are run-time state and are not registered as data.
ENGINE_COMPONENT(Rigidbody) {
    type.Field("mass", &Rigidbody::mass)
        .Field("drag", &Rigidbody::drag)
        .Field("angularDrag", &Rigidbody::angularDrag)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("detectCollisions", &Rigidbody::detectCollisions)
        .Field("constraints", &Rigidbody::constraints)
        .Field("sleepThreshold", &Rigidbody::sleepThreshold);
}

ENGINE_COMPONENT(BoxCollider) {
    type.Field("isTrigger", &BoxCollider::isTrigger)
        .Field("center", &BoxCollider::center)
        .Field("size", &BoxCollider::size);
}

namespace {
// The collider fields are wrapped to count writes, while CheckDistance takes the bare number, so
// this unwraps it first.
void CheckFieldDistance(const engine::ColliderField<float>& v, engine::LoadContext& c, const std::string& p) {
    engine::CheckDistance(v.get(), c, p);
}
}  // namespace

ENGINE_COMPONENT(SphereCollider) {
    type.Field("isTrigger", &SphereCollider::isTrigger)
        .Field("center", &SphereCollider::center)
        .Field("radius", &SphereCollider::radius, CheckFieldDistance);
}

ENGINE_COMPONENT(CapsuleCollider) {
    type.Field("isTrigger", &CapsuleCollider::isTrigger)
        .Field("center", &CapsuleCollider::center)
        .Field("radius", &CapsuleCollider::radius, CheckFieldDistance)
        .Field("height", &CapsuleCollider::height, CheckFieldDistance)
        .Field("direction", &CapsuleCollider::direction);
}

ENGINE_COMPONENT(MeshCollider) {
    type.Field("isTrigger", &MeshCollider::isTrigger)
        .Field("vertices", &MeshCollider::vertices)
        .Field("triangles", &MeshCollider::triangles);
}

// These fields are plain values, so CheckDistance fits without the adapter. isTrigger is not
// registered, as KeyOf treats a character as solid whatever that flag says.
ENGINE_COMPONENT(CharacterController) {
    type.Field("center", &CharacterController::center)
        .Field("radius", &CharacterController::radius, engine::CheckDistance)
        .Field("height", &CharacterController::height)
        .Field("slopeLimit", &CharacterController::slopeLimit)
        .Field("stepOffset", &CharacterController::stepOffset)
        .Field("skinWidth", &CharacterController::skinWidth)
        .Field("minMoveDistance", &CharacterController::minMoveDistance);
}
