#include "game/traffic/CarAI.h"

#include "game/traffic/WaypointNew.h"

#include <cmath>
#include <limits>

using namespace engine;

namespace {
constexpr float kReachDistance = 3;  // a node this close (or closer) counts as reached
constexpr int kPickTries = 10;
constexpr float kRestoreDelay = 2;
constexpr int kActionMinSeconds = 3, kActionMaxSeconds = 11;
constexpr float kCrawlSpeed = 2;  // what a car drives on at after an action stop
}  // namespace

struct CarAIFields {
    static void Describe(TypeBuilder<CarAI>& type) {
        type.Field("speed", &CarAI::speed)
            .Field("citySpeed", &CarAI::citySpeed)
            .Field("highWaySpeed", &CarAI::highWaySpeed)
            .Field("damping", &CarAI::damping)
            .Field("inCity", &CarAI::inCity)
            .Field("possibleNodes", &CarAI::possibleNodes)
            .Field("curNode", &CarAI::curNode)
            .Field("preNode", &CarAI::preNode)
            .Field("doesActions", &CarAI::doesActions)
            .Field("dontBackTrack", &CarAI::dontBackTrack)
            .Field("playerCloseToCar", &CarAI::playerCloseToCar)
            .Field("Way", &CarAI::Way)
            .Field("on", &CarAI::on)
            .Method("StopCar", &CarAI::StopCar)
            .Method("StartCar", &CarAI::StartCar)
            .Routine("MoveCar", &CarAI::MoveCar)
            .Routine("DoAction", &CarAI::DoAction);
    }
};

ENGINE_COMPONENT(CarAI) { CarAIFields::Describe(type); }

void CarAI::Awake() {
    // The whole scene exists before any object is created, so the network's children are here
    // whichever comes first in the file.
    nodes.clear();
    if (GameObject* way = Way.get())
        for (Transform* child : way->transform().children()) nodes.emplace_back(&child->gameObject());

    if (!curNode) {
        GameObject* start = FindStartNode();
        if (start == &gameObject()) {
            // Driving at itself it could never arrive anywhere; it stands where it was put.
            noRoute_ = true;
            Log::Warning("car '{}': {} and curNode is not set; it stays parked where it is", gameObject().name(),
                         Way ? "Way has no nodes" : "Way is not set");
        } else {
            curNode = start;
        }
    }

    inCity = true;
    defSpeed = citySpeed;
    speed = citySpeed;
}

GameObject* CarAI::FindStartNode() {
    GameObject* best = &gameObject();
    float bestDistance = std::numeric_limits<float>::infinity();
    const Vec3 here = transform().position();
    for (const auto& node : nodes) {
        if (!node) continue;  // destroyed since the set-up
        float d = Vector3::Distance(here, node->transform().position());
        if (d < bestDistance) {
            bestDistance = d;
            best = node.get();
        }
    }
    return best;
}

void CarAI::Update() {
    if (!on) return;
    if (playerCloseToCar) {
        speed = 0;
        return;
    }
    if (speed != defSpeed && !waitForMove) {
        waitForMove = true;
        StartCoroutine("MoveCar");
    }

    GameObject* target = curNode.get();
    if (!target) {
        if (!noRoute_) Vanish();
        return;
    }
    noRoute_ = false;

    Transform& t = transform();
    const float dt = Time::deltaTime();
    const Vec3 toNode = target->transform().position() - t.position();
    // Standing on the node gives no direction to face; the car keeps its heading then.
    if (Vector3::SqrMagnitude(toNode) > 0) {
        const Quat aim = Quaternion::LookRotation(toNode, Vector3::up);
        t.rotation(Quaternion::Slerp(t.rotation(), aim, Mathf::Clamp01(dt * damping)));
    }
    if (Vector3::Magnitude(toNode) > kReachDistance) {
        t.position(t.position() + t.forward() * (speed * dt));
        return;
    }

    if (const WaypointNew* node = target->GetComponent<WaypointNew>()) {
        if (doesActions && node->actionNode) StartCoroutine("DoAction");
        if (node->trafficNode && node->redLight) StartCoroutine("DoAction");
    }
    curNode = FindNewNode();
    newNode = nullptr;
}

GameObject* CarAI::FindNewNode() {
    GameObject* at = curNode.get();
    if (const WaypointNew* node = at ? at->GetComponent<WaypointNew>() : nullptr) {
        possibleNodes = node->possibleNodes;
    } else {
        if (at && !reportedNoNode_) {
            Log::Warning("car '{}': '{}' has no WaypointNew, so no way on from it", gameObject().name(), at->name());
            reportedNoNode_ = true;
        }
        possibleNodes.clear();
    }

    // A node that lists nowhere to go is the end of the road, whether or not the car may turn back.
    if (possibleNodes.empty()) {
        Vanish();
        return preNode.get();
    }

    // A candidate left over from a call made outside the frame update must not skip the draw.
    newNode = nullptr;
    for (int i = 0; i < kPickTries && !newNode; ++i) {
        newNode = possibleNodes[size_t(Random::Range(0, int(possibleNodes.size())))];
        if (dontBackTrack && newNode && newNode.get() == preNode.get()) newNode = nullptr;
    }
    preNode = curNode;
    return newNode.get();
}

void CarAI::StopAndGo(float time) {
    if (speed == 0 || defSpeed == 0) return;
    // A parked car has no routines to run; it is not on the road to be stopped.
    if (!gameObject().activeInHierarchy()) return;
    if (!std::isfinite(time) || time < 0) {
        Log::Warning("car '{}': StopAndGo for {} s is not a duration; it stops for a moment only", gameObject().name(),
                     time);
        time = 0;
    }
    StartCoroutine(StopAndGoCar(time));
}

void CarAI::StopCar() {
    speed = 0;
    defSpeed = 0;
}

void CarAI::StartCar() {
    inCity = true;
    defSpeed = citySpeed;
    speed = citySpeed;
}

void CarAI::UpdateSpeeds(bool inCityNow) {
    inCity = inCityNow;
    speed = inCityNow ? citySpeed : highWaySpeed;
    defSpeed = speed;
}

Routine CarAI::StopAndGoCar(float time) {
    speed = 0;
    defSpeed = 0;
    co_await WaitSeconds(time);
    inCity = true;
    defSpeed = citySpeed;
    speed = citySpeed;
}

Routine CarAI::MoveCar() {
    co_await WaitSeconds(kRestoreDelay);
    waitForMove = false;
    speed = defSpeed;
}

Routine CarAI::DoAction() {
    speed = 0;
    co_await WaitSeconds(float(Random::Range(kActionMinSeconds, kActionMaxSeconds + 1)));
    speed = kCrawlSpeed;
}

void CarAI::Vanish() { gameObject().SetActive(false); }
