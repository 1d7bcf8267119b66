// The simulation: one Bullet world stepped once per fixed step, its settings, and the lookups
// from Bullet's objects back to colliders. Bodies, shapes and pairs have files of their own.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneSettings.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <cstring>

namespace engine::physics_detail {

namespace {

// Owns the Bullet world and drives it through each fixed step: bodies are synced, Bullet advances,
// results are written back, and the contacts become messages that are delivered last. The world is
// created on demand by EnsureWorld, so gravity and the ignored layers are kept in members that
// work without it. Scene settings are parsed apart from being applied, which lets the same reader
// serve both loading and checking. Reset takes everything down to the starting state, while the
// module stays registered.
bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class WakeCallback final : public btBroadphaseAabbCallback {
public:
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        // Only sleeping bodies are touched; the forced activation works regardless of the object's
        // static or kinematic flags.
        if (o && o->getUserIndex() == kBody && !o->isActive()) o->activate(true);
        return true;
    }
};

}  // namespace

PhysicsWorld& PhysicsWorld::Instance() {
    static PhysicsWorld w;
    return w;
}

PhysicsWorld::PhysicsWorld() : EngineModule(ModuleOrder::Physics) {
    moveWatcher_ = Transform::AddMoveHook(&PhysicsWorld::Moved);
}

PhysicsWorld::~PhysicsWorld() {
    // Components may be gone by now: only take Bullet's objects out before the world goes.
    if (!world_) return;
    for (auto& b : bodies_)
        if (b->object) world_->removeRigidBody(b->object.get());
    for (auto& s : colliders_)
        if (s->object && s->inWorld) world_->removeRigidBody(s->object.get());
}

// Does nothing once the world exists. The world keeps bare pointers to the four objects made
// before it, so they have to live longer than it does.
void PhysicsWorld::EnsureWorld() {
    if (world_) return;
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ =
        std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    // Installed before anything is added, because Bullet asks the filter when an overlap first
    // appears and not again for pairs it already holds.
    filter_ = MakePairFilter(*this);
    world_->getPairCache()->setOverlapFilterCallback(filter_.get());
    // Picks up a gravity that was set before there was a world.
    world_->setGravity(ToBt(gravity_));
    // Static objects keep their bounds until they move; we update those ourselves.
    world_->setForceUpdateAllAabbs(false);
}

void PhysicsWorld::Register() {
    if (registered_) return;
    // Set before the calls below, so that a nested Register would return at once. Reset leaves it
    // alone, which keeps the module from being added twice.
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
    // Leaves early when nothing changes, so refilter_ is raised only for a real difference.
    if (!LayersCollide(a, b) == ignore) return;
    if (ignore) {
        // The table is kept symmetric: ignoring layers 3 and 8 sets bit 8 in row 3 and bit 3 in
        // row 8.
        ignore_[a] |= 1u << b;
        ignore_[b] |= 1u << a;
    } else {
        ignore_[a] &= ~(1u << b);
        ignore_[b] &= ~(1u << a);
    }
    // Overlaps Bullet already holds were judged by the old table, so the change has to be noted.
    refilter_ = true;
}

// The exact check for two colliders, where the broadphase filter sees only a body's merged layers.
// If a body has parts on layers 1 and 2 and only layer 2 collides with 5, the filter lets the body
// meet a collider on 5, but this refuses the part on 1.
bool PhysicsWorld::MayTouch(const ColliderState& a, const ColliderState& b) const {
    if (!LayersCollide(a.key.layer, b.key.layer)) return false;
    if (&a.collider->gameObject() == &b.collider->gameObject()) return false;
    if (a.body && a.body == b.body) return false;
    if ((a.body && !a.body->detect) || (b.body && !b.body->detect)) return false;
    return true;
}

namespace {
// What a "physics" block sets; what it leaves out stays as it is.
struct PhysicsSceneSettings {
    std::optional<Vec3> gravity;
    // An empty list is not the same as no list: it makes ApplySettings clear the ignored pairs,
    // while an absent one leaves them as they are.
    std::optional<std::vector<std::pair<int, int>>> ignoredPairs;
};

// Changes nothing in the world; each problem goes to report with its path, what is wrong and what
// was done about it. A bad entry costs only itself, so a malformed gravity does not stop the layer
// list from being read.
PhysicsSceneSettings ReadPhysicsSettings(const Json& p, const SceneSettingsReport& report) {
    PhysicsSceneSettings out;
    if (!p.is_object()) {
        report("/physics", "should be an object", "ignored");
        return out;
    }
    for (auto it = p.begin(); it != p.end(); ++it)
        if (it.key() != "gravity" && it.key() != "ignoreLayerCollisions")
            report("/physics/" + it.key(), "unknown physics setting", "ignored");
    if (p.contains("gravity")) {
        const Json& g = p["gravity"];
        if (g.is_array() && g.size() == 3 && g[0].is_number() && g[1].is_number() && g[2].is_number())
            out.gravity = Vec3(g[0].get<float>(), g[1].get<float>(), g[2].get<float>());
        else
            report("/physics/gravity", "should be [x, y, z]", "ignored");
    }
    if (p.contains("ignoreLayerCollisions")) {
        const Json& list = p["ignoreLayerCollisions"];
        if (!list.is_array()) {
            report("/physics/ignoreLayerCollisions", "should be a list of [a, b]", "ignored");
            return out;
        }
        // Accepts a layer number or a layer name; anything else, including a fraction, becomes -1
        // and fails the range test below.
        auto layerOf = [](const Json& v) {
            if (v.is_number_integer()) return v.get<int>();
            if (v.is_string()) return LayerMask::NameToLayer(v.get<std::string>());
            return -1;
        };
        // Set only once the value is known to be a list, so a malformed one leaves the current
        // pairs in place.
        out.ignoredPairs.emplace();
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& e = list[i];
            // An entry of the wrong shape, such as [3], gives -1 for both layers, so one test
            // catches it along with pairs like [0, 40].
            int a = e.is_array() && e.size() == 2 ? layerOf(e[0]) : -1;
            int b = e.is_array() && e.size() == 2 ? layerOf(e[1]) : -1;
            if (a < 0 || b < 0 || a > 31 || b > 31) {
                report("/physics/ignoreLayerCollisions/" + std::to_string(i), "is not a pair of layers", "skipped");
                continue;
            }
            out.ignoredPairs->emplace_back(a, b);
        }
    }
    return out;
}
}  // namespace

void PhysicsWorld::ApplySettings() {
    const Json& all = World::sceneSettings();
    if (!all.is_object() || !all.contains("physics")) return;
    PhysicsSceneSettings s = ReadPhysicsSettings(all["physics"], LogSceneSettingsProblems(LogLevel::Warning));
    if (s.gravity) gravity(*s.gravity);
    if (s.ignoredPairs) {
        // Clears the whole table first, so the scene's list replaces the earlier pairs instead of
        // adding to them.
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) IgnoreLayers(i, j, false);
        for (auto [a, b] : *s.ignoredPairs) IgnoreLayers(a, b, true);
    }
}

void PhysicsWorld::SceneLoaded() { ApplySettings(); }

// Finds the collider behind a Bullet object, with part naming the child of a compound body.
// Callers must expect null, which comes back for other kinds of object and for an index that
// matches none of several solid parts.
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
    // With a single solid part the index does not matter, as there is nothing to confuse it with.
    return solid == 1 ? only : nullptr;
}

// Prefers the collider's own Bullet object, then the body's pose combined with the part's offset,
// and falls back to the transform when neither is simulated. An unrotated body at (0, 5, 0) with
// offset (1, 0, 0) gives (1, 5, 0).
btTransform PhysicsWorld::PoseOf(const ColliderState& s) {
    if (s.object) return s.object->getWorldTransform();
    if (s.part && s.body && s.body->object) return s.body->object->getWorldTransform() * s.partOffset;
    return PoseFromTransform(s);
}

void PhysicsWorld::WakeIn(const btVector3& min, const btVector3& max) {
    // Also keeps broadphase_ from being used after Reset, which empties bodies_ and frees it.
    if (bodies_.empty()) return;
    WakeCallback cb;
    broadphase_->aabbTest(min, max, cb);
}

// The list is a copy, but the states still belong to colliders_, so the pointers last only as long
// as their entries there.
std::vector<ColliderState*> PhysicsWorld::Colliders() const {
    std::vector<ColliderState*> out;
    out.reserve(colliders_.size());
    for (auto& s : colliders_) out.push_back(s.get());
    return out;
}

void PhysicsWorld::FixedStep(float dt) {
    // Written as !(dt > 0) so that NaN is turned away along with zero and negative steps.
    if (!world_ || !(dt > 0)) return;
    SyncBodies(dt);
    // With 0 substeps Bullet advances by exactly dt in one go, without saving up time or
    // interpolating.
    world_->stepSimulation(dt, 0, dt);
    WriteBack();
    CollectPairs();
    // Handlers run last, after WriteBack and with the pair lists complete.
    Drain();
}

void PhysicsWorld::Reset() {
    queue_.clear();
    pairs_.clear();
    scratch_.clear();
    points_.clear();
    for (auto& b : bodies_) {
        if (b->object) world_->removeRigidBody(b->object.get());
        // The components outlive their states here, so their pointers are cleared before the
        // states are freed.
        b->rb->state_ = nullptr;
    }
    for (auto& s : colliders_) {
        if (s->object && s->inWorld) world_->removeRigidBody(s->object.get());
        s->collider->state_ = nullptr;
    }
    bodies_.clear();
    colliders_.clear();
    resting_.clear();
    pendingBodies_.clear();
    pendingColliders_.clear();
    // The world goes first because it still points to the filter, solver, broadphase, dispatcher
    // and configuration; the rest follow in reverse order of creation.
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

// Runs the reader for its reports alone and discards the values, so checking a block does not
// touch the running world.
void engine::Physics::CheckSceneSettings(const Json& block, const SceneSettingsReport& report) {
    physics_detail::ReadPhysicsSettings(block, report);
}
