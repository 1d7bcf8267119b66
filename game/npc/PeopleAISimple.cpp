#include "game/npc/PeopleAISimple.h"

#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/services/AudioM.h"

#include <climits>
#include <limits>

using namespace engine;

namespace {
constexpr float kWalkPitch = 0.5f;
constexpr float kFleePitch = 1.3f;
constexpr float kWalkAnimSpeed = 0.7f;
constexpr float kWalkSpeed = 1;
constexpr float kFleeSpeed = 3.3f;
constexpr int kTipTicks = 14;           // tipping and sliding while timerPush is at most this
constexpr float kTipRate = 180;         // degrees a second
constexpr float kSlideRate = 1;         // units a second along its own forward axis
constexpr int kFallTick = 16;           // the tick the body is handed to physics
constexpr int kRevivalAfter = 100;      // gone and revival requested once timerPush is above this
constexpr float kRevivalDistance = 50;  // the player must be farther than this for a revival
constexpr const char* kRegenerate = "RegenerateChar";

constexpr const char* kStateNames[] = {"Forw", "Back", "Stay", "Push"};

}  // namespace

std::span<const char* const> EnumNames(PeopleAISimple::StateAI) { return kStateNames; }

struct PeopleAISimpleFields {
    static void Describe(TypeBuilder<PeopleAISimple>& type) {
        type.Field("on", &PeopleAISimple::on)
            .Field("path", &PeopleAISimple::path)
            .Field("points", &PeopleAISimple::points)
            .Field("SoundOnHit", &PeopleAISimple::SoundOnHit)
            .Field("soundOnHit2", &PeopleAISimple::soundOnHit2)
            .Field("regenerationTime", &PeopleAISimple::regenerationTime)
            .Field("indexStart", &PeopleAISimple::indexStart)
            .Field("speed", &PeopleAISimple::speed)
            .Field("smoothRot", &PeopleAISimple::smoothRot)
            .Field("randPath", &PeopleAISimple::randPath)
            .Field("indexEnd", &PeopleAISimple::indexEnd)
            .Field("myTr", &PeopleAISimple::myTr)
            .Field("animator", &PeopleAISimple::animator)
            .Field("audioSource", &PeopleAISimple::audioSource)
            .Field("stateAI", &PeopleAISimple::stateAI)
            .Field("health", &PeopleAISimple::health)
            .Field("vPosCur", &PeopleAISimple::vPosCur)
            .Field("vTarget", &PeopleAISimple::vTarget)
            .Field("timerPush", &PeopleAISimple::timerPush)
            .Field("push", &PeopleAISimple::push)
            .Method(kRegenerate, &PeopleAISimple::RegenerateChar);
    }
};

ENGINE_COMPONENT(PeopleAISimple) { PeopleAISimpleFields::Describe(type); }

// --- helpers ------------------------------------------------------------------------------------

Vec3 PeopleAISimple::OffsetTarget(int index) const {
    const Transform& t = myTr ? *myTr : transform();
    return points[size_t(index)] + t.right() * Random::Range(-randPath, randPath);
}

// --- lifecycle ----------------------------------------------------------------------------------

void PeopleAISimple::Start() {
    audioSource = GetComponent<AudioSource>();
    animator = GetComponent<Animator>();
    myTr = &transform();
    vPosCur = transform().position();

    ReadPath(path.get(), vPosCur, points, indexStart);
    indexEnd = int(points.size());
    // The first target has no sideways offset.
    vTarget = HasPoint(indexStart) ? points[size_t(indexStart)] : vPosCur;

    SetSwitch(1);
    SetAnimSpeed(kWalkAnimSpeed);
    stateAI = StateAI::Forw;
    started_ = true;
}

void PeopleAISimple::OnEnable() {
    if (!animator) animator = GetComponent<Animator>();
    if (stateAI == StateAI::Forw || stateAI == StateAI::Back) SetSwitch(1);
}

// --- ticks --------------------------------------------------------------------------------------

void PeopleAISimple::UpdateC() {
    if (!started_) return;
    if (stateAI == StateAI::Forw || stateAI == StateAI::Back) {
        Transform& t = myTr ? *myTr : transform();
        const float dt = Time::deltaTime();
        vPosCur = t.position();
        t.position(Vector3::MoveTowards(vPosCur, vTarget, speed * dt));
        const Vec3 heading = vTarget - vPosCur;
        // Standing on its target it has no heading, and keeps its orientation.
        if (Vector3::SqrMagnitude(heading) > 0)
            t.rotation(Quaternion::RotateTowards(t.rotation(), Quaternion::LookRotation(heading), smoothRot * dt));

        if (stateAI == StateAI::Forw && Vector3::Equal(t.position(), vTarget)) {
            if (++indexStart >= indexEnd)
                stateAI = StateAI::Back;  // the target stays: the backward step below turns it round
            else if (HasPoint(indexStart))
                vTarget = OffsetTarget(indexStart);
        }
        if (stateAI == StateAI::Back && Vector3::Equal(t.position(), vTarget)) {
            if (--indexStart < 0)
                stateAI = StateAI::Forw;  // the next tick's forward step heads for point 0
            else if (HasPoint(indexStart))
                vTarget = OffsetTarget(indexStart);
        }
    }
    Tick();
}

void PeopleAISimple::Tick() {
    if (!push) {
        if (stateAI == StateAI::Stay || stateAI == StateAI::Push)
            SetVoice(0);
        else
            VoiceNearPlayer(kWalkPitch);
        return;
    }

    if (health <= 0) {
        // Knocked down: tip over while sliding forward, fall as a physics body, then vanish until
        // the revival.
        SetVoice(0);
        if (timerPush < INT_MAX) ++timerPush;
        const float dt = Time::deltaTime();
        if (timerPush <= kTipTicks) {
            SetSwitch(0);
            Transform& t = myTr ? *myTr : transform();
            Vec3 e = t.eulerAngles();
            e.x -= kTipRate * dt;
            t.eulerAngles(e);
            t.position(t.position() + t.forward() * (kSlideRate * dt));
        }
        if (timerPush == kFallTick) {
            if (animator) animator->enabled(false);
            if (auto* body = GetComponent<Rigidbody>()) {
                body->useGravity = true;
                body->isKinematic = false;
            }
            MainConroller* level = MainConroller::Instance.get();
            if (TaskController* tasks = level ? level->taskController.get() : nullptr)
                tasks->CurrentMan(tasks->CurrentMan() + 1);
        }
        if (timerPush > kRevivalAfter) {
            gameObject().SetActive(false);
            RequestRevival(regenerationTime);
        }
        return;
    }

    // Fleeing: runs on along its path; no mission counter is raised.
    stateAI = StateAI::Forw;
    SetSwitch(2);
    SetAnimSpeed(1);
    speed = kFleeSpeed;
    VoiceNearPlayer(kFleePitch);
}

// --- hits and revival ---------------------------------------------------------------------------

void PeopleAISimple::Push(int pushPower) {
    if (push) AudioM::PlaySound(SoundOnHit);
    stateAI = StateAI::Push;
    push = true;
    health -= pushPower;
    if (health == 2) AudioM::PlaySound(soundOnHit2);
}

void PeopleAISimple::RegenerateChar() {
    if (DistanceToPlayer() <= kRevivalDistance) {
        RequestRevival(regenerationTime);
        return;
    }
    // Revived: a pending request (a direct call may overtake one) has nothing left to do.
    CancelInvoke(kRegenerate);
    gameObject().SetActive(true);
    push = false;
    timerPush = 0;
    if (animator) animator->enabled(true);
    SetSwitch(1);
    SetAnimSpeed(kWalkAnimSpeed);
    stateAI = StateAI::Forw;
    health = 3;
    speed = kWalkSpeed;
    if (auto* body = GetComponent<Rigidbody>()) body->isKinematic = true;
}
