/*
 * Moves the brumblet each frame by the stick, the gamepad or the keys. Update picks the footstep
 * clip from the ground below, derives the falling speed from the last change of height, advances a
 * jump, and then either holds still for an attack or walks, turns and falls, with the
 * displacements going through MoveBy. CanHit is the way into an attack: it pays the energy and
 * starts the cool-down that Update checks. Jump requests arrive in the shared flag Control::Jump.
 */
#include "game/player/Char_TP.h"

#include "engine/input/Input.h"
#include "game/level/MainConroller.h"
#include "game/player/Control.h"
#include "game/player/JoystickTest.h"
#include "game/services/AudioM.h"

using namespace engine;

// A nonzero JoyXY wins outright. Opposite keys cancel out and leave the gamepad's value on their
// axis: with W and S both down and the axis at 0.3, y stays 0.3.
Vec2 Char_TP::Stick() {
    Vec2 v = JoystickTest::JoyXY();
    if (v != Vec2(0, 0)) return v;
    // A desktop without touches: the gamepad's left stick, and the keys override their axis.
    v = Vec2(Mathf::Clamp(Input::GetGamepadAxis(0), -1.0f, 1.0f), Mathf::Clamp(Input::GetGamepadAxis(1), -1.0f, 1.0f));
    int ky = (Input::GetKey(KeyCode::W) ? 1 : 0) - (Input::GetKey(KeyCode::S) ? 1 : 0);
    int kx = (Input::GetKey(KeyCode::D) ? 1 : 0) - (Input::GetKey(KeyCode::A) ? 1 : 0);
    if (ky != 0) v.y = float(ky);
    if (kx != 0) v.x = float(kx);
    return v;
}

void Char_TP::Awake() {
    audioSource = gameObject().GetComponent<AudioSource>();
    controller = gameObject().GetComponent<CharacterController>();
    jump = 0;
    reP = transform().position();
    reR = transform().eulerAngles();
}

void Char_TP::Start() {
    reP = transform().position();
    reR = transform().eulerAngles();
}

void Char_TP::MoveBy(Vec3 d) {
    if (controller) {
        controller->Move(d);
        return;
    }
    // Without a mover the brumblet still moves, only without sliding along colliders.
    if (!warnedMover_)
        Log::Warning("Char_TP on '{}': no CharacterController; moving the transform", gameObject().name());
    warnedMover_ = true;
    transform().position(transform().position() + d);
}

void Char_TP::SetRun(float value) {
    if (plAnimator)
        plAnimator->SetFloat("Run", value);
    else
        WarnNoAnimator();
}

void Char_TP::WarnNoAnimator() {
    if (!warnedAnimator_) Log::Warning("Char_TP on '{}': no plAnimator; animation is skipped", gameObject().name());
    warnedAnimator_ = true;
}

void Char_TP::TriggerAttack() {
    if (plAnimator)
        plAnimator->SetTrigger("Attack");
    else
        WarnNoAnimator();
}

void Char_TP::SetStepVolume(float v) {
    if (audioSource) audioSource->volume(v);
}

void Char_TP::SetStepPitch(float p) {
    if (audioSource) audioSource->pitch(p);
}

void Char_TP::Footsteps() {
    if (!audioSource) {
        if (!warnedSource_) Log::Warning("Char_TP on '{}': no AudioSource; footsteps are silent", gameObject().name());
        warnedSource_ = true;
        return;
    }
    RaycastHit hit;
    if (!Physics::Raycast(transform().position(), Vector3::down, hit)) return;
    // Layer 0 sounds as betonWalk, other ground as walk. Play runs only when the clip changes,
    // since calling it each frame would keep restarting the sound; standing still is silenced
    // through the volume instead.
    AudioClip* wanted = hit.gameObject && hit.gameObject->layer() == 0 ? betonWalk : walk;
    if (audioSource->clip() != wanted) {
        audioSource->clip(wanted);
        audioSource->Play();
    }
}

bool Char_TP::Grounded() const {
    RaycastHit hit;
    return Physics::Raycast(transform().position(), Vector3::down, hit) && hit.distance < 2;
}

void Char_TP::Update() {
    // While the game stands (the pause panel, a card, the shop, the tutorial) the brumblet does
    // too: a jump's rise is counted in frames and would go on under them.
    if ((MainConroller::Instance && MainConroller::Instance->pause) || Control::Pause) return;
    float dt = Time::deltaTime();

    Footsteps();

    // A height equal to the last frame's counts as standing and puts g back to one gravityForce; a
    // change, rising included, adds another. With gravityForce 2, three changing frames after
    // standing give 4, 6 and 8.
    float y = transform().position().y;
    if (y != TpY)
        g += gravityForce;
    else
        g = gravityForce;
    TpY = y;

    if (Control::Jump || Input::GetKey(KeyCode::Space)) {
        if (Grounded() && jump == 0) {
            if (Control::control) AudioM::PlaySound(Control::control->soundOnJump);
            jumpT = 0;
            jump = 1;
        }
        // Cleared even when the jump was refused, so a request made in the air does not wait for
        // the landing.
        Control::Jump = false;
    }

    // With jumpTime 20 the body rises while jumpT is 0 to 10, eleven steps; 11 to 20 add no rise,
    // and at 21 jump returns to 0, which allows the next one.
    if (jump == 1) {
        if (jumpT <= jumpTime * 0.5f) {
            // A step per frame, not scaled by time.
            MoveBy(transform().up() * jumpSpeed);
            TriggerAttack();
        } else if (jumpT > jumpTime) {
            jump = 0;
        }
        jumpT += 1;
    }

    // A knock-out switches the rig off and so ends the cool-down's routine: its second is up by
    // the time the brumblet is back, or it would stand frozen and never strike again.
    if (playerAttacks && Time::time() >= attackEnds_) playerAttacks = false;
    // The return leaves out walking, turning and the downward move; a jump in progress has already
    // had its step above.
    if (playerAttacks) {
        TriggerAttack();
        return;
    }

    if (Stick().y > 0 || Input::GetKey(KeyCode::W)) {
        float jy = Stick().y;
        MoveBy(transform().forward() * speedMove * dt * jy);
        SetStepVolume(stepsVolume);
        bool soft = audioSource && walk && audioSource->clip() == walk;
        // The pitch follows the stick: at 0.4 it is 1.4 on the walk clip and 0.9 otherwise; at 0.8
        // it is 2.3, or 0.9 to 1.0 with the random share.
        if (jy <= 0.5f)
            SetStepPitch(soft ? jy + 1 : jy + 0.5f);
        else
            SetStepPitch(soft ? jy + 1.5f : jy + 0.1f + Random::value() * 0.1f);
        SetRun(0.2f);
    }
    if (Stick().y < 0 || Input::GetKey(KeyCode::S)) {
        MoveBy(transform().forward() * speedMove * dt * Stick().y);
        SetStepVolume(stepsVolume);
        SetRun(0.2f);
    }
    auto turn = [&] {
        float jx = Stick().x;
        // Each turn sets pitch and roll to 0, which keeps the body upright. The side step comes
        // after the rotation and so uses the new right axis.
        transform().eulerAngles(Vec3(0, transform().eulerAngles().y + speedRotation * jx * dt, 0));
        MoveBy(transform().right() * speedMove * 0.3f * dt * jx);
    };
    if (Stick().x < 0 || Input::GetKey(KeyCode::A)) turn();
    if (Stick().x > 0 || Input::GetKey(KeyCode::D)) turn();

    MoveBy(Vector3::down * g * dt);
    Vec2 s = Stick();
    if (s.x == 0 && s.y == 0) {
        SetStepVolume(0);
        SetRun(0);
    }
}

// More than a question: true means that the energy is paid and the cool-down started, so call it
// once per strike.
bool Char_TP::CanHit() {
    if (playerAttacks && Time::time() >= attackEnds_) playerAttacks = false;
    if (Control::energy < energyToHit || playerAttacks) return false;
    Control::AddEnergy(-energyToHit);
    StartCoroutine(AttackTimerT());
    return true;
}

Routine Char_TP::AttackTimerT() {
    playerAttacks = true;
    attackEnds_ = Time::time() + kAttackCoolDown;
    co_await WaitSeconds(kAttackCoolDown);
    playerAttacks = false;
}

ENGINE_COMPONENT(Char_TP) {
    type.Field("walk", &Char_TP::walk)
        .Field("betonWalk", &Char_TP::betonWalk)
        .Field("gravityForce", &Char_TP::gravityForce)
        .Field("speedMove", &Char_TP::speedMove)
        .Field("speedRotation", &Char_TP::speedRotation)
        .Field("jumpTime", &Char_TP::jumpTime)
        .Field("jumpSpeed", &Char_TP::jumpSpeed)
        .Field("jumpT", &Char_TP::jumpT)
        .Field("jump", &Char_TP::jump)
        .Field("g", &Char_TP::g)
        .Field("controller", &Char_TP::controller)
        .Field("TpY", &Char_TP::TpY)
        .Field("reP", &Char_TP::reP)
        .Field("reR", &Char_TP::reR)
        .Field("stepsVolume", &Char_TP::stepsVolume)
        .Field("plAnimator", &Char_TP::plAnimator)
        .Field("playerAttacks", &Char_TP::playerAttacks)
        .Field("audioSource", &Char_TP::audioSource)
        .Field("energyToHit", &Char_TP::energyToHit);
}
