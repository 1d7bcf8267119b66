// The simulation behind the physics components: one Bullet world, the bookkeeping that maps its
// objects to colliders and bodies, and the pair lists that turn contacts into messages.
// Internal to engine/physics.
#pragma once

#include "engine/core/World.h"
#include "engine/physics/Physics.h"

#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace engine::physics_detail {

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

enum class Motion : uint8_t { Static, Kinematic, Dynamic };

// What a Bullet object stands for; its user index tells which (1 collider, 2 body).
enum : int { kCollider = 1, kBody = 2 };

// A primitive in world units with its pose, for exact ray and overlap tests.
struct Prim {
    ColliderShape::Kind kind = ColliderShape::Box;
    btVector3 half{0.5f, 0.5f, 0.5f};  // box half extents
    float radius = 0.5f;
    float halfSegment = 0;  // capsule: half length of the axis between the cap centres
    int axis = 1;
};

// Everything a step compares to notice that a collider changed.
// Laid out without padding, so that it compares bit for bit (a NaN size reads as unchanged).
struct ShapeKey {
    // Fixed widths, so that the layout is the same with 32-bit pointers (the web build).
    uint64_t meshVerts = 0, meshTris = 0;
    uint64_t meshData = 0;  // the address of the mesh's vertices
    ColliderShape::Kind kind = ColliderShape::Box;
    Vec3 center{0, 0, 0};
    Vec3 size{0, 0, 0};
    float radius = 0, height = 0;
    int32_t direction = 1;
    Vec3 scale{1, 1, 1};
    int32_t trigger = 0;
    int32_t layer = 0;
    int32_t unused = 0;
};
static_assert(sizeof(ShapeKey) == 88, "ShapeKey must have no padding");
// Bit-for-bit equality of two plain values whose size is a multiple of 8, without a call.
template <class T>
inline bool SameBits(const T& a, const T& b) {
    static_assert(sizeof(T) % 8 == 0);
    uint64_t x[sizeof(T) / 8], y[sizeof(T) / 8];
    std::memcpy(x, &a, sizeof(T));
    std::memcpy(y, &b, sizeof(T));
    uint64_t diff = 0;
    for (size_t i = 0; i < sizeof(T) / 8; ++i) diff |= x[i] ^ y[i];
    return diff == 0;
}
inline bool Same(const ShapeKey& a, const ShapeKey& b) { return SameBits(a, b); }

struct BodyState;

struct ColliderState {
    // What every step reads first, kept together.
    Collider* collider = nullptr;
    const Transform* transform = nullptr;
    ShapeKey key;
    Mat4 seen{0.0f};  // the transform last synced
    const Transform* parentSeen = nullptr;
    bool pending = false;
    bool part = false;  // a shape of body->object's compound
    bool inWorld = false;
    bool movedStatic = false;  // a static collider that has moved: simulated as kinematic
    Motion motion = Motion::Static;
    uint32_t id = 0;                      // registration order: pairs are sorted by it
    std::unique_ptr<btRigidBody> object;  // its own object; null while it is a part of a dynamic body

    CharacterController* character = nullptr;
    Prim prim;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::vector<btVector3> meshVerts;
    std::vector<int> meshIndices;
    BodyState* body = nullptr;  // the Rigidbody it belongs to, as last resolved
    int partIndex = -1;
    btTransform partOffset = btTransform::getIdentity();  // pose in the body's frame
    // Whether any behaviour would hear its messages, and the component counts that was seen at.
    bool heard = false;
    size_t heardAt = ~size_t(0);
};

struct BodyState {
    Rigidbody* rb = nullptr;
    uint32_t id = 0;
    std::vector<ColliderState*> parts;    // every collider attached to it
    std::unique_ptr<btRigidBody> object;  // only while dynamic
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder;  // for a dynamic body with no solid shape
    Mat4 written{0.0f};                          // the transform as the last step wrote it
    Vec3 before{0, 0, 0};                        // velocity at the start of the last step
    bool dynamic = false;
    bool pending = false;
    // Field values the Bullet body was set up with.
    float mass = 0, drag = 0, angularDrag = 0, sleep = 0;
    bool useGravity = true, isKinematic = false, detect = true;
    int constraints = 0;
};

struct Pair {
    ColliderState* a = nullptr;  // a->id < b->id
    ColliderState* b = nullptr;
    bool trigger = false;
    bool entered = false;
    bool dead = false;
    int firstPoint = 0, pointCount = 0;  // into the step's contact points
};

struct RawPoint {
    btVector3 pointA, pointB, normalOnB;
    float distance;
};

// A message waiting to be delivered.
struct Message {
    Collider* a = nullptr;
    Collider* b = nullptr;
    MessagePhase phase = MessagePhase::Enter;
    bool trigger = true;
    int pair = -1;                       // index into the current pairs, checked before delivery; -1: always deliver
    int firstPoint = 0, pointCount = 0;  // into the step's contact points
};

// One contact point of the step, between two colliders in id order.
struct Candidate {
    uint64_t key;
    int order;
    ColliderState* a;
    ColliderState* b;
    bool trigger;
    RawPoint point;
};

class PhysicsWorld;
// Where a collider stands, read off its transform; a dynamic body's pose.
btTransform PoseFromTransform(const ColliderState& s);
btTransform BodyPose(const Rigidbody& rb);
// Lets Bullet pair only what may touch: layers, own objects and bodies, triggers and bodies.
std::unique_ptr<btOverlapFilterCallback> MakePairFilter(const PhysicsWorld& world);

class PhysicsWorld final : public EngineModule {
public:
    static PhysicsWorld& Instance();

    // Component hooks.
    void Add(Collider* c);
    void Remove(Collider* c);
    void Add(Rigidbody* rb);
    void Remove(Rigidbody* rb);
    // Builds whatever was added or changed since the last step, so queries see it.
    void Flush();

    void FixedStep(float dt) override;
    void SceneLoaded() override;
    void Reset() override;

    btDiscreteDynamicsWorld* world() { return world_.get(); }
    Vec3 gravity() const { return gravity_; }
    void gravity(Vec3 g);
    bool LayersCollide(int a, int b) const { return (ignore_[a & 31] & (1u << (b & 31))) == 0; }
    void IgnoreLayers(int a, int b, bool ignore);
    // Whether two colliders may touch (layers, same body or object, detection on).
    bool MayTouch(const ColliderState& a, const ColliderState& b) const;
    static ColliderState* StateOf(const btCollisionObject* o, int part);
    static ColliderState* StateOf(const Collider* c) { return c->state_; }
    static BodyState* StateOf(const Rigidbody* rb) { return rb->state_; }
    // World pose of a collider's shape as the simulation has it.
    static btTransform PoseOf(const ColliderState& s);
    // Places a character's capsule at once (it moves between steps).
    void PlaceNow(ColliderState& s);
    // Wakes the dynamic bodies whose bounds touch the box.
    void WakeIn(const btVector3& min, const btVector3& max);
    std::vector<ColliderState*> Colliders() const;

private:
    PhysicsWorld();
    ~PhysicsWorld() override;
    void EnsureWorld();
    void Register();
    void ApplySettings();
    void Build(ColliderState& s);
    void MoveToBody(ColliderState& s, BodyState* b);
    void MakeShape(ColliderState& s);
    void PlaceAlone(ColliderState& s);
    void Unplace(ColliderState& s);
    void RebuildBody(BodyState& b);
    void TearDownBody(BodyState& b);
    void SyncBodies(float dt);
    void SyncColliders();
    // Still colliders (static ones) are left out of the step until their transform, their layer or
    // a collider field is written.
    void Sync(size_t index);
    void Wake(ColliderState& s);
    void Rest(size_t index);
    static void Moved(Transform& t);
    int moveWatcher_ = -1;
    void WriteBack();
    void CollectPairs();
    void GatherCandidates(std::vector<Candidate>& cands);
    void GroupIntoPairs(std::vector<Candidate>& cands);
    void QueueMessages();
    void Drain();
    static bool Heard(ColliderState& s);
    void Deliver(const Message& m);
    void Refilter();
    Motion ResolveMotion(ColliderState& s, Rigidbody* rb) const;

    bool registered_ = false;
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::unique_ptr<btOverlapFilterCallback> filter_;

    std::vector<std::unique_ptr<ColliderState>> colliders_;  // in registration order
    std::vector<uint8_t> resting_;                           // beside colliders_: left out of the step
    uint64_t fieldWritesSeen_ = 0;
    std::vector<std::unique_ptr<BodyState>> bodies_;
    std::vector<ColliderState*> pendingColliders_;
    std::vector<BodyState*> pendingBodies_;
    uint32_t nextId_ = 0;
    bool refilter_ = false;

    std::vector<Pair> pairs_;  // last step's, sorted by ids
    std::vector<Pair> scratch_;
    std::vector<RawPoint> points_;
    std::deque<Message> queue_;
    bool draining_ = false;

    Vec3 gravity_{0, -9.81f, 0};
    uint32_t ignore_[32] = {};
};

}  // namespace engine::physics_detail
