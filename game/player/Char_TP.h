#pragma once

#include "engine/anim/Anim.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

// The brumblet's locomotion: stick walking and turning, own gravity, jumps, footsteps, animation
// and the attack cool-down.
class Char_TP : public engine::Behaviour {
public:
    engine::AudioClip* walk = nullptr;
    engine::AudioClip* betonWalk = nullptr;
    float gravityForce = 0;
    float speedMove = 0;
    float speedRotation = 0;
    float jumpTime = 0;
    float jumpSpeed = 0;
    float jumpT = 0;
    int jump = 0;
    float g = 0;
    engine::Ref<engine::CharacterController> controller;
    float TpY = 0;
    engine::Vec3 reP{0, 0, 0};
    engine::Vec3 reR{0, 0, 0};
    float stepsVolume = 0;
    engine::Ref<engine::Animator> plAnimator;
    bool playerAttacks = false;
    engine::Ref<engine::AudioSource> audioSource;
    int energyToHit = 10;

    bool CanHit();

    void Awake() override;
    void Start() override;
    void Update() override;

    // The stick as the locomotion reads it: the on-screen joystick, else the gamepad and keys.
    static engine::Vec2 Stick();

private:
    static constexpr float kAttackCoolDown = 1.0f;
    engine::Routine AttackTimerT();
    void MoveBy(engine::Vec3 displacement);
    void Footsteps();
    bool Grounded() const;
    void SetRun(float value);
    void TriggerAttack();
    void WarnNoAnimator();
    void SetStepVolume(float v);
    void SetStepPitch(float p);
    bool warnedMover_ = false, warnedAnimator_ = false, warnedSource_ = false;
    float attackEnds_ = 0;  // game time at which the attack's cool-down is over
};
