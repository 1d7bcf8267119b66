// Pairs and messages: which colliders may touch, the step's contacts gathered into pairs, and
// the enter, stay and exit messages they send.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::physics_detail {

namespace {

// Decides which colliders may interact and turns Bullet's contact manifolds into collision and
// trigger messages. The filter turns down pairs at the broadphase; after a step, CollectPairs
// gathers the contact points, groups them by collider pair into scratch_ and points_, and merges
// scratch_ with the pairs_ of the step before to queue messages. Drain then delivers them one at a
// time. Queued messages hold indices into pairs_ and points_, so they must go out before the next
// collection rewrites those lists.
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
        // A body can carry parts on several layers, so its mask is their union: parts on layers 0
        // and 3 give 1 | 8 = 9. Without solid parts the mask stays 0, which the filter refuses.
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
        // One colliding pair of layers is enough here, because a body's mask may mix layers.
        // GatherCandidates later asks MayTouch about the exact two colliders.
        bool layers = false;
        for (int i = 0; i < 32 && !layers; ++i)
            if (a.layers & (1u << i))
                for (int j = 0; j < 32 && !layers; ++j)
                    if ((b.layers & (1u << j)) && w_.LayersCollide(i, j)) layers = true;
        if (!layers) return false;
        // A trigger needs a body or character mover on at least one side; a solid pair needs a
        // dynamic side, since otherwise neither could be pushed.
        if (a.trigger || b.trigger) return a.hasBody || b.hasBody;
        return a.dynamic || b.dynamic;
    }

private:
    const PhysicsWorld& w_;
};

bool HasBehaviour(const GameObject& go) {
    for (auto& c : go.components())
        if (c->type().isBehaviour) return true;
    return false;
}

}  // namespace

std::unique_ptr<btOverlapFilterCallback> MakePairFilter(const PhysicsWorld& world) {
    return std::make_unique<PairFilter>(world);
}

// Tells whether a behaviour on the collider's object or its body's object could receive a message,
// the same two objects Deliver sends to. The answer is cached under the component counts, and the
// components are scanned again when that number changes.
bool PhysicsWorld::Heard(ColliderState& s) {
    const GameObject& go = s.collider->gameObject();
    const GameObject* bodyGo = s.body ? &s.body->rb->gameObject() : nullptr;
    if (bodyGo == &go) bodyGo = nullptr;
    // The body's count sits above the low 16 bits: 3 components here and 5 on the body's object
    // give 3 + 5 * 65536 = 327683.
    size_t n = go.components().size() + (bodyGo ? bodyGo->components().size() << 16 : 0);
    if (n != s.heardAt) {
        s.heardAt = n;
        s.heard = HasBehaviour(go) || (bodyGo && HasBehaviour(*bodyGo));
    }
    return s.heard;
}

// Must run after the simulation step, whose manifolds it reads. The candidate list is kept per
// thread so that its memory is reused from step to step.
void PhysicsWorld::CollectPairs() {
    static thread_local std::vector<Candidate> cands;
    GatherCandidates(cands);
    GroupIntoPairs(cands);
    QueueMessages();
}

// Every contact point of the step between two colliders that someone would hear and that may touch.
void PhysicsWorld::GatherCandidates(std::vector<Candidate>& cands) {
    cands.clear();
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        if (np == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        // Without a compound, every point of the manifold is between the same two colliders.
        auto single = [](const btCollisionObject* o) {
            return o->getUserIndex() != kBody || !static_cast<const BodyState*>(o->getUserPointer())->compound;
        };
        // Point 0 can speak for the whole manifold here, so a pair nobody hears is dropped without
        // visiting its other points.
        if (single(o0) && single(o1)) {
            const btManifoldPoint& pt = m->getContactPoint(0);
            ColliderState* s0 = StateOf(o0, pt.m_index0);
            ColliderState* s1 = StateOf(o1, pt.m_index1);
            if (!s0 || !s1 || s0 == s1 || (!Heard(*s0) && !Heard(*s1))) continue;
        }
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
            // The lower id becomes a, whichever order Bullet used, so a pair keeps the same key
            // from step to step. Swapping the sides also swaps the points and negates the normal,
            // which must keep pointing from b towards a.
            if (s0->id < s1->id) {
                c.a = s0;
                c.b = s1;
                c.point = rp;
            } else {
                c.a = s1;
                c.b = s0;
                c.point = {rp.pointB, rp.pointA, -rp.normalOnB, rp.distance};
            }
            // Ids 3 and 7 put 3 in the high half and 7 in the low half, so sorting by key sorts by
            // a's id and then by b's.
            c.key = (uint64_t(c.a->id) << 32) | c.b->id;
            c.order = int(cands.size());
            cands.push_back(c);
        }
    }
}

// The candidates sorted by their pair of ids, each pair with its points in the step's list.
void PhysicsWorld::GroupIntoPairs(std::vector<Candidate>& cands) {
    // std::sort is not stable, so order breaks ties and keeps a pair's points in the sequence they
    // were gathered.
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
        // A pair's points lie side by side: candidates with keys K, K, L give a pair with
        // firstPoint 0 and pointCount 2, then one with firstPoint 2 and pointCount 1.
        p.firstPoint = int(points_.size());
        for (; j < cands.size() && cands[j].key == cands[i].key; ++j) points_.push_back(cands[j].point);
        p.pointCount = int(points_.size()) - p.firstPoint;
        scratch_.push_back(p);
        i = j;
    }
}

// Compare with the last step: enter, stay, exit, in the order of the pairs' ids.
void PhysicsWorld::QueueMessages() {
    auto keyOf = [](const Pair& p) { return (uint64_t(p.a->id) << 32) | p.b->id; };
    // Both lists are in key order, so a single merge finds the changes. Old pairs 1-2 and 1-3,
    // both entered, against new pairs 1-3 and 2-4 give exit for 1-2, stay for 1-3 and enter for
    // 2-4.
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
        // A dead pair sends no exit, and if the same ids are touching again the new pair starts
        // with an enter.
        if (oi < pairs_.size() && pairs_[oi].dead) {
            ++oi;
            continue;
        }
        bool haveOld = oi < pairs_.size(), haveNew = ni < scratch_.size();
        uint64_t ko = haveOld ? keyOf(pairs_[oi]) : ~0ull, kn = haveNew ? keyOf(scratch_[ni]) : ~0ull;
        if (haveOld && (!haveNew || ko < kn)) {
            // A pair whose enter was never delivered leaves silently, so receivers do not get an
            // exit without an enter.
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
            // When a pair changes between solid and trigger, it ends as the old kind and begins as
            // the new one.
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
    // m.pair was an index into scratch_; the swap makes it the index into pairs_ that Deliver
    // uses.
    pairs_.swap(scratch_);
}

void PhysicsWorld::Drain() {
    // A Drain called from within a handler returns at once, and the outer loop picks up whatever
    // was queued. One message is thus finished before the next begins.
    if (draining_) return;
    draining_ = true;
    while (!queue_.empty()) {
        // Taken out by copy before delivery, because handlers may add to the queue meanwhile.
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
    // A collider on a child object also informs its body's object; the comparison prevents a
    // second send when both are the same.
    if (rb && &rb->gameObject() != &go) World::SendTrigger(rb->gameObject(), *other, phase);
}
}  // namespace

void PhysicsWorld::Deliver(const Message& m) {
    if (m.pair >= 0) {
        // An earlier handler may have marked the pair dead or emptied the list; the message is
        // then dropped.
        if (size_t(m.pair) >= pairs_.size() || pairs_[size_t(m.pair)].dead) return;
        // Set on delivery, not on queueing, so that QueueMessages sends stays and exits only for
        // pairs whose enter went out.
        if (m.phase == MessagePhase::Enter) pairs_[size_t(m.pair)].entered = true;
    }
    if (m.trigger) {
        SendTriggerSide(m.a, m.b, m.phase);
        SendTriggerSide(m.b, m.a, m.phase);
        return;
    }
    // Read once before either side is told, so a handler that changes a velocity does not alter
    // what the second side receives.
    Vec3 va = VelocityOf(m.a), vb = VelocityOf(m.b);
    for (int side = 0; side < 2; ++side) {
        Collider* self = side == 0 ? m.a : m.b;
        Collider* other = side == 0 ? m.b : m.a;
        Collision col;
        col.collider = other;
        col.rigidbody = BodyOf(other);
        col.gameObject = &other->gameObject();
        col.transform = col.rigidbody ? &col.rigidbody->transform() : &other->transform();
        // The other's velocity relative to self: va = (0, -5, 0) and vb = 0 give (0, 5, 0) to side
        // 0 and (0, -5, 0) to side 1.
        col.relativeVelocity = side == 0 ? vb - va : va - vb;
        for (int i = 0; i < m.pointCount; ++i) {
            const RawPoint& rp = points_[size_t(m.firstPoint + i)];
            ContactPoint cp;
            cp.point = FromBt((rp.pointA + rp.pointB) * 0.5f);
            // For both sides the normal points from the other collider towards self.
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

}  // namespace engine::physics_detail
