// Bodies: colliders and rigid bodies coming and going as Bullet objects, a dynamic body's colliders
// as one compound, and each step's sync between the transforms and Bullet.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::physics_detail {

namespace {

bool SameMatrix(const Mat4& a, const Mat4& b) { return SameBits(a, b); }
// The comparison is by bits, not by value: 0 and -0 count as different, while a NaN equals an
// identical NaN and so does not look changed at every step.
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
    // A mesh is identified by its vertex count, buffer address and triangle count, so comparing
    // two keys costs the same for a large mesh as for a box.
    if (sh.vertices) {
        k.meshVerts = sh.vertices->size();
        k.meshData = reinterpret_cast<uintptr_t>(sh.vertices->data());
    }
    if (sh.triangles) k.meshTris = sh.triangles->size();
    k.scale = withScale ? s.collider->transform().lossyScale() : s.key.scale;
    // A character mover is solid whatever its isTrigger field says.
    k.trigger = s.character ? false : s.collider->isTrigger.get();
    k.layer = s.collider->gameObject().layer();
    return k;
}

}  // namespace

// The origin is the shape's centre carried into world space, not the object's position: an
// unrotated object at (1, 0, 0) with scale 2 and centre (0, 1, 0) gives (1, 2, 0). A character
// ignores its object's rotation and stays upright.
btTransform PoseFromTransform(const ColliderState& s) {
    const Transform& t = s.collider->transform();
    ColliderShape sh = s.collider->shape();
    Vec3 c = t.TransformPoint(sh.center);
    btTransform pose;
    pose.setOrigin(ToBt(c));
    pose.setRotation(s.character ? btQuaternion::getIdentity() : ToBt(t.rotation()));
    return pose;
}

// The body's frame is its object's own position and rotation, without any collider centre.
// RebuildBody expresses each part's offset relative to this pose.
btTransform BodyPose(const Rigidbody& rb) {
    btTransform pose;
    pose.setOrigin(ToBt(rb.transform().position()));
    pose.setRotation(ToBt(rb.transform().rotation()));
    return pose;
}

// --- components coming and going --------------------------------------------------------------

void PhysicsWorld::Add(Collider* c) {
    // A non-null state_ marks the collider as registered, which makes a second Add harmless.
    if (c->state_) return;
    Register();
    EnsureWorld();
    auto s = std::make_unique<ColliderState>();
    s->collider = c;
    s->transform = &c->transform();
    s->character = dynamic_cast<CharacterController*>(c);
    // Ids only grow and new entries go to the back, so colliders_ stays sorted by id. The binary
    // searches in Remove and FindState depend on that.
    s->id = ++nextId_;
    // Nothing enters Bullet here: the collider waits in the queue until Flush calls Build on it.
    s->pending = true;
    c->state_ = s.get();
    pendingColliders_.push_back(s.get());
    colliders_.push_back(std::move(s));
    // resting_ runs parallel to colliders_, index for index; the two must grow and shrink
    // together.
    resting_.push_back(0);
}

void PhysicsWorld::Remove(Collider* c) {
    ColliderState* s = c->state_;
    if (!s) return;
    // The other side learns at once that the pair is over: the collider may be about to go.
    for (Pair& p : pairs_) {
        if (p.dead || (p.a != s && p.b != s)) continue;
        // The pair is only flagged here and still points at s, which is freed further down, so
        // dead has to be tested before a or b is followed. The flag also keeps a pair from sending
        // its exit twice.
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
    // This has to run while s->body is still set and s is still among its parts: if the shape is
    // in the body's compound, Unplace takes the whole body out of the world first.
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
    if (it != colliders_.end() && it->get() == s) {
        // The flag goes first because its index comes from the iterator, which the next erase
        // invalidates. That erase also destroys the ColliderState, so s must not be used after it.
        resting_.erase(resting_.begin() + (it - colliders_.begin()));
        colliders_.erase(it);
    }
    // Messages are drained last, when the lists are consistent again. They hold Collider pointers
    // rather than states, so freeing the state above does not affect them.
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
            // Queued again so that Build looks up the nearest body afresh. Colliders without a
            // state are passed over, since their own Add will queue them.
            c->state_->pending = true;
            pendingColliders_.push_back(c->state_);
        }
    bodies_.push_back(std::move(b));
}

void PhysicsWorld::Remove(Rigidbody* rb) {
    BodyState* b = rb->state_;
    if (!b) return;
    // Saves the current velocities into the component and takes the object out of Bullet while the
    // parts' shapes are still alive.
    TearDownBody(*b);
    for (ColliderState* s : b->parts) {
        // Cleared because the BodyState is about to be freed; the Build queued below would
        // otherwise reach it through Unplace and MoveToBody.
        s->body = nullptr;
        s->part = false;  // its shape left the simulation with the body
        if (!s->pending) {
            s->pending = true;
            pendingColliders_.push_back(s);
        }
    }
    std::erase(pendingBodies_, b);
    // With state_ null, Build treats a collider that still finds this component as having no body.
    rb->state_ = nullptr;
    auto it = std::find_if(bodies_.begin(), bodies_.end(), [b](auto& e) { return e.get() == b; });
    if (it != bodies_.end()) bodies_.erase(it);
}

void PhysicsWorld::Flush() {
    // A refilter request queues every collider and body for a full rebuild.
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
    // Building a collider can queue bodies, so the loop runs until both queues are empty.
    // Colliders go first because RebuildBody gathers the shapes and part flags that Build sets.
    while (!pendingColliders_.empty() || !pendingBodies_.empty()) {
        // The queue is moved aside because Build may add to the queues during the loop. Sorting by
        // id makes the build order follow registration, whatever order the requests came in.
        auto cs = std::move(pendingColliders_);
        pendingColliders_.clear();
        std::sort(cs.begin(), cs.end(), [](auto* x, auto* y) { return x->id < y->id; });
        for (ColliderState* s : cs) {
            // Cleared before Build, so that a request made while building is queued for the next
            // round instead of being taken as already waiting.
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

// The order of the tests decides: a character is kinematic even under a dynamic body, and
// movedStatic counts only for a collider without a body.
Motion PhysicsWorld::ResolveMotion(ColliderState& s, Rigidbody* rb) const {
    if (s.character) return Motion::Kinematic;
    if (rb) return rb->isKinematic ? Motion::Kinematic : Motion::Dynamic;
    return s.movedStatic ? Motion::Kinematic : Motion::Static;
}

void PhysicsWorld::Unplace(ColliderState& s) {
    // Bullet keeps a raw pointer to the object, so it leaves the world before it is freed. The
    // shape itself stays alive here; Build resets it afterwards.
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

// A collider whose body changed leaves the old one's parts and joins the new one's; both rebuild.
void PhysicsWorld::MoveToBody(ColliderState& s, BodyState* b) {
    if (b == s.body) return;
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
    // Assigned only after the loop, which tells the old side from the new one by comparing with
    // s.body. A null side means the collider was, or becomes, bodiless.
    s.body = b;
}

void PhysicsWorld::Build(ColliderState& s) {
    // Ends the collider's rest, so the next SyncColliders looks at it even if no field was
    // written.
    Wake(s);
    Unplace(s);
    Collider& c = *s.collider;
    Rigidbody* rb = c.attachedRigidbody();
    // A body component that is not registered yet counts as none. Once it is added,
    // Add(Rigidbody*) queues the collider again and it joins then.
    BodyState* b = rb ? rb->state_ : nullptr;
    rb = b ? b->rb : nullptr;
    MoveToBody(s, b);
    s.key = KeyOf(s);
    s.parentSeen = c.transform().parent();
    s.heardAt = ~size_t(0);
    s.motion = ResolveMotion(s, rb);
    // The old shape may go only now, after Unplace has removed whatever object or compound was
    // using it.
    s.shape.reset();
    s.meshArray.reset();

    MakeShape(s);
    // Without a shape the collider stays registered but has no Bullet object; Sync builds it again
    // when its key changes.
    if (!s.shape) return;

    const ShapeKey& k = s.key;
    // Only solid convex shapes join the compound. A trigger or mesh on a dynamic body falls
    // through to PlaceAlone and becomes a kinematic object that follows its transform. Dynamic
    // motion implies a registered body, so b is not null here.
    if (s.motion == Motion::Dynamic && !k.trigger) {
        if (k.kind != ColliderShape::Mesh) {
            s.part = true;  // the body's rebuild puts it in its compound
            if (!b->pending) {
                b->pending = true;
                pendingBodies_.push_back(b);
            }
            return;
        }
        Log::Warning("mesh collider on '{}' is on a dynamic body; it only follows its transform",
                     c.gameObject().name());
    }

    PlaceAlone(s);
}

// A collider that is not part of a dynamic body's compound is a Bullet object of its own:
// static, or kinematic when it moves.
void PhysicsWorld::PlaceAlone(ColliderState& s) {
    Collider& c = *s.collider;
    const ShapeKey& k = s.key;
    // Zero mass makes Bullet construct the object as static, which is why a kinematic one has its
    // static flag swapped below.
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
    // The user index tells readers of the user pointer whether it is a ColliderState (kCollider)
    // or a BodyState (kBody); the two must be set together.
    o->setUserIndex(kCollider);
    btTransform pose = PoseFromTransform(s);
    o->setWorldTransform(pose);
    // Bullet derives a kinematic object's speed from the gap between these two poses. Making them
    // equal lets it appear at rest instead of seeming to rush in from the origin.
    o->setInterpolationWorldTransform(pose);
    s.seen = c.transform().localToWorldMatrix();
    world_->addRigidBody(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // Bullet skips sleeping kinematic objects when it derives their speeds, so this one must not
    // fall asleep.
    if (kinematic) o->setActivationState(DISABLE_DEACTIVATION);
    s.inWorld = true;
    // Bodies asleep where it appeared would not notice it.
    btVector3 mn, mx;
    o->getCollisionShape()->getAabb(pose, mn, mx);
    WakeIn(mn, mx);
}
void PhysicsWorld::TearDownBody(BodyState& b) {
    if (!b.object) return;
    // Velocities outlive the Bullet object by moving into the component, from which RebuildBody
    // hands them to the next one.
    b.rb->velocity_ = FromBt(b.object->getLinearVelocity());
    b.rb->angularVelocity_ = FromBt(b.object->getAngularVelocity());
    world_->removeRigidBody(b.object.get());
    // The object goes before the compound or placeholder it points to. A shape used directly
    // belongs to its collider and is not freed here.
    b.object.reset();
    b.compound.reset();
    b.placeholder.reset();
    // Only the index is reset. The part flag stays, so RebuildBody picks the same colliders up
    // again.
    for (ColliderState* s : b.parts) s->partIndex = -1;
    b.dynamic = false;
}

namespace {
// Gives 0 for a frozen axis and 1 for a free one. FreezePositionX | FreezePositionZ is 2 | 8 = 10,
// which yields (0, 1, 0): movement along y only.
btVector3 Factor(int constraints, int x, int y, int z) {
    return btVector3((constraints & x) ? 0 : 1, (constraints & y) ? 0 : 1, (constraints & z) ? 0 : 1);
}
}  // namespace

void PhysicsWorld::RebuildBody(BodyState& b) {
    TearDownBody(b);
    Rigidbody& rb = *b.rb;
    b.isKinematic = rb.isKinematic;
    b.detect = rb.detectCollisions;
    // A kinematic body therefore has no Bullet object of its own, and SyncBodies takes its early
    // path for it.
    if (rb.isKinematic) return;  // its colliders follow the transform on their own

    std::vector<ColliderState*> solid;
    for (ColliderState* s : b.parts)
        if (s->part && s->shape) solid.push_back(s);
    std::sort(solid.begin(), solid.end(), [](auto* x, auto* y) { return x->id < y->id; });

    btTransform pose = BodyPose(rb);
    btCollisionShape* shape = nullptr;
    btTransform single = solid.size() == 1 ? pose.inverse() * PoseFromTransform(*solid[0]) : btTransform::getIdentity();
    // A lone shape that coincides with the body's frame is used directly, without a compound. The
    // limit on the squared length allows an offset below 1e-6; a centre at (0, 0.5, 0) gives 0.25
    // and needs the compound. The absolute value is there because q and -q are the same rotation.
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
            // Children are added in this order to a new compound, so i is also the child's index
            // in Bullet.
            solid[i]->partIndex = int(i);
            solid[i]->partOffset = offset;
        }
        shape = b.compound.get();
    } else {
        // Bullet needs a shape even when there is no solid collider. This small sphere supplies
        // the inertia, and the no-response flag set below keeps it from pushing anything.
        b.placeholder = std::make_unique<btSphereShape>(0.1f);
        shape = b.placeholder.get();
    }

    float mass = rb.mass;
    if (!std::isfinite(mass) || mass <= 0) {
        Log::Warning("mass {} of the rigid body on '{}' is not positive; using 1", mass, rb.gameObject().name());
        mass = 1;
        // Written back so that the field matches the simulated mass and the next rebuild does not
        // warn again.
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
    // Must follow addRigidBody, which gives a dynamic body the world's gravity and would overwrite
    // a value set earlier.
    o->setGravity(rb.useGravity ? ToBt(gravity_) : btVector3(0, 0, 0));
    o->setLinearFactor(Factor(rb.constraints, RigidbodyConstraints::FreezePositionX,
                              RigidbodyConstraints::FreezePositionY, RigidbodyConstraints::FreezePositionZ));
    o->setAngularFactor(Factor(rb.constraints, RigidbodyConstraints::FreezeRotationX,
                               RigidbodyConstraints::FreezeRotationY, RigidbodyConstraints::FreezeRotationZ));
    o->setLinearVelocity(ToBt(rb.velocity_));
    o->setAngularVelocity(ToBt(rb.angularVelocity_));
    b.sleep = rb.sleepThreshold;
    // Bullet compares squared speeds, so a negative threshold would act like a positive one; the
    // clamp turns it into 0, which no speed is below. The default 0.8 gives an angular threshold
    // of 1.0.
    o->setSleepingThresholds(std::max(0.0f, rb.sleepThreshold), std::max(0.0f, rb.sleepThreshold) * 1.25f);
    // Records the placement the body was built at, so that SyncBodies does not take it for a
    // teleport.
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
    // The first flush settles queued changes and role changes before transforms are compared; the
    // second carries out the body rebuilds that SyncColliders asked for. The loop below then works
    // on finished objects.
    Flush();
    SyncColliders();
    Flush();
    for (auto& bp : bodies_) {
        BodyState& b = *bp;
        Rigidbody& rb = *b.rb;
        if (!b.object) {
            // Forces on a body without a Bullet object are dropped, or they would pile up and all
            // act at once when it turns dynamic.
            rb.force_ = rb.torque_ = Vec3(0);
            continue;
        }
        btRigidBody* o = b.object.get();
        // An invalid mass written at run time is ignored and the last good one stays in use.
        if (rb.mass != b.mass && std::isfinite(rb.mass) && rb.mass > 0) {
            btVector3 inertia(0, 0, 0);
            o->getCollisionShape()->calculateLocalInertia(rb.mass, inertia);
            o->setMassProps(rb.mass, inertia);
            // setMassProps changes only the local inertia; the world-space tensor has to be
            // recomputed from it.
            o->updateInertiaTensor();
            b.mass = rb.mass;
        }
        if (rb.useGravity != b.useGravity) {
            b.useGravity = rb.useGravity;
            o->setFlags(rb.useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
            o->activate(true);
        }
        // Set at every step, so a change of gravity_ reaches bodies that already exist.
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
            // Only the pose is replaced; the body keeps its velocity through a teleport.
            o->setWorldTransform(pose);
            o->setInterpolationWorldTransform(pose);
            o->activate(true);
            b.written = m;
        }
        // The test matters as much as the forces: activating without it would keep every body
        // awake. Clearing them afterwards makes each force act for one step.
        if (rb.force_ != Vec3(0) || rb.torque_ != Vec3(0)) {
            o->applyCentralForce(ToBt(rb.force_));
            o->applyTorque(ToBt(rb.torque_));
            o->activate(true);
            rb.force_ = rb.torque_ = Vec3(0);
        }
        // Taken before drag and the solver change the velocity.
        b.before = FromBt(o->getLinearVelocity());
        if (o->isActive()) {
            // Dividing by 1 + drag * dt never reverses the motion, however large the drag. With
            // drag 2 and dt 0.02 the factor is 1 / 1.04, about 0.96.
            if (rb.drag > 0) o->setLinearVelocity(o->getLinearVelocity() * (1.0f / (1.0f + rb.drag * dt)));
            if (rb.angularDrag > 0)
                o->setAngularVelocity(o->getAngularVelocity() * (1.0f / (1.0f + rb.angularDrag * dt)));
        }
    }
}

// Binary search by id, valid because the list is sorted. On a miss it returns null and leaves
// index untouched.
static ColliderState* FindState(const std::vector<std::unique_ptr<ColliderState>>& list, uint32_t id, size_t& index) {
    auto it = std::lower_bound(list.begin(), list.end(), id,
                               [](const std::unique_ptr<ColliderState>& e, uint32_t v) { return e->id < v; });
    if (it == list.end() || (*it)->id != id) return nullptr;
    index = size_t(it - list.begin());
    return it->get();
}

void PhysicsWorld::Wake(ColliderState& s) {
    size_t i = 0;
    if (FindState(colliders_, s.id, i)) resting_[i] = 0;
}

// A static collider that the step has just looked at rests until something it depends on is
// written. Its placement is read here, so that the next write to it calls the hook.
void PhysicsWorld::Rest(size_t index) {
    ColliderState& s = *colliders_[index];
    // Kinematic and dynamic colliders never rest; they are looked at in every step.
    if (s.pending || s.motion != Motion::Static || s.character) return;
    s.transform->localToWorldMatrix();
    const_cast<Transform*>(s.transform)->Watch(moveWatcher_, true);
    resting_[index] = 1;
}

// The hook for a write to a watched transform. It only clears resting flags of colliders on that
// object; the comparing and rebuilding wait for the next SyncColliders.
void PhysicsWorld::Moved(Transform& t) {
    PhysicsWorld& w = Instance();
    bool any = false;
    for (auto& c : t.gameObject().components()) {
        auto* col = dynamic_cast<Collider*>(c.get());
        if (!col || !col->state_) continue;
        size_t i = 0;
        if (FindState(w.colliders_, col->state_->id, i) && w.resting_[i]) {
            w.resting_[i] = 0;
            any = true;
        }
    }
    if (!any) t.Watch(w.moveWatcher_, false);  // nothing of ours rests on it any more
}

void PhysicsWorld::SyncColliders() {
    // Build may not add or remove entries, so plain iteration is safe. Resting colliders are
    // skipped unless a collider field was written since the last step; the order stays the
    // registration order, as Bullet's results depend on it.
    const size_t n = colliders_.size();
    // The write counter is shared by all colliders and does not say which one changed, so a single
    // write makes this step look at every one of them.
    const bool all = fieldWritesSeen_ != colliderFieldWrites || readEveryCollider;
    fieldWritesSeen_ = colliderFieldWrites;
    for (size_t i = 0; i < n; ++i) {
        if (resting_[i] && !all) continue;
        Sync(i);
        // Rest comes after Sync because Sync may rebuild the collider with another motion, and
        // only one that is still static may rest.
        Rest(i);
    }
}

void PhysicsWorld::Sync(size_t i) {
    ColliderState& s = *colliders_[i];
    if (s.pending) return;
    const Transform& t = *s.transform;
    if (t.parent() != s.parentSeen) {
        Build(s);  // moved under another object: maybe another body
        return;
    }
    const Mat4& m = t.localToWorldMatrix();
    bool moved = !SameMatrix(m, s.seen);
    // The key is compared without the scale, which is read from the transform only when the matrix
    // has changed.
    if (!Same(KeyOf(s, false), s.key) || (moved && !SameScale(t.lossyScale(), s.key.scale))) {
        Build(s);
        return;
    }
    if (!moved) return;
    s.seen = m;
    if (!s.object) return;
    // A wall moved for the first time arrives here as Static. With movedStatic set, Build resolves
    // it to Kinematic, and its later moves take the cheaper path below.
    if (s.motion == Motion::Static) {
        s.movedStatic = true;  // from now on it is simulated as kinematic
        Build(s);
        return;
    }
    // The interpolation pose is left behind on purpose: the gap gives the object a speed in
    // Bullet, so it pushes the bodies it meets. PlaceNow sets both poses instead.
    s.object->setWorldTransform(PoseFromTransform(s));
    world_->updateSingleAabb(s.object.get());
}

void PhysicsWorld::PlaceNow(ColliderState& s) {
    if (!s.object) return;
    // Placed, not moved: bodies it stops against are not shoved by its speed.
    btTransform pose = PoseFromTransform(s);
    s.object->setWorldTransform(pose);
    s.object->setInterpolationWorldTransform(pose);
    world_->updateSingleAabb(s.object.get());
    // Recorded so that the next Sync does not see this placement as a move.
    s.seen = s.collider->transform().localToWorldMatrix();
}

void PhysicsWorld::WriteBack() {
    for (auto& bp : bodies_) {
        BodyState& b = *bp;
        // A sleeping body's transform is not written, so its matrix keeps the same bits and is not
        // mistaken for a teleport.
        if (!b.object || !b.object->isActive()) continue;
        const btTransform& t = b.object->getWorldTransform();
        Transform& tr = b.rb->transform();
        tr.SetPositionAndRotation(FromBt(t.getOrigin()), glm::normalize(FromBt(t.getRotation())));
        // Read back from the transform instead of taken from Bullet's pose: conversion may round,
        // and since SyncBodies compares bits, the smallest difference would count as a teleport at
        // every step.
        b.written = tr.localToWorldMatrix();
    }
}

}  // namespace engine::physics_detail
