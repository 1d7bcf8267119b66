/*
 * Moves a pedestrian round a closed list of points and handles kicks, knock-down and revival.
 * UpdateC advances the target point and then runs Tick, which has two branches chosen by `push`:
 * strolling with random choices, or, after a kick, fleeing while health is left and falling once
 * it is gone. Push enters the second branch and RegenerateChar is the way back to the first. Both
 * branches steer by indexStart, the point being walked to.
 */
#include "game/npc/PeopleAI.h"

#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/services/AudioM.h"

#include <climits>
#include <limits>

using namespace engine;

namespace {
constexpr float kPointReached = 3;  // 3D distance at which the next point of the path is taken
constexpr int kRandomPeriod = 300;  // ticks between random choices
constexpr int kStayDelay = 30;      // a requested stop comes when the stop timer exceeds this
constexpr float kWalkPitch = 0.5f;
constexpr float kFleePitch = 1.3f;
constexpr float kWalkAnimSpeed = 0.7f;
constexpr float kWalkAgentSpeed = 2;
constexpr float kFleeAgentSpeed = 3.3f;
constexpr int kTipTicks = 20;           // tilting while timerPush is below this
constexpr float kTipStep = 5;           // degrees a tick
constexpr int kFallTick = 30;           // the tick the body is handed to physics
constexpr int kRevivalAfter = 100;      // revival requested once timerPush is above this
constexpr float kRevivalDistance = 50;  // the player must be farther than this for a revival
// Must match the name that Pedestrian::RequestRevival schedules, or CancelInvoke would miss the
// pending call.
constexpr const char* kRegenerate = "RegenerateChar";

// In the order of the StateAI numbers, from Forw as 0 to Push as 3.
constexpr const char* kStateNames[] = {"Forw", "Back", "Stay", "Push"};

// Null without a level controller or a task controller, so callers test the result before
// counting.
TaskController* Tasks() {
    MainConroller* level = MainConroller::Instance.get();
    return level ? level->taskController.get() : nullptr;
}
}  // namespace

std::span<const char* const> EnumNames(PeopleAI::StateAI) { return kStateNames; }

struct PeopleAIFields {
    static void Describe(TypeBuilder<PeopleAI>& type) {
        type.Field("on", &PeopleAI::on)
            .Field("path", &PeopleAI::path)
            .Field("points", &PeopleAI::points)
            .Field("soundOnHit", &PeopleAI::soundOnHit)
            .Field("soundOnHit2", &PeopleAI::soundOnHit2)
            .Field("regenerationTime", &PeopleAI::regenerationTime)
            .Field("indexStart", &PeopleAI::indexStart)
            .Field("indexEnd", &PeopleAI::indexEnd)
            .Field("myTransform", &PeopleAI::myTransform)
            .Field("animator", &PeopleAI::animator)
            .Field("audioSource", &PeopleAI::audioSource)
            .Field("health", &PeopleAI::health)
            .Field("stateAI", &PeopleAI::stateAI)
            .Field("isKik", &PeopleAI::isKik)
            .Field("manItemType", &PeopleAI::manItemType)
            .Field("agent", &PeopleAI::agent)
            .Field("myPosition", &PeopleAI::myPosition)
            .Field("vTarget", &PeopleAI::vTarget)
            .Field("timeDelayRandom", &PeopleAI::timeDelayRandom)
            .Field("timerDelayStay", &PeopleAI::timerDelayStay)
            .Field("startTickDelay", &PeopleAI::startTickDelay)
            .Field("timerPush", &PeopleAI::timerPush)
            .Field("push", &PeopleAI::push)
            .Method(kRegenerate, &PeopleAI::RegenerateChar);
    }
};

ENGINE_COMPONENT(PeopleAI) { PeopleAIFields::Describe(type); }

// --- helpers ------------------------------------------------------------------------------------

void PeopleAI::HeadForStartPoint() {
    if (agent && HasPoint(indexStart)) agent->SetDestination(points[size_t(indexStart)]);
}

// --- lifecycle ----------------------------------------------------------------------------------

void PeopleAI::Start() {
    audioSource = GetComponent<AudioSource>();
    animator = GetComponent<Animator>();
    myTransform = &transform();
    myPosition = transform().position();

    ReadPath(path.get(), myPosition, points, indexStart);
    indexEnd = int(points.size());
    // Without a usable point the target is the spot he stands on.
    vTarget = HasPoint(indexStart) ? points[size_t(indexStart)] : myPosition;

    if (!agent) agent = GetComponent<NavMeshAgent>();
    SetSwitch(1);
    HeadForStartPoint();
    stateAI = StateAI::Forw;
    if (agent) agent->enabled(true);
    started_ = true;
}

void PeopleAI::OnEnable() {
    if (!animator) animator = GetComponent<Animator>();
    // At the first activation the path is not read yet; Start sends the agent on its way.
    if (!started_) return;
    // A standing or kicked pedestrian stays stopped when switched on again; the next random
    // choice, flight or revival moves him.
    if (stateAI == StateAI::Stay || stateAI == StateAI::Push) return;
    SetSwitch(1);
    HeadForStartPoint();
}

// --- ticks --------------------------------------------------------------------------------------

void PeopleAI::UpdateC() {
    // Tick is reached only with an agent present, and its fleeing branch relies on that by using
    // `agent` unchecked.
    if (!started_ || !agent) return;
    const Vec3 at = (myTransform ? myTransform.get() : &transform())->position();
    const bool reached = Vector3::Distance(vTarget, at) < kPointReached;
    if (reached && (stateAI == StateAI::Forw || stateAI == StateAI::Back)) {
        // The path is a loop. With 5 points, Forw goes from 4 to 0 and Back from 0 to 4. On an
        // empty path the index becomes 0 or -1, and HasPoint rejects both.
        if (stateAI == StateAI::Forw) {
            if (++indexStart >= indexEnd) indexStart = 0;
        } else {
            if (--indexStart < 0) indexStart = indexEnd - 1;
        }
        if (HasPoint(indexStart)) {
            agent->SetDestination(points[size_t(indexStart)]);
            agent->Resume();
            vTarget = points[size_t(indexStart)];
        }
    }
    Tick();
}

void PeopleAI::Tick() {
    if (!push) {
        if (++timeDelayRandom >= kRandomPeriod) {
            timeDelayRandom = 0;
            RandomState();
        }
        // Counts from the very tick that requested the stop, which therefore comes on the 31st,
        // well before the next random choice.
        if (startTickDelay && ++timerDelayStay > kStayDelay) {
            timerDelayStay = 0;
            startTickDelay = false;
            DelayStay();
        }
        if (stateAI == StateAI::Stay || stateAI == StateAI::Push)
            SetVoice(0);
        else
            VoiceNearPlayer(kWalkPitch);
        return;
    }

    if (health <= 0) {
        // Knocked down: tip over, fall as a physics body, and ask to come back later.
        SetVoice(0);
        pendingKicks_ = 0;  // it never fled after those kicks
        // Keeps climbing while the player stays too near for a revival, so it is held at INT_MAX
        // instead of overflowing.
        if (timerPush < INT_MAX) ++timerPush;
        // The counter is raised first, so this runs for values 1 to 19: 19 steps of 5 degrees. The
        // agent is switched off so that it does not steer the falling body.
        if (timerPush < kTipTicks) {
            SetSwitch(0);
            if (agent) agent->enabled(false);
            Transform& t = myTransform ? *myTransform : transform();
            Vec3 e = t.eulerAngles();
            e.x -= kTipStep;
            t.eulerAngles(e);
        }
        // Tested for equality so that the hand-over and the count happen on one tick only.
        if (timerPush == kFallTick) {
            if (animator) animator->enabled(false);
            if (auto* body = GetComponent<Rigidbody>()) {
                body->useGravity = true;
                body->isKinematic = false;
            }
            if (TaskController* tasks = Tasks()) tasks->IncrementItem(manItemType);
        }
        // Asked again on every tick from 101 on; RequestRevival ignores it while a call is
        // pending.
        if (timerPush > kRevivalAfter) RequestRevival(regenerationTime);
        return;
    }

    // Fleeing along the path at a run.
    stateAI = StateAI::Forw;
    SetSwitch(2);
    HeadForStartPoint();
    agent->Resume();
    SetAnimSpeed(1);
    agent->speed = kFleeAgentSpeed;
    TaskController* tasks = Tasks();
    // Cleared at once, so the item is counted on one fleeing tick and not on each.
    if (isKik) {
        if (tasks) tasks->IncrementItem(manItemType);
        isKik = false;
    }
    // One Mankik for each kick that left it alive, not one for every tick.
    for (; pendingKicks_ > 0; --pendingKicks_)
        if (tasks) tasks->CurrentMankik(tasks->CurrentMankik() + 1);
    VoiceNearPlayer(kFleePitch);
}

// Always sets him walking first. A new direction takes effect only once the current point is
// reached, and a stop is merely requested here and carried out later by DelayStay.
void PeopleAI::RandomState() {
    const int r = Random::Range(0, 3);
    SetSwitch(1);
    HeadForStartPoint();
    if (agent) {
        agent->Resume();
        agent->speed = kWalkAgentSpeed;
    }
    SetAnimSpeed(kWalkAnimSpeed);
    if (r == 0)
        stateAI = StateAI::Forw;
    else if (r == 1)
        stateAI = StateAI::Back;
    else
        startTickDelay = true;
}

void PeopleAI::DelayStay() {
    stateAI = StateAI::Stay;
    SetSwitch(0);
    if (agent) agent->Stop();
    SetAnimSpeed(1);
}

// --- hits and revival ---------------------------------------------------------------------------

void PeopleAI::Push(int pushPower) {
    // Tested before `push` is set, so soundOnHit is kept for kicks after the first.
    if (push) AudioM::PlayA(soundOnHit);
    push = true;
    health -= pushPower;
    stateAI = StateAI::Push;
    if (health == 2) AudioM::PlaySound(soundOnHit2);
    if (health > 0) ++pendingKicks_;
    SetSwitch(0);
    if (agent) agent->Stop();
}

// Postpones itself by another regenerationTime while the player is within 50 units, so nobody
// comes back in plain view nearby.
void PeopleAI::RegenerateChar() {
    if (DistanceToPlayer() <= kRevivalDistance) {
        RequestRevival(regenerationTime);
        return;
    }
    // Revived: a pending request (a direct call may overtake one) has nothing left to do.
    CancelInvoke(kRegenerate);
    push = false;
    timerPush = 0;
    pendingKicks_ = 0;
    if (animator) animator->enabled(true);
    SetSwitch(1);
    if (agent) {
        agent->enabled(true);
        HeadForStartPoint();
        agent->Resume();
        agent->speed = kWalkAgentSpeed;
    }
    SetAnimSpeed(kWalkAnimSpeed);
    health = 3;
    stateAI = StateAI::Forw;
    // Takes the body back from physics, which the fall had handed it to, so that the agent can
    // move it.
    if (auto* body = GetComponent<Rigidbody>()) body->isKinematic = true;
    // Last, because activation runs OnEnable, which would return early if stateAI were still Push.
    gameObject().SetActive(true);
}
