#include "game/npc/ManAI.h"

#include "engine/audio/Audio.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"
#include "game/services/AudioM.h"
#include "game/traffic/Waypoint.h"

#include <limits>

using namespace engine;

namespace {
constexpr float kWalkSpeedParam = 1.1f;
constexpr float kPatrolAgentSpeed = 2.0f;
constexpr float kChaseAgentSpeed = 4.5f;
constexpr float kScaredAgentSpeed = 6.0f;
constexpr float kWakeDistance = 70.0f;
constexpr float kSleepDistance = 75.0f;
constexpr float kAttackDistance = 3.0f;
constexpr float kHitDistance = 2.5f;
constexpr float kNodeReached = 3.0f;
constexpr float kChaseBehind = 2.0f;
// Health comes back only from packs and the brumblet outruns a man (6 against 4.5): a chase it
// has left this far behind (times the detection range) is given up, so that running away works.
constexpr float kGiveUpFactor = 1.5f;
constexpr float kRessurectionDelay = 240.0f;
constexpr float kInactiveDelay = 7.0f;
constexpr int kHeadButtedTimid = 3;

// The Waypoint of a node object, or null.
Waypoint* WaypointOf(GameObject* node) { return node ? node->GetComponent<Waypoint>() : nullptr; }

// Whether a node lists at least one node other than `self` (empty slots do not count).
bool HasOtherNode(const Waypoint& w, const GameObject* self) {
    for (const auto& n : w.possibleNodes)
        if (n && n.get() != self) return true;
    return false;
}
}  // namespace

// The strings given to Routine and Method are the ones StartCoroutine and Invoke use below, so a
// rename has to be made in both places.
struct ManAIFields {
    static void Describe(TypeBuilder<ManAI>& type) {
        type.Field("target", &ManAI::target)
            .Field("isOn", &ManAI::isOn)
            .Field("curNode", &ManAI::curNode)
            .Field("state", &ManAI::state)
            .Field("anim", &ManAI::anim)
            .Field("health", &ManAI::health)
            .Field("healthCurrent", &ManAI::healthCurrent)
            .Field("scoresForKilling", &ManAI::scoresForKilling)
            .Field("indicator", &ManAI::indicator)
            .Field("typeName", &ManAI::typeName)
            .Field("itemType", &ManAI::itemType)
            .Field("soundOnAttack", &ManAI::soundOnAttack)
            .Field("soundDog", &ManAI::soundDog)
            .Field("headButted", &ManAI::headButted)
            .Field("canAttack", &ManAI::canAttack)
            .Field("damage", &ManAI::damage)
            .Field("agroDistanse", &ManAI::agroDistanse)
            .Routine("Attack", &ManAI::Attack)
            .Routine("SetInactive", &ManAI::SetInactive)
            .Method("Ressurection", &ManAI::Ressurection);
    }
};

ENGINE_COMPONENT(ManAI) { ManAIFields::Describe(type); }

Transform* ManAI::Player() {
    if (!player && MainConroller::Instance && MainConroller::Instance->player)
        player = &MainConroller::Instance->player->transform();
    // Knocked out by a car, the brumblet is switched off (a stand-in lies there) until it is
    // brought back: nobody to chase or hit meanwhile.
    if (player && !player->gameObject().activeInHierarchy()) return nullptr;
    // Thrown as a ragdoll (a car without a knock-out volume, a train) it is as much out: its
    // legs are off until it stands up again.
    if (player) {
        const Char_TP* legs = player->gameObject().GetComponent<Char_TP>();
        if (legs && !legs->enabled()) return nullptr;
    }
    return player.get();
}

void ManAI::SetSpeedParam(float value) {
    if (anim) anim->SetFloat("speed", value);
}

void ManAI::PlaySceneSound(const char* objectName) {
    GameObject* go = GameObject::Find(objectName);
    if (!go) return;
    if (AudioSource* source = go->GetComponent<AudioSource>()) source->Play();
}

void ManAI::Start() {
    healthCurrent = health;
    Player();
    // Seeded from the game's generator, so that the same --seed walks the same routes.
    randomNode.Seed(Random::Engine().NextU32());
    agent = GetComponent<NavMeshAgent>();
    if (!agent) Log::Warning("man '{}' has no NavMeshAgent; it will not move", gameObject().name());

    if (curNode) target = curNode->transform().position();
    SetSpeedParam(kWalkSpeedParam);

    if (indicator) {
        indicator->Init();
        indicator->value(1);
        indicator->Show();
    }
}

void ManAI::Update() {
    if (!isOn) return;

    const int frame = Time::frameCount();
    Transform* p = Player();
    const Vec3 at = transform().position();
    const float toPlayer = p ? Vector3::Distance(at, p->position()) : std::numeric_limits<float>::infinity();

    if (sleep) {
        if (frame % 30 == 0 && p && toPlayer < kWakeDistance) {
            sleep = false;
            SetState(0);
            if (agent) agent->Resume();
            SetSpeedParam(kWalkSpeedParam);
        }
        return;
    }

    if (state == 2) {
        if (p) target = p->position() - transform().forward() * kChaseBehind;
        if (frame % 10 == 0 && p && toPlayer > agroDistanse * kGiveUpFactor) {
            // Outrun: he goes back to his round, and notices it again only within agroDistanse.
            SetState(0);
            GoToNearestNode();
        } else if (frame % 10 == 0) {
            if (canAttack && p && toPlayer < kAttackDistance) StartCoroutine("Attack");
            if (Random::Range(0, 25) == 1) AudioM::PlaySound(soundDog);
        }
    } else if (state == 1) {
        if (Random::Range(0, 160) == 1) {
            const int dx = Random::Range(-80, 80);
            const int dz = Random::Range(-80, 80);
            target = at + Vec3(float(dx), 0, float(dz));
        }
    } else if (state == 0) {
        if (Vector3::Distance(at, target) < kNodeReached) FindNewNode();
        if (frame % 120 == 0 && p && toPlayer < agroDistanse) {
            AudioM::PlaySound("dog_walk");
            SetState(2);
        }
    }

    if (agent) agent->SetDestination(target);

    if (frame % 200 == 0 && p && toPlayer > kSleepDistance) {
        sleep = true;
        SetSpeedParam(0);
        if (agent) agent->Stop();
    }

    if (indicator) indicator->value(health != 0 ? float(healthCurrent) / float(health) : 0.0f);

    if (healthCurrent <= 0) {
        Log::Info("smeeeert!");
        isOn = false;
        if (agent) {
            agent->Stop();
            agent->enabled(false);
        }
        Invoke("Ressurection", kRessurectionDelay);
        if (indicator) {
            indicator->value(0);
            indicator->Hide();
        }
        if (MainConroller::Instance && MainConroller::Instance->taskController)
            MainConroller::Instance->taskController->IncrementItem(itemType);
        StartCoroutine("SetInactive");
    }
}

// Switched off (hidden far from the player) in the middle of an attack: the routine that gives the
// attack and the walk back has ended with him, so he is given them when he is switched on again.
void ManAI::OnDisable() {
    // canAttack is false only while Attack is running, so true means that nothing was cut short.
    if (canAttack) return;
    canAttack = true;
    attackCut_ = true;
}

void ManAI::OnEnable() {
    if (!attackCut_) return;
    attackCut_ = false;
    // A dead man gets canAttack back but must not walk; Ressurection restarts his agent.
    if (!isOn) return;
    SetState(2);
    if (agent) agent->Resume();
}

// A request to chase becomes a flight once headButted reaches 3: with 2 he still chases, with 3 he
// screams and runs. Values other than 0, 1 and 2 change nothing.
void ManAI::SetState(int i) {
    if (i == 0) {
        SetSpeedParam(kWalkSpeedParam);
        state = 0;
        if (agent) agent->speed = kPatrolAgentSpeed;
    } else if (i == 2 && headButted < kHeadButtedTimid) {
        SetSpeedParam(kWalkSpeedParam);
        state = 2;
        if (agent) agent->speed = kChaseAgentSpeed;
    } else if (i == 1 || i == 2) {
        PlaySceneSound(typeName == "dog" ? "soundDog" : "soundManScream");
        SetSpeedParam(kWalkSpeedParam);
        state = 1;
        if (agent) agent->speed = kScaredAgentSpeed;
        const int dx = Random::Range(-70, 70);
        const int dz = Random::Range(-70, 70);
        target = transform().position() + Vec3(float(dx), 0, float(dz));
    }
}

// Draws the next node at random from the current node's list, and makes it both the current node
// and the target.
void ManAI::FindNewNode() {
    Waypoint* w = WaypointOf(curNode.get());
    if (!w || !HasOtherNode(*w, curNode.get())) {
        // Team choice: a dead end (or no node at all) sends him to the nearest node that leads on.
        GoToNearestNode();
        return;
    }
    stranded_ = false;
    const auto& nodes = w->possibleNodes;
    const int count = int(nodes.size());
    // Terminates: at least one slot holds a node other than the current one.
    GameObject* next = nullptr;
    // Empty slots and the current node are drawn again. With the list (current, empty, B) only
    // index 2 ends the loop, so the HasOtherNode test above must stay ahead of it.
    while (!next) {
        GameObject* drawn = nodes[size_t(randomNode.Range(0, count))].get();
        if (drawn && drawn != curNode.get()) next = drawn;
    }
    curNode = next;
    target = next->transform().position();
}

void ManAI::GoToNearestNode() {
    // Nothing was found last time: look again only on the frames other checks use, not every frame.
    if (stranded_ && Time::frameCount() % 120 != 0) return;
    const Vec3 at = transform().position();
    GameObject* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (GameObject* node : GameObject::FindGameObjectsWithTag("Node")) {
        Waypoint* w = WaypointOf(node);
        // This also rules out the dead end he is standing at, which would otherwise win as the
        // nearest.
        if (!w || !HasOtherNode(*w, node)) continue;
        const float d = Vector3::Distance(at, node->transform().position());
        if (d < bestDistance) {
            bestDistance = d;
            best = node;
        }
    }
    if (!best) {
        stranded_ = true;
        // His own position counts as a reached target, so a patrolling Update keeps calling
        // FindNewNode and the search is retried; stranded_ limits how often the scene is scanned.
        target = at;
        if (!strandedReported_)
            Log::Warning("man '{}': no waypoint node leads anywhere from '{}'; it stays where it is",
                         gameObject().name(), curNode ? curNode->name() : std::string("(no node)"));
        strandedReported_ = true;
        return;
    }
    stranded_ = false;
    curNode = best;
    target = best->transform().position();
}

// Takes one second in all: he stops and turns, the blow lands after 0.3 seconds, and he moves
// again 0.7 seconds later.
Routine ManAI::Attack() {
    canAttack = false;
    // Decides only whether the animation is triggered; the blow itself follows either way.
    const int r = Random::Range(0, 2);
    SetSpeedParam(0);
    if (agent) agent->Stop();
    if (Transform* p = Player()) {
        // Face the player about the vertical axis only.
        transform().LookAt(p->position());
        const Vec3 e = transform().eulerAngles();
        transform().eulerAngles(Vec3(0, e.y, 0));
    }
    if (r == 0 && anim) anim->SetTrigger("Attack");
    co_await WaitSeconds(0.3f);

    // Looked up and measured anew, since the player may have moved off or been switched off during
    // the wait.
    Transform* p = Player();
    if (p && Vector3::Distance(transform().position(), p->position()) < kHitDistance) {
        if (typeName == "police") PlaySceneSound("soundKick");
        if (typeName == "dog") AudioM::PlaySound(soundOnAttack);
        DealDameage(damage);
    }
    co_await WaitSeconds(0.7f);

    canAttack = true;
    // He may have died during the waits; the agent is then disabled and must stay stopped.
    // canAttack is given back regardless, so that he can strike after his return.
    if (isOn) {
        SetState(2);
        if (agent) agent->Resume();
    }
}

void ManAI::DealDameage(int damage) { Control::AddHP(-damage, Control::Harm::Beaten); }

Routine ManAI::SetInactive() {
    co_await WaitSeconds(kInactiveDelay);
    gameObject().SetActive(false);
}

// Activation comes first, while isOn is still false, so OnEnable does not start a chase. Position,
// state and headButted are kept from before the death.
void ManAI::Ressurection() {
    gameObject().SetActive(true);
    healthCurrent = health;
    if (agent) {
        agent->enabled(true);
        agent->Resume();
    }
    isOn = true;
    if (indicator) {
        indicator->Init();
        indicator->value(1);
        indicator->Show();
    }
}
