/*
 * Moves a walker from node to node, one small step per FixedUpdate, and holds it at the start of a
 * leg while a train blocks the way. StartC picks the first node and remembers it with the start
 * position, which Activate uses to put a walker that was switched off back at its beginning. On
 * arrival FixedUpdate may start a pause through DoAction, then asks FindNewNode for the next
 * target. The flags setOff_ and waited_ carry the state of the current leg between steps.
 */
#include "game/npc/AI.h"

#include <algorithm>
#include <cmath>

#include "game/traffic/Train.h"
#include "game/traffic/Waypoint.h"

using namespace engine;

// A friend of AI, so that it can register the private members too.
struct AIFields {
    static void Describe(TypeBuilder<AI>& type) {
        type.Field("speed", &AI::speed)
            .Field("damping", &AI::damping)
            .Field("possibleNodes", &AI::possibleNodes)
            .Field("curNode", &AI::curNode)
            .Field("tempNode", &AI::tempNode)
            .Field("preNode", &AI::preNode)
            .Field("newNode", &AI::newNode)
            .Field("doesActions", &AI::doesActions)
            .Field("dontBackTrack", &AI::dontBackTrack)
            .Field("doesAnimations", &AI::doesAnimations)
            .Field("exitObj", &AI::exitObj)
            .Field("animator", &AI::animator)
            .Field("tempPos", &AI::tempPos)
            .Field("myTr", &AI::myTr)
            .Field("distMoveToS", &AI::distMoveToS)
            .Field("randDistNode", &AI::randDistNode)
            .Field("randomDistCur", &AI::randomDistCur)
            .Method("Activate", &AI::Activate)
            .Method("DeActivate", &AI::DeActivate);
    }
};

ENGINE_COMPONENT(AI) { AIFields::Describe(type); }

void AI::Start() { StartC(); }

void AI::StartC() {
    // Start and Activate both lead here; a known start node means the setup is done. A lost walker
    // has none, so a later Activate searches again.
    if (tempNode) return;
    tempPos = transform().position();
    myTr = &transform();
    GameObject* start = FindStartNode();
    // FindStartNode answers with the walker's own object when it found no node.
    lost_ = start == &gameObject();
    if (lost_) {
        Log::Warning("walker '{}': no pedestrian node within {} units of its start; it stands where it is",
                     gameObject().name(), kStartRadius);
        curNode = nullptr;
    } else {
        curNode = start;
        tempNode = start;
    }
    // The trains of the scene, found once: they are part of the town and stay.
    trains_.clear();
    for (Train* train : World::FindObjectsOfType<Train>()) trains_.push_back(train);
    animator = GetComponent<Animator>();
    if (!animator) animator = GetComponentInChildren<Animator>();
    PickArrivalDistance();
}

void AI::PickArrivalDistance() { randomDistCur = randDistNode[size_t(Random::Range(0, int(randDistNode.size())))]; }

GameObject* AI::FindStartNode() {
    // Only nodes of the pedestrian network: a car node across the kerb is no place to walk to.
    GameObject* found = &gameObject();
    // The last node within the radius wins, which need not be the nearest one.
    const Vec3 here = transform().position();
    for (GameObject* node : World::FindGameObjectsWithTag("Node"))
        if (node->GetComponent<Waypoint>() && Vector3::Distance(here, node->transform().position()) < kStartRadius)
            found = node;
    return found;
}

void AI::Activate() {
    if (gameObject().activeSelf()) return;
    distMoveToS = 9;
    // The walk begins anew, so the trains are checked again before the first step.
    setOff_ = false;
    if (tempNode) {
        curNode = tempNode;
        transform().position(tempPos);
        gameObject().SetActive(true);
    } else {
        // No start node is known yet, so there is no stored position to go back to: StartC takes
        // the current one.
        gameObject().SetActive(true);
        StartC();
    }
}

void AI::DeActivate() { gameObject().SetActive(false); }

bool AI::TrainComing(Vec3 to, bool anyTrain) const {
    // Planar distances to every car of every train, and only cars that have not yet gone past by
    // more than half a car: a train that has gone by holds nobody up. Unless bound for the exit
    // node, only a car whose track the walk ahead crosses.
    constexpr float kPassed = 6;
    // Distance from the centre line of the track within which an end of the walk counts as on the
    // track.
    constexpr float kTrackHalf = 2.5f;
    const Vec3 here = transform().position();
    auto coming = [&](const Transform& car) {
        const Vec3 p = car.position();
        const Vec3 d = here - p;
        // Squared on both sides to save the root: with distMoveToS at 9, a car counts below 81.
        if (d.x * d.x + d.z * d.z >= distMoveToS * distMoveToS) return false;
        Vec3 f = car.forward();
        f.y = 0;
        // A car pointing straight up or down has no planar heading to normalize.
        if (Vector3::SqrMagnitude(f) < 1e-6f) return false;
        f = Vector3::Normalize(f);
        // The projection on the heading is positive ahead of the car and negative behind it. A
        // walker 7 units behind gives -7 and is no longer held up; at 5 behind it still is.
        if (f.x * d.x + f.z * d.z <= -kPassed) return false;
        if (anyTrain) return true;
        // Signed distance of a point from the line through the car along its heading. It is in
        // world units only because f has length 1, which the comparison with kTrackHalf relies on.
        auto side = [&](Vec3 q) { return f.x * (q.z - p.z) - f.z * (q.x - p.x); };
        const float a = side(here), b = side(to);
        // Opposite signs mean the walk crosses the line: 4 and -3 give -12. On the same side, 4
        // and 3 are clear of the track, but 4 and 2 are not, as 2 is below 2.5.
        return a * b <= 0 || std::min(std::abs(a), std::abs(b)) < kTrackHalf;
    };
    for (const auto& ref : trains_) {
        Train* train = ref.get();
        if (!train || !train->gameObject().activeInHierarchy()) continue;
        if (coming(train->transform())) return true;
        for (const auto& wagon : train->childs)
            if (wagon && coming(wagon->transform())) return true;
    }
    return false;
}

void AI::FixedUpdate() {
    if (lost_) return;
    const bool toExit = exitObj && curNode.get() == exitObj.get();
    Animator* anim = doesAnimations ? animator.get() : nullptr;
    // Exact comparisons work here because DoAction sets exactly 0 and 1; at other speeds the
    // animator is left alone. On the way to the exit the train check below sets the switch
    // instead.
    if (anim && !toExit) {
        if (speed == 1) {
            anim->speed = 0.7f;
            anim->SetInteger("switch", 1);
        } else if (speed == 0) {
            anim->speed = 1;
            anim->SetInteger("switch", 0);
        }
    }
    // FindNewNode may have found nothing, and the walker then goes back to its start node.
    if (!curNode) curNode = tempNode;
    GameObject* target = curNode.get();
    if (!target) return;

    Transform& t = transform();
    const float dt = Time::deltaTime();
    const Vec3 toNode = target->transform().position() - t.position();
    // A zero vector gives no direction to look in. The turn covers a share of the remaining angle:
    // damping 6 and a step of 0.02 s give 0.12.
    if (Vector3::SqrMagnitude(toNode) > 0)
        t.rotation(Quaternion::Slerp(t.rotation(), Quaternion::LookRotation(toNode, Vector3::up), damping * dt));

    if (Vector3::Magnitude(toNode) > randomDistCur) {
        if (!setOff_) {
            // Before it sets off: it stands at the kerb while a train is coming or passing on a
            // track its walk crosses (any train at all, bound for its exit node), and once on its
            // way it walks over without stopping on the rails.
            const bool wait = TrainComing(target->transform().position(), toExit);
            if (wait || toExit)
                if (anim) anim->SetInteger("switch", wait ? 0 : 1);
            if (wait) {
                waited_ = true;
                return;
            }
            // Waiting set the switch to 0, and the block at the top restores it only at speed 1;
            // this covers other positive speeds.
            if (waited_ && anim && speed > 0) anim->SetInteger("switch", 1);
            setOff_ = true;
            waited_ = false;
        }
        // The step follows the facing, not the straight line to the node, so the walker moves in a
        // curve while it is still turning.
        t.position(t.position() + t.forward() * (speed * dt));
        return;
    }

    if (doesActions)
        if (const Waypoint* node = target->GetComponent<Waypoint>(); node && node->actionNode)
            StartCoroutine(DoAction());
    curNode = FindNewNode();
    newNode = nullptr;
    // The next leg needs its own train check.
    setOff_ = false;
}

GameObject* AI::FindNewNode() {
    const Waypoint* node = curNode ? curNode->GetComponent<Waypoint>() : nullptr;
    if (node)
        possibleNodes = node->possibleNodes;
    else
        possibleNodes.clear();
    newNode = nullptr;
    if (!possibleNodes.empty())
        for (int k = 0; k < kPickTries && !newNode; ++k) {
            // Null entries and, with dontBackTrack, the node it came from are drawn again, up to
            // kPickTries times. If the only neighbour is the previous node, every try fails and
            // null is returned.
            newNode = possibleNodes[size_t(Random::Range(0, int(possibleNodes.size())))];
            if (dontBackTrack && newNode && newNode.get() == preNode.get()) newNode = nullptr;
        }
    if (!newNode && !noNextReported_ && possibleNodes.empty()) {
        Log::Warning("walker '{}': node '{}' lists no next node; it heads back to its start", gameObject().name(),
                     curNode ? curNode->name() : std::string("?"));
        noNextReported_ = true;
    }
    // Set after the draw, which still needed the node before this one.
    preNode = curNode;
    return newNode.get();
}

Routine AI::DoAction() {
    // FixedUpdate keeps running during the pause: at speed 0 the walker turns towards its next
    // node without moving.
    speed = 0;
    PickArrivalDistance();
    co_await WaitSeconds(kActionSeconds);
    speed = 1;
}
