// The simulation: keeps Bullet's objects in step with the components, runs one Bullet step per
// fixed step, and turns the step's contacts into trigger and contact messages.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::physics_detail {

namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// Sizes that Bullet cannot use become small but valid, with one warning naming the object.
float SafeLength(float v, const Collider& c, const char* what) {
    if (!std::isfinite(v) || v < 0) {
        Log::Warning("{} of the collider on '{}' is {}; using 0", what, c.gameObject().name(), v);
        return 0;
    }
    return v;
}

struct Profile {
    uint32_t layers = 0;
    const GameObject* go = nullptr;
    const Rigidbody* rb = nullptr;
    bool trigger = false;
    bool dynamic = false;
    bool hasBody = false;  // a rigid body or a character mover
    bool detect = true;
};

Profile ProfileOf(const btCollisionObject* o) {
    Profile p;
    if (o->getUserIndex() == kCollider) {
        auto* s = static_cast<const ColliderState*>(o->getUserPointer());
        p.layers = 1u << (s->key.layer & 31);
        p.go = &s->collider->gameObject();
        p.rb = s->body ? s->body->rb : nullptr;
        p.trigger = s->key.trigger;
        p.dynamic = s->motion == Motion::Dynamic;
        p.hasBody = s->body != nullptr || s->character != nullptr;
        p.detect = !s->body || s->body->detect;
    } else if (o->getUserIndex() == kBody) {
        auto* b = static_cast<const BodyState*>(o->getUserPointer());
        for (const ColliderState* s : b->parts)
            if (s->part) p.layers |= 1u << (s->key.layer & 31);
        p.go = &b->rb->gameObject();
        p.rb = b->rb;
        p.dynamic = true;
        p.hasBody = true;
        p.detect = b->detect;
    }
    return p;
}

class PairFilter final : public btOverlapFilterCallback {
public:
    explicit PairFilter(const PhysicsWorld& w) : w_(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        if (!o0 || !o1 || o0->getUserIndex() == 0 || o1->getUserIndex() == 0) return true;  // query objects
        Profile a = ProfileOf(o0), b = ProfileOf(o1);
        if (!a.detect || !b.detect || !a.layers || !b.layers) return false;
        if (a.go == b.go || (a.rb && a.rb == b.rb)) return false;
        bool layers = false;
        for (int i = 0; i < 32 && !layers; ++i)
            if (a.layers & (1u << i))
                for (int j = 0; j < 32 && !layers; ++j)
                    if ((b.layers & (1u << j)) && w_.LayersCollide(i, j)) layers = true;
        if (!layers) return false;
        if (a.trigger || b.trigger) return a.hasBody || b.hasBody;
        return a.dynamic || b.dynamic;
    }

private:
    const PhysicsWorld& w_;
};

btTransform PoseFromTransform(const ColliderState& s) {
    const Transform& t = s.collider->transform();
    ColliderShape sh = s.collider->shape();
    Vec3 c = t.TransformPoint(sh.center);
    btTransform pose;
    pose.setOrigin(ToBt(c));
    pose.setRotation(s.character ? btQuaternion::getIdentity() : ToBt(t.rotation()));
    return pose;
}

btTransform BodyPose(const Rigidbody& rb) {
    btTransform pose;
    pose.setOrigin(ToBt(rb.transform().position()));
    pose.setRotation(ToBt(rb.transform().rotation()));
    return pose;
}

bool SameMatrix(const Mat4& a, const Mat4& b) { return SameBits(a, b); }
bool SameScale(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

// The scale is left as it was: a changed scale shows in the transform's matrix first.
ShapeKey KeyOf(const ColliderState& s, bool withScale = true) {
    ShapeKey k;
    ColliderShape sh = s.collider->shape();
    k.kind = sh.kind;
    k.center = sh.center;
    k.size = sh.size;
    k.radius = sh.radius;
    k.height = sh.height;
    k.direction = sh.direction;
    if (sh.vertices) {
        k.meshVerts = sh.vertices->size();
        k.meshData = sh.vertices->data();
    }
    if (sh.triangles) k.meshTris = sh.triangles->size();
    k.scale = withScale ? s.collider->transform().lossyScale() : s.key.scale;
    k.trigger = s.character ? false : s.collider->isTrigger;
    k.layer = s.collider->gameObject().layer();
    return k;
}

class WakeCallback final : public btBroadphaseAabbCallback {
public:
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (o && o->getUserIndex() == kBody && !o->isActive()) o->activate(true);
        return true;
    }
};

}  // namespace

PhysicsWorld& PhysicsWorld::Instance() {
    static PhysicsWorld w;
    return w;
}

PhysicsWorld::PhysicsWorld() = default;

PhysicsWorld::~PhysicsWorld() {
    // Components may be gone by now: only take Bullet's objects out before the world goes.
    if (!world_) return;
    for (auto& b : bodies_)
        if (b->object) world_->removeRigidBody(b->object.get());
    for (auto& s : colliders_)
        if (s->object && s->inWorld) world_->removeRigidBody(s->object.get());
}

void PhysicsWorld::EnsureWorld() {
    if (world_) return;
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    filter_ = std::make_unique<PairFilter>(*this);
    world_->getPairCache()->setOverlapFilterCallback(filter_.get());
    world_->setGravity(ToBt(gravity_));
    // Static objects keep their bounds until they move; we update those ourselves.
    world_->setForceUpdateAllAabbs(false);
}

void PhysicsWorld::Register() {
    if (registered_) return;
    registered_ = true;
    World::AddModule(this);
    ApplySettings();
}

void PhysicsWorld::gravity(Vec3 g) {
    if (!Finite(g)) {
        Log::Warning("gravity ({}, {}, {}) is not a finite vector; it stays as it was", g.x, g.y, g.z);
        return;
    }
    gravity_ = g;
    if (world_) world_->setGravity(ToBt(g));
}

void PhysicsWorld::IgnoreLayers(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::Warning("layer collision {} / {}: layers are 0 to 31; nothing changed", a, b);
        return;
    }
    if (!LayersCollide(a, b) == ignore) return;
    if (ignore) {
        ignore_[a] |= 1u << b;
        ignore_[b] |= 1u << a;
    } else {
        ignore_[a] &= ~(1u << b);
        ignore_[b] &= ~(1u << a);
    }
    refilter_ = true;
}

bool PhysicsWorld::MayTouch(const ColliderState& a, const ColliderState& b) const {
    if (!LayersCollide(a.key.layer, b.key.layer)) return false;
    if (&a.collider->gameObject() == &b.collider->gameObject()) return false;
    if (a.body && a.body == b.body) return false;
    if ((a.body && !a.body->detect) || (b.body && !b.body->detect)) return false;
    return true;
}

void PhysicsWorld::ApplySettings() {
    const Json& all = World::sceneSettings();
    if (!all.is_object() || !all.contains("physics")) return;
    const Json& p = all["physics"];
    if (!p.is_object()) {
        Log::Warning("scene settings: \"physics\" should be an object; ignored");
        return;
    }
    if (p.contains("gravity")) {
        const Json& g = p["gravity"];
        if (g.is_array() && g.size() == 3 && g[0].is_number() && g[1].is_number() && g[2].is_number())
            gravity(Vec3(g[0].get<float>(), g[1].get<float>(), g[2].get<float>()));
        else
            Log::Warning("scene settings: physics/gravity should be [x, y, z]; ignored");
    }
    if (p.contains("ignoreLayerCollisions")) {
        const Json& list = p["ignoreLayerCollisions"];
        if (!list.is_array()) {
            Log::Warning("scene settings: physics/ignoreLayerCollisions should be a list of [a, b]; ignored");
            return;
        }
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) IgnoreLayers(i, j, false);
        auto layerOf = [](const Json& v) {
            if (v.is_number_integer()) return v.get<int>();
            if (v.is_string()) return LayerMask::NameToLayer(v.get<std::string>());
            return -1;
        };
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& e = list[i];
            int a = e.is_array() && e.size() == 2 ? layerOf(e[0]) : -1;
            int b = e.is_array() && e.size() == 2 ? layerOf(e[1]) : -1;
            if (a < 0 || b < 0 || a > 31 || b > 31) {
                Log::Warning("scene settings: physics/ignoreLayerCollisions/{} is not a pair of layers; skipped", i);
                continue;
            }
            IgnoreLayers(a, b, true);
        }
    }
}

void PhysicsWorld::SceneLoaded() { ApplySettings(); }

// --- components coming and going --------------------------------------------------------------

void PhysicsWorld::Add(Collider* c) {
    if (c->state_) return;
    Register();
    EnsureWorld();
    auto s = std::make_unique<ColliderState>();
    s->collider = c;
    s->transform = &c->transform();
    s->character = dynamic_cast<CharacterController*>(c);
    s->id = ++nextId_;
    s->pending = true;
    c->state_ = s.get();
    pendingColliders_.push_back(s.get());
    colliders_.push_back(std::move(s));
}

void PhysicsWorld::Remove(Collider* c) {
    ColliderState* s = c->state_;
    if (!s) return;
    // The other side learns at once that the pair is over: the collider may be about to go.
    for (Pair& p : pairs_) {
        if (p.dead || (p.a != s && p.b != s)) continue;
        p.dead = true;
        if (p.entered) {
            Message m;
            m.a = p.a->collider;
            m.b = p.b->collider;
            m.phase = MessagePhase::Exit;
            m.trigger = p.trigger;
            queue_.push_back(m);
        }
    }
    Unplace(*s);
    if (s->body) {
        std::erase(s->body->parts, s);
        if (!s->body->pending) {
            s->body->pending = true;
            pendingBodies_.push_back(s->body);
        }
    }
    std::erase(pendingColliders_, s);
    c->state_ = nullptr;
    auto it = std::lower_bound(colliders_.begin(), colliders_.end(), s->id,
                               [](const std::unique_ptr<ColliderState>& e, uint32_t id) { return e->id < id; });
    if (it != colliders_.end() && it->get() == s) colliders_.erase(it);
    Drain();
}

void PhysicsWorld::Add(Rigidbody* rb) {
    if (rb->state_) return;
    Register();
    EnsureWorld();
    auto b = std::make_unique<BodyState>();
    b->rb = rb;
    b->id = ++nextId_;
    b->pending = true;
    b->isKinematic = rb->isKinematic;
    b->detect = rb->detectCollisions;
    rb->state_ = b.get();
    pendingBodies_.push_back(b.get());
    // Colliders below it now move with it.
    for (Collider* c : rb->gameObject().GetComponentsInChildren<Collider>())
        if (c->state_ && !c->state_->pending) {
            c->state_->pending = true;
            pendingColliders_.push_back(c->state_);
        }
    bodies_.push_back(std::move(b));
}

void PhysicsWorld::Remove(Rigidbody* rb) {
    BodyState* b = rb->state_;
    if (!b) return;
    TearDownBody(*b);
    for (ColliderState* s : b->parts) {
        s->body = nullptr;
        s->part = false;  // its shape left the simulation with the body
        if (!s->pending) {
            s->pending = true;
            pendingColliders_.push_back(s);
        }
    }
    std::erase(pendingBodies_, b);
    rb->state_ = nullptr;
    auto it = std::find_if(bodies_.begin(), bodies_.end(), [b](auto& e) { return e.get() == b; });
    if (it != bodies_.end()) bodies_.erase(it);
}

void PhysicsWorld::Flush() {
    if (refilter_) {
        refilter_ = false;
        for (auto& s : colliders_)
            if (!s->pending) {
                s->pending = true;
                pendingColliders_.push_back(s.get());
            }
        for (auto& b : bodies_)
            if (!b->pending) {
                b->pending = true;
                pendingBodies_.push_back(b.get());
            }
    }
    while (!pendingColliders_.empty() || !pendingBodies_.empty()) {
        auto cs = std::move(pendingColliders_);
        pendingColliders_.clear();
        std::sort(cs.begin(), cs.end(), [](auto* x, auto* y) { return x->id < y->id; });
        for (ColliderState* s : cs) {
            s->pending = false;
            Build(*s);
        }
        auto bs = std::move(pendingBodies_);
        pendingBodies_.clear();
        std::sort(bs.begin(), bs.end(), [](auto* x, auto* y) { return x->id < y->id; });
        for (BodyState* b : bs) {
            b->pending = false;
            RebuildBody(*b);
        }
    }
}

Motion PhysicsWorld::ResolveMotion(ColliderState& s, Rigidbody* rb) const {
    if (s.character) return Motion::Kinematic;
    if (rb) return rb->isKinematic ? Motion::Kinematic : Motion::Dynamic;
    return s.movedStatic ? Motion::Kinematic : Motion::Static;
}

void PhysicsWorld::Unplace(ColliderState& s) {
    if (s.object) {
        if (s.inWorld) world_->removeRigidBody(s.object.get());
        s.object.reset();
    }
    s.inWorld = false;
    if (s.part && s.body) {
        // The compound points at this shape: take the body out before the shape goes.
        TearDownBody(*s.body);
        if (!s.body->pending) {
            s.body->pending = true;
            pendingBodies_.push_back(s.body);
        }
    }
    s.part = false;
    s.partIndex = -1;
}

void PhysicsWorld::Build(ColliderState& s) {
    Unplace(s);
    Collider& c = *s.collider;
    Rigidbody* rb = c.attachedRigidbody();
    BodyState* b = rb ? rb->state_ : nullptr;
    rb = b ? b->rb : nullptr;
    if (b != s.body) {
        for (BodyState* side : {s.body, b}) {
            if (!side) continue;
            if (side == s.body)
                std::erase(side->parts, &s);
            else
                side->parts.push_back(&s);
            if (!side->pending) {
                side->pending = true;
                pendingBodies_.push_back(side);
            }
        }
        s.body = b;
    }
    s.key = KeyOf(s);
    s.parentSeen = c.transform().parent();
    s.heardAt = ~size_t(0);
    s.motion = ResolveMotion(s, rb);
    s.shape.reset();
    s.meshArray.reset();

    // The shape, with the object's scale baked in.
    const ShapeKey& k = s.key;
    Vec3 sc = glm::abs(k.scale);
    switch (k.kind) {
        case ColliderShape::Box: {
            Vec3 size = k.size;
            if (!Finite(size)) {
                Log::Warning("size of the box collider on '{}' is not finite; using 1", c.gameObject().name());
                size = Vec3(1);
            }
            Vec3 half = glm::max(glm::abs(size) * sc * 0.5f, Vec3(1e-4f));
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            box->setMargin(std::min(0.04f, std::min({half.x, half.y, half.z}) * 0.5f));
            s.prim.kind = ColliderShape::Box;
            s.prim.half = ToBt(half);
            s.shape = std::move(box);
            break;
        }
        case ColliderShape::Sphere: {
            float r = SafeLength(k.radius, c, "radius") * std::max({sc.x, sc.y, sc.z});
            r = std::max(r, 1e-4f);
            s.shape = std::make_unique<btSphereShape>(r);
            s.prim.kind = ColliderShape::Sphere;
            s.prim.radius = r;
            break;
        }
        case ColliderShape::Capsule: {
            int axis = k.direction;
            if (axis < 0 || axis > 2) {
                Log::Warning("direction {} of the capsule on '{}' is not 0, 1 or 2; using 1", axis, c.gameObject().name());
                axis = 1;
            }
            if (s.character) axis = 1;
            float side = axis == 0 ? MaxAbs(sc.y, sc.z) : axis == 1 ? MaxAbs(sc.x, sc.z) : MaxAbs(sc.x, sc.y);
            float r = std::max(SafeLength(k.radius, c, "radius") * side, 1e-4f);
            float h = SafeLength(k.height, c, "height") * sc[axis];
            float cyl = std::max(0.0f, h - 2 * r);
            if (axis == 0)
                s.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
            else if (axis == 1)
                s.shape = std::make_unique<btCapsuleShape>(r, cyl);
            else
                s.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
            s.prim.kind = ColliderShape::Capsule;
            s.prim.radius = r;
            s.prim.halfSegment = cyl * 0.5f;
            s.prim.axis = axis;
            break;
        }
        case ColliderShape::Mesh: {
            ColliderShape sh = c.shape();
            s.meshVerts.clear();
            s.meshIndices.clear();
            const auto& verts = *sh.vertices;
            const auto& tris = *sh.triangles;
            for (const Vec3& v : verts) s.meshVerts.push_back(ToBt(v * k.scale));
            bool bad = tris.size() % 3 != 0;
            for (size_t i = 0; i + 2 < tris.size(); i += 3) {
                int a = tris[i], b2 = tris[i + 1], c2 = tris[i + 2];
                int n = int(verts.size());
                if (a < 0 || b2 < 0 || c2 < 0 || a >= n || b2 >= n || c2 >= n) {
                    bad = true;
                    continue;
                }
                s.meshIndices.insert(s.meshIndices.end(), {a, b2, c2});
            }
            if (bad)
                Log::Warning("mesh collider on '{}' has triangles with indices outside its {} vertices; they are skipped",
                             c.gameObject().name(), verts.size());
            s.prim.kind = ColliderShape::Mesh;
            if (s.meshIndices.empty()) break;  // nothing to collide with
            btIndexedMesh im;
            im.m_numTriangles = int(s.meshIndices.size() / 3);
            im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(s.meshIndices.data());
            im.m_triangleIndexStride = 3 * sizeof(int);
            im.m_numVertices = int(s.meshVerts.size());
            im.m_vertexBase = reinterpret_cast<const unsigned char*>(s.meshVerts.data());
            im.m_vertexStride = sizeof(btVector3);
            im.m_vertexType = PHY_FLOAT;
            im.m_indexType = PHY_INTEGER;
            s.meshArray = std::make_unique<btTriangleIndexVertexArray>();
            s.meshArray->addIndexedMesh(im, PHY_INTEGER);
            s.shape = std::make_unique<btBvhTriangleMeshShape>(s.meshArray.get(), true);
            break;
        }
    }
    if (!s.shape) return;

    if (s.motion == Motion::Dynamic && !k.trigger) {
        if (k.kind != ColliderShape::Mesh) {
            s.part = true;  // the body's rebuild puts it in its compound
            if (!b->pending) {
                b->pending = true;
                pendingBodies_.push_back(b);
            }
            return;
        }
        Log::Warning("mesh collider on '{}' is on a dynamic body; it only follows its transform", c.gameObject().name());
    }

    btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, s.shape.get());
    ci.m_friction = 0.6f;
    s.object = std::make_unique<btRigidBody>(ci);
    btRigidBody* o = s.object.get();
    int flags = o->getCollisionFlags();
    bool kinematic = s.motion != Motion::Static;
    if (kinematic) flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
    if (k.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o->setCollisionFlags(flags);
    o->setUserPointer(&s);
    o->setUserIndex(kCollider);
    btTransform pose = PoseFromTransform(s);
    o->setWorldTransform(pose);
    o->setInterpolationWorldTransform(pose);
    s.seen = c.transform().localToWorldMatrix();
    world_->addRigidBody(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    if (kinematic) o->setActivationState(DISABLE_DEACTIVATION);
    s.inWorld = true;
    // Bodies asleep where it appeared would not notice it.
    btVector3 mn, mx;
    o->getCollisionShape()->getAabb(pose, mn, mx);
    WakeIn(mn, mx);
}

void PhysicsWorld::TearDownBody(BodyState& b) {
    if (!b.object) return;
    b.rb->velocity_ = FromBt(b.object->getLinearVelocity());
    b.rb->angularVelocity_ = FromBt(b.object->getAngularVelocity());
    world_->removeRigidBody(b.object.get());
    b.object.reset();
    b.compound.reset();
    b.placeholder.reset();
    for (ColliderState* s : b.parts) s->partIndex = -1;
    b.dynamic = false;
}

namespace {
btVector3 Factor(int constraints, int x, int y, int z) {
    return btVector3((constraints & x) ? 0 : 1, (constraints & y) ? 0 : 1, (constraints & z) ? 0 : 1);
}
}  // namespace

void PhysicsWorld::RebuildBody(BodyState& b) {
    TearDownBody(b);
    Rigidbody& rb = *b.rb;
    b.isKinematic = rb.isKinematic;
    b.detect = rb.detectCollisions;
    if (rb.isKinematic) return;  // its colliders follow the transform on their own

    std::vector<ColliderState*> solid;
    for (ColliderState* s : b.parts)
        if (s->part && s->shape) solid.push_back(s);
    std::sort(solid.begin(), solid.end(), [](auto* x, auto* y) { return x->id < y->id; });

    btTransform pose = BodyPose(rb);
    btCollisionShape* shape = nullptr;
    btTransform single = solid.size() == 1 ? pose.inverse() * PoseFromTransform(*solid[0]) : btTransform::getIdentity();
    if (solid.size() == 1 && single.getOrigin().length2() < 1e-12f && std::fabs(single.getRotation().w()) > 1 - 1e-6f) {
        shape = solid[0]->shape.get();
        solid[0]->partIndex = 0;
        solid[0]->partOffset = btTransform::getIdentity();
    } else if (!solid.empty()) {
        b.compound = std::make_unique<btCompoundShape>(true, int(solid.size()));
        btTransform inv = pose.inverse();
        for (size_t i = 0; i < solid.size(); ++i) {
            btTransform offset = inv * PoseFromTransform(*solid[i]);
            b.compound->addChildShape(offset, solid[i]->shape.get());
            solid[i]->partIndex = int(i);
            solid[i]->partOffset = offset;
        }
        shape = b.compound.get();
    } else {
        b.placeholder = std::make_unique<btSphereShape>(0.1f);
        shape = b.placeholder.get();
    }

    float mass = rb.mass;
    if (!std::isfinite(mass) || mass <= 0) {
        Log::Warning("mass {} of the rigid body on '{}' is not positive; using 1", mass, rb.gameObject().name());
        mass = 1;
        rb.mass = 1;
    }
    btVector3 inertia(0, 0, 0);
    shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
    ci.m_startWorldTransform = pose;
    ci.m_friction = 0.6f;
    b.object = std::make_unique<btRigidBody>(ci);
    btRigidBody* o = b.object.get();
    o->setUserPointer(&b);
    o->setUserIndex(kBody);
    if (solid.empty()) o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    world_->addRigidBody(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    b.dynamic = true;
    b.mass = mass;
    b.useGravity = rb.useGravity;
    b.constraints = rb.constraints;
    o->setFlags(rb.useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
    o->setGravity(rb.useGravity ? ToBt(gravity_) : btVector3(0, 0, 0));
    o->setLinearFactor(Factor(rb.constraints, RigidbodyConstraints::FreezePositionX, RigidbodyConstraints::FreezePositionY,
                              RigidbodyConstraints::FreezePositionZ));
    o->setAngularFactor(Factor(rb.constraints, RigidbodyConstraints::FreezeRotationX, RigidbodyConstraints::FreezeRotationY,
                               RigidbodyConstraints::FreezeRotationZ));
    o->setLinearVelocity(ToBt(rb.velocity_));
    o->setAngularVelocity(ToBt(rb.angularVelocity_));
    b.sleep = rb.sleepThreshold;
    o->setSleepingThresholds(std::max(0.0f, rb.sleepThreshold), std::max(0.0f, rb.sleepThreshold) * 1.25f);
    b.written = rb.transform().localToWorldMatrix();
}

// --- the step ---------------------------------------------------------------------------------

void PhysicsWorld::SyncBodies(float dt) {
    for (auto& bp : bodies_) {
        BodyState& b = *bp;
        Rigidbody& rb = *b.rb;
        if (rb.isKinematic != b.isKinematic || rb.detectCollisions != b.detect) {
            // Its colliders change role: rebuild them and the body.
            b.isKinematic = rb.isKinematic;
            b.detect = rb.detectCollisions;
            for (ColliderState* s : b.parts)
                if (!s->pending) {
                    s->pending = true;
                    pendingColliders_.push_back(s);
                }
            if (!b.pending) {
                b.pending = true;
                pendingBodies_.push_back(&b);
            }
        }
    }
    Flush();
    SyncColliders();
    Flush();
    for (auto& bp : bodies_) {
        BodyState& b = *bp;
        Rigidbody& rb = *b.rb;
        if (!b.object) {
            rb.force_ = rb.torque_ = Vec3(0);
            continue;
        }
        btRigidBody* o = b.object.get();
        if (rb.mass != b.mass && std::isfinite(rb.mass) && rb.mass > 0) {
            btVector3 inertia(0, 0, 0);
            o->getCollisionShape()->calculateLocalInertia(rb.mass, inertia);
            o->setMassProps(rb.mass, inertia);
            o->updateInertiaTensor();
            b.mass = rb.mass;
        }
        if (rb.useGravity != b.useGravity) {
            b.useGravity = rb.useGravity;
            o->setFlags(rb.useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
            o->activate(true);
        }
        o->setGravity(rb.useGravity ? ToBt(gravity_) : btVector3(0, 0, 0));
        if (rb.sleepThreshold != b.sleep) {
            b.sleep = rb.sleepThreshold;
            o->setSleepingThresholds(std::max(0.0f, rb.sleepThreshold), std::max(0.0f, rb.sleepThreshold) * 1.25f);
        }
        if (rb.constraints != b.constraints) {
            b.constraints = rb.constraints;
            o->setLinearFactor(Factor(rb.constraints, RigidbodyConstraints::FreezePositionX,
                                      RigidbodyConstraints::FreezePositionY, RigidbodyConstraints::FreezePositionZ));
            o->setAngularFactor(Factor(rb.constraints, RigidbodyConstraints::FreezeRotationX,
                                       RigidbodyConstraints::FreezeRotationY, RigidbodyConstraints::FreezeRotationZ));
        }
        // Moved by the game since the last step: a teleport.
        const Mat4& m = rb.transform().localToWorldMatrix();
        if (!SameMatrix(m, b.written)) {
            btTransform pose = BodyPose(rb);
            o->setWorldTransform(pose);
            o->setInterpolationWorldTransform(pose);
            o->activate(true);
            b.written = m;
        }
        if (rb.force_ != Vec3(0) || rb.torque_ != Vec3(0)) {
            o->applyCentralForce(ToBt(rb.force_));
            o->applyTorque(ToBt(rb.torque_));
            o->activate(true);
            rb.force_ = rb.torque_ = Vec3(0);
        }
        b.before = FromBt(o->getLinearVelocity());
        if (o->isActive()) {
            if (rb.drag > 0) o->setLinearVelocity(o->getLinearVelocity() * (1.0f / (1.0f + rb.drag * dt)));
            if (rb.angularDrag > 0)
                o->setAngularVelocity(o->getAngularVelocity() * (1.0f / (1.0f + rb.angularDrag * dt)));
        }
    }
}

void PhysicsWorld::SyncColliders() {
    // Build may not add or remove entries, so plain iteration is safe. The loop is bound by
    // memory, not work: fetch the next entries' state, component and transform ahead.
    const size_t n = colliders_.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n) __builtin_prefetch(colliders_[i + 8].get());
        if (i + 4 < n) __builtin_prefetch(colliders_[i + 4]->collider);
        if (i + 2 < n) {
            __builtin_prefetch(colliders_[i + 2]->transform);
            __builtin_prefetch(reinterpret_cast<const char*>(colliders_[i + 2]->transform) + 64);
        }
        ColliderState& s = *colliders_[i];
        if (s.pending) continue;
        const Transform& t = *s.transform;
        if (t.parent() != s.parentSeen) {
            Build(s);  // moved under another object: maybe another body
            continue;
        }
        const Mat4& m = t.localToWorldMatrix();
        bool moved = !SameMatrix(m, s.seen);
        if (!Same(KeyOf(s, false), s.key) || (moved && !SameScale(t.lossyScale(), s.key.scale))) {
            Build(s);
            continue;
        }
        if (!moved) continue;
        s.seen = m;
        if (!s.object) continue;
        if (s.motion == Motion::Static) {
            s.movedStatic = true;  // from now on it is simulated as kinematic
            Build(s);
            continue;
        }
        s.object->setWorldTransform(PoseFromTransform(s));
        world_->updateSingleAabb(s.object.get());
    }
}

void PhysicsWorld::PlaceNow(ColliderState& s) {
    if (!s.object) return;
    // Placed, not moved: bodies it stops against are not shoved by its speed.
    btTransform pose = PoseFromTransform(s);
    s.object->setWorldTransform(pose);
    s.object->setInterpolationWorldTransform(pose);
    world_->updateSingleAabb(s.object.get());
    s.seen = s.collider->transform().localToWorldMatrix();
}

void PhysicsWorld::WriteBack() {
    for (auto& bp : bodies_) {
        BodyState& b = *bp;
        if (!b.object || !b.object->isActive()) continue;
        const btTransform& t = b.object->getWorldTransform();
        Transform& tr = b.rb->transform();
        tr.SetPositionAndRotation(FromBt(t.getOrigin()), glm::normalize(FromBt(t.getRotation())));
        b.written = tr.localToWorldMatrix();
    }
}

namespace {
bool HasBehaviour(const GameObject& go) {
    for (auto& c : go.components())
        if (c->type().isBehaviour) return true;
    return false;
}
}  // namespace

bool PhysicsWorld::Heard(ColliderState& s) {
    const GameObject& go = s.collider->gameObject();
    const GameObject* bodyGo = s.body ? &s.body->rb->gameObject() : nullptr;
    if (bodyGo == &go) bodyGo = nullptr;
    size_t n = go.components().size() + (bodyGo ? bodyGo->components().size() << 16 : 0);
    if (n != s.heardAt) {
        s.heardAt = n;
        s.heard = HasBehaviour(go) || (bodyGo && HasBehaviour(*bodyGo));
    }
    return s.heard;
}

ColliderState* PhysicsWorld::StateOf(const btCollisionObject* o, int part) {
    if (o->getUserIndex() == kCollider) return static_cast<ColliderState*>(o->getUserPointer());
    if (o->getUserIndex() != kBody) return nullptr;
    auto* b = static_cast<BodyState*>(o->getUserPointer());
    ColliderState* only = nullptr;
    int solid = 0;
    for (ColliderState* s : b->parts) {
        if (!s->part) continue;
        ++solid;
        only = s;
        if (s->partIndex == part) return s;
    }
    return solid == 1 ? only : nullptr;
}

btTransform PhysicsWorld::PoseOf(const ColliderState& s) {
    if (s.object) return s.object->getWorldTransform();
    if (s.part && s.body && s.body->object) return s.body->object->getWorldTransform() * s.partOffset;
    return PoseFromTransform(s);
}

void PhysicsWorld::WakeIn(const btVector3& min, const btVector3& max) {
    if (bodies_.empty()) return;
    WakeCallback cb;
    broadphase_->aabbTest(min, max, cb);
}

std::vector<ColliderState*> PhysicsWorld::Colliders() const {
    std::vector<ColliderState*> out;
    out.reserve(colliders_.size());
    for (auto& s : colliders_) out.push_back(s.get());
    return out;
}

namespace {
struct Candidate {
    uint64_t key;
    int order;
    ColliderState* a;
    ColliderState* b;
    bool trigger;
    RawPoint point;
};
}  // namespace

void PhysicsWorld::CollectPairs() {
    static thread_local std::vector<Candidate> cands;
    cands.clear();
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        if (np == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        for (int j = 0; j < np; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            ColliderState* s0 = StateOf(o0, pt.m_index0);
            ColliderState* s1 = StateOf(o1, pt.m_index1);
            if (!s0 || !s1 || s0 == s1) continue;
            // A pair nobody would hear needs no bookkeeping: a behaviour added later hears
            // stays from then on, as it would have anyway.
            if (!Heard(*s0) && !Heard(*s1)) continue;
            bool trigger = s0->key.trigger || s1->key.trigger;
            if (trigger) {
                if (pt.getDistance() > 0) continue;  // near, not inside
                bool body0 = s0->body || s0->character, body1 = s1->body || s1->character;
                if (!body0 && !body1) continue;
            } else if (s0->motion != Motion::Dynamic && s1->motion != Motion::Dynamic) {
                continue;
            }
            if (!MayTouch(*s0, *s1)) continue;
            Candidate c;
            c.trigger = trigger;
            RawPoint rp{pt.getPositionWorldOnA(), pt.getPositionWorldOnB(), pt.m_normalWorldOnB, pt.getDistance()};
            if (s0->id < s1->id) {
                c.a = s0;
                c.b = s1;
                c.point = rp;
            } else {
                c.a = s1;
                c.b = s0;
                c.point = {rp.pointB, rp.pointA, -rp.normalOnB, rp.distance};
            }
            c.key = (uint64_t(c.a->id) << 32) | c.b->id;
            c.order = int(cands.size());
            cands.push_back(c);
        }
    }
    std::sort(cands.begin(), cands.end(), [](const Candidate& x, const Candidate& y) {
        return x.key != y.key ? x.key < y.key : x.order < y.order;
    });
    scratch_.clear();
    points_.clear();
    for (size_t i = 0; i < cands.size();) {
        size_t j = i;
        Pair p;
        p.a = cands[i].a;
        p.b = cands[i].b;
        p.trigger = cands[i].trigger;
        p.firstPoint = int(points_.size());
        for (; j < cands.size() && cands[j].key == cands[i].key; ++j) points_.push_back(cands[j].point);
        p.pointCount = int(points_.size()) - p.firstPoint;
        scratch_.push_back(p);
        i = j;
    }

    // Compare with the last step: enter, stay, exit, in the order of the pairs' ids.
    auto keyOf = [](const Pair& p) { return (uint64_t(p.a->id) << 32) | p.b->id; };
    size_t oi = 0, ni = 0;
    auto exitOf = [&](const Pair& old) {
        Message m;
        m.a = old.a->collider;
        m.b = old.b->collider;
        m.phase = MessagePhase::Exit;
        m.trigger = old.trigger;
        queue_.push_back(m);
    };
    while (oi < pairs_.size() || ni < scratch_.size()) {
        if (oi < pairs_.size() && pairs_[oi].dead) {
            ++oi;
            continue;
        }
        bool haveOld = oi < pairs_.size(), haveNew = ni < scratch_.size();
        uint64_t ko = haveOld ? keyOf(pairs_[oi]) : ~0ull, kn = haveNew ? keyOf(scratch_[ni]) : ~0ull;
        if (haveOld && (!haveNew || ko < kn)) {
            if (pairs_[oi].entered) exitOf(pairs_[oi]);
            ++oi;
            continue;
        }
        Pair& np = scratch_[ni];
        Message m;
        m.a = np.a->collider;
        m.b = np.b->collider;
        m.trigger = np.trigger;
        m.pair = int(ni);
        m.firstPoint = np.firstPoint;
        m.pointCount = np.pointCount;
        if (haveOld && ko == kn) {
            const Pair& old = pairs_[oi];
            if (old.trigger != np.trigger) {
                if (old.entered) exitOf(old);
                m.phase = MessagePhase::Enter;
            } else {
                np.entered = old.entered;
                m.phase = old.entered ? MessagePhase::Stay : MessagePhase::Enter;
            }
            ++oi;
        } else {
            m.phase = MessagePhase::Enter;
        }
        queue_.push_back(m);
        ++ni;
    }
    pairs_.swap(scratch_);
}

void PhysicsWorld::Drain() {
    if (draining_) return;
    draining_ = true;
    while (!queue_.empty()) {
        Message m = queue_.front();
        queue_.pop_front();
        Deliver(m);
    }
    draining_ = false;
}

namespace {
// The body as last resolved while the collider is simulated; looked up when it has just left.
Rigidbody* BodyOf(Collider* c) {
    if (ColliderState* s = PhysicsWorld::StateOf(c)) return s->body ? s->body->rb : nullptr;
    return c->attachedRigidbody();
}

// Velocities as they were before the step, when the bodies had not yet been stopped.
Vec3 VelocityOf(Collider* c) {
    ColliderState* s = PhysicsWorld::StateOf(c);
    if (s && s->character) return s->character->velocity();
    Rigidbody* rb = BodyOf(c);
    if (!rb) return Vec3(0);
    BodyState* b = PhysicsWorld::StateOf(rb);
    return b && b->object ? b->before : rb->velocity();
}

void SendTriggerSide(Collider* self, Collider* other, MessagePhase phase) {
    GameObject& go = self->gameObject();
    World::SendTrigger(go, *other, phase);
    Rigidbody* rb = BodyOf(self);
    if (rb && &rb->gameObject() != &go) World::SendTrigger(rb->gameObject(), *other, phase);
}
}  // namespace

void PhysicsWorld::Deliver(const Message& m) {
    if (m.pair >= 0) {
        if (size_t(m.pair) >= pairs_.size() || pairs_[size_t(m.pair)].dead) return;
        if (m.phase == MessagePhase::Enter) pairs_[size_t(m.pair)].entered = true;
    }
    if (m.trigger) {
        SendTriggerSide(m.a, m.b, m.phase);
        SendTriggerSide(m.b, m.a, m.phase);
        return;
    }
    Vec3 va = VelocityOf(m.a), vb = VelocityOf(m.b);
    for (int side = 0; side < 2; ++side) {
        Collider* self = side == 0 ? m.a : m.b;
        Collider* other = side == 0 ? m.b : m.a;
        Collision col;
        col.collider = other;
        col.rigidbody = BodyOf(other);
        col.gameObject = &other->gameObject();
        col.transform = col.rigidbody ? &col.rigidbody->transform() : &other->transform();
        col.relativeVelocity = side == 0 ? vb - va : va - vb;
        for (int i = 0; i < m.pointCount; ++i) {
            const RawPoint& rp = points_[size_t(m.firstPoint + i)];
            ContactPoint cp;
            cp.point = FromBt((rp.pointA + rp.pointB) * 0.5f);
            cp.normal = side == 0 ? FromBt(rp.normalOnB) : -FromBt(rp.normalOnB);
            cp.separation = rp.distance;
            cp.thisCollider = self;
            cp.otherCollider = other;
            col.contacts.push_back(cp);
        }
        GameObject& go = self->gameObject();
        World::SendCollision(go, col, m.phase);
        Rigidbody* rb = BodyOf(self);
        if (rb && &rb->gameObject() != &go) World::SendCollision(rb->gameObject(), col, m.phase);
    }
}

void PhysicsWorld::FixedStep(float dt) {
    if (!world_ || !(dt > 0)) return;
    SyncBodies(dt);
    world_->stepSimulation(dt, 0, dt);
    WriteBack();
    CollectPairs();
    Drain();
}

void PhysicsWorld::Reset() {
    queue_.clear();
    pairs_.clear();
    scratch_.clear();
    points_.clear();
    for (auto& b : bodies_) {
        if (b->object) world_->removeRigidBody(b->object.get());
        b->rb->state_ = nullptr;
    }
    for (auto& s : colliders_) {
        if (s->object && s->inWorld) world_->removeRigidBody(s->object.get());
        s->collider->state_ = nullptr;
    }
    bodies_.clear();
    colliders_.clear();
    pendingBodies_.clear();
    pendingColliders_.clear();
    world_.reset();
    filter_.reset();
    solver_.reset();
    broadphase_.reset();
    dispatcher_.reset();
    config_.reset();
    nextId_ = 0;
    refilter_ = false;
    draining_ = false;
    gravity_ = Vec3(0, -9.81f, 0);
    for (auto& row : ignore_) row = 0;
}

}  // namespace engine::physics_detail
