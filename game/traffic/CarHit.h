#pragma once

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

class Restart;
class Char_TP;

// The volume of a car's body that knocks the brumblet out: its body is swapped for the
// knocked-out copy (with the white splash), whose Restart brings the brumblet back at its respawn
// placement. The knock costs the car hit's 20 health and the car waits 3 s. Then the volume rests
// for 52 fixed steps.
class CarHit : public engine::Behaviour {
public:
    static constexpr int kCoolDownLast = 51;  // t counts to this, and the step after clears hit
    static constexpr int kDamage = 20;
    static constexpr float kCarWaits = 3;

    engine::Ref<Restart> rest;
    engine::Ref<Char_TP> charTP;
    engine::AudioClip* deathA = nullptr;

    bool CoolingDown() const { return hit; }

    void Awake() override;
    void FixedUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    friend struct CarHitFields;
    bool hit = false;
    int t = 0;

    void KnockOut(engine::GameObject& player);
};
