// Physics: rigid bodies, colliders, trigger and contact messages, ray casts and the character
// mover. Bodies step in fixed steps of Time::fixedDeltaTime inside the frame loop.
//
// Messages (to the behaviours of each collider's object and of its rigid body's object):
//   - trigger enter / stay (every fixed step) / exit, when one of two overlapping colliders is a
//     trigger and at least one of them has a rigid body or is a character mover;
//   - contact enter / stay / exit, for solid contacts where at least one body is dynamic;
//   - exit also when a side is disabled, deactivated or destroyed (sent at once).
// A collider belongs to the nearest enabled Rigidbody on its object or an ancestor; one without
// is static. Static and kinematic colliders follow their transforms at every step; dynamic
// bodies write theirs after every step.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/CountedField.h"
#include "engine/core/Data.h"
#include "engine/core/Math.h"
#include "engine/core/SceneSettings.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace engine {

class Rigidbody;
namespace physics_detail {
struct ColliderState;
struct BodyState;
class PhysicsWorld;
}  // namespace physics_detail

// How AddForce and AddTorque apply their argument.
enum class ForceMode {
    Force,           // continuous, mass-dependent (newtons), over the next step
    Acceleration,    // continuous, ignores mass
    Impulse,         // instant, mass-dependent
    VelocityChange,  // instant, ignores mass
};

// Bits of Rigidbody::constraints.
namespace RigidbodyConstraints {
inline constexpr int None = 0;
inline constexpr int FreezePositionX = 1 << 1;
inline constexpr int FreezePositionY = 1 << 2;
inline constexpr int FreezePositionZ = 1 << 3;
inline constexpr int FreezeRotationX = 1 << 4;
inline constexpr int FreezeRotationY = 1 << 5;
inline constexpr int FreezeRotationZ = 1 << 6;
inline constexpr int FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ;
inline constexpr int FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ;
inline constexpr int FreezeAll = FreezePosition | FreezeRotation;
}  // namespace RigidbodyConstraints

// A body moved by the simulation (dynamic) or by its transform (kinematic). Field changes take
// effect at the next step.
class Rigidbody : public Component {
public:
    float mass = 1;
    float drag = 0;  // linear damping per second
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    bool detectCollisions = true;  // off: its colliders touch and trigger nothing
    int constraints = RigidbodyConstraints::None;
    float sleepThreshold = 0.8f;  // speed below which it may fall asleep; 0 keeps it awake

    Vec3 velocity() const;
    void velocity(Vec3 v);
    Vec3 angularVelocity() const;  // radians per second
    void angularVelocity(Vec3 w);
    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    // Moves a kinematic body (or teleports a dynamic one) to the position by the next step.
    void MovePosition(Vec3 position);
    void MoveRotation(Quat rotation);
    Vec3 position() const;
    Quat rotation() const;
    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class physics_detail::PhysicsWorld;
    physics_detail::BodyState* state_ = nullptr;
    // Held here until the body is in the simulation, then applied at its next step.
    Vec3 velocity_{0, 0, 0};
    Vec3 angularVelocity_{0, 0, 0};
    Vec3 force_{0, 0, 0};
    Vec3 torque_{0, 0, 0};
};

namespace physics_detail {
// Writes of collider fields so far; a step that sees it move looks at every still collider again.
inline uint64_t colliderFieldWrites = 0;
// Every collider read at every step, as the step once did: the baseline of the headless frame
// benchmark, nothing else.
inline bool readEveryCollider = false;
}  // namespace physics_detail

// A field of a collider's shape: every write is noticed by the next step, so that still colliders
// need not be read at every step.
template <class T>
using ColliderField = CountedField<T, &physics_detail::colliderFieldWrites>;

// What a collider's shape is made of, in the collider's local space.
struct ColliderShape {
    enum Kind : int { Box, Sphere, Capsule, Mesh };
    Kind kind = Box;
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};                           // box
    float radius = 0.5f;                          // sphere, capsule
    float height = 2;                             // capsule, caps included
    int direction = 1;                            // capsule axis: 0 x, 1 y, 2 z
    const std::vector<Vec3>* vertices = nullptr;  // mesh
    const std::vector<int>* triangles = nullptr;
};

// The base of every collider. `isTrigger` colliders report overlaps and stop nothing.
class Collider : public Component {
public:
    ColliderField<bool> isTrigger = false;

    // The rigid body this collider moves with: the nearest enabled one on the object or above.
    Rigidbody* attachedRigidbody() const;
    virtual ColliderShape shape() const = 0;
    // The shape as world-space triangles (appended), for navigation building and debugging.
    void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& triangles) const;
    // World-space bounds of the shape, as the simulation last placed it.
    void Bounds(Vec3& min, Vec3& max) const;
    // The point of the shape nearest to `point` (the point itself when inside).
    Vec3 ClosestPoint(Vec3 point) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class physics_detail::PhysicsWorld;
    physics_detail::ColliderState* state_ = nullptr;
};

class BoxCollider : public Collider {
public:
    ColliderField<Vec3> center = Vec3(0, 0, 0);
    ColliderField<Vec3> size = Vec3(1, 1, 1);
    ColliderShape shape() const override;
};

class SphereCollider : public Collider {
public:
    ColliderField<Vec3> center = Vec3(0, 0, 0);
    ColliderField<float> radius = 0.5f;
    ColliderShape shape() const override;
};

class CapsuleCollider : public Collider {
public:
    ColliderField<Vec3> center = Vec3(0, 0, 0);
    ColliderField<float> radius = 0.5f;
    ColliderField<float> height = 2.0f;  // end to end, caps included
    ColliderField<int> direction = 1;    // 0 x, 1 y, 2 z
    ColliderShape shape() const override;
};

// Static triangle geometry such as the town's ground. On a dynamic body it is ignored with a
// warning (the simulation moves convex shapes only).
class MeshCollider : public Collider {
public:
    ColliderField<std::vector<Vec3>> vertices;  // local space
    ColliderField<std::vector<int>> triangles;  // three indices a triangle
    ColliderShape shape() const override;
};

// Bits of what the last CharacterController::Move touched.
namespace CollisionFlags {
inline constexpr int None = 0;
inline constexpr int Sides = 1;
inline constexpr int Above = 2;
inline constexpr int Below = 4;
}  // namespace CollisionFlags

// Moves an upright capsule by a displacement without forces: slides along solid colliders, steps
// over edges up to `stepOffset`, and walks slopes up to `slopeLimit`. For triggers and dynamic
// bodies it is a kinematic body.
class CharacterController : public Collider {
public:
    Vec3 center{0, 0, 0};
    float radius = 0.5f;
    float height = 2;
    float slopeLimit = 45;  // degrees
    float stepOffset = 0.3f;
    float skinWidth = 0.08f;
    float minMoveDistance = 0.001f;

    // Moves by the displacement; returns the CollisionFlags of what it touched.
    int Move(Vec3 displacement);
    // Moves at `speed` (units per second) along the ground, with gravity.
    bool SimpleMove(Vec3 speed);
    bool isGrounded() const { return (flags_ & CollisionFlags::Below) != 0; }
    int collisionFlags() const { return flags_; }
    Vec3 velocity() const { return velocity_; }
    ColliderShape shape() const override;

    void OnDisable() override;

private:
    int flags_ = CollisionFlags::None;
    Vec3 velocity_{0, 0, 0};
    float fallSpeed_ = 0;  // SimpleMove's own gravity
};

// One point of a contact, in world space; the normal points from the other collider to this one.
struct ContactPoint {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
    float separation = 0;
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// A contact as seen from one side: everything names the other party.
struct Collision {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    Vec3 relativeVelocity{0, 0, 0};  // the other's velocity minus this one's
    std::vector<ContactPoint> contacts;
    int contactCount() const { return int(contacts.size()); }
    ContactPoint GetContact(int i) const { return contacts.at(size_t(i)); }
};

struct RaycastHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    // The rigid body's transform if the collider has one, else the collider's.
    Transform* transform = nullptr;
    GameObject* gameObject = nullptr;  // the collider's object
};

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    static constexpr int kAllLayers = ~0;

    static Vec3 gravity();
    static void gravity(Vec3 g);

    // Ray casts. Triggers are hit; colliders containing the origin are not; the direction need
    // not be normalised. The default mask skips the "Ignore Raycast" layer.
    static bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                        int layerMask = LayerMask::kDefaultRaycastLayers);
    static bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                        int layerMask = LayerMask::kDefaultRaycastLayers);
    // Every collider on the ray, nearest first.
    static std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                                              int layerMask = LayerMask::kDefaultRaycastLayers);
    // A sphere swept along the ray; colliders it overlaps at the start are not hit.
    static bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                           int layerMask = LayerMask::kDefaultRaycastLayers);
    // Colliders touching or inside the sphere, in a stable order.
    static std::vector<Collider*> OverlapSphere(Vec3 center, float radius, int layerMask = kAllLayers);
    static bool CheckSphere(Vec3 center, float radius, int layerMask = kAllLayers);

    // The layer collision matrix; also read from the scene settings' "physics" block:
    // {"gravity": [x, y, z], "ignoreLayerCollisions": [[a, b], ...]} (layer numbers or names).
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    // Reports each problem of a scene's "physics" block as a load would, changing nothing.
    static void CheckSceneSettings(const Json& block, const SceneSettingsReport& report);
};

}  // namespace engine
