#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"

#include <string>
#include <vector>

// An exploding prop (a fuel dispenser, a gas bottle, a barrel): the player's touch sets it off
// once; it pays, counts, bursts, leaves a fire behind and may come back 240 s later.
class Explosion : public engine::Behaviour {
public:
    int score = 0;
    bool regenerate = false;
    bool setInactiveAfterUse = false;
    std::string soundOnHit;
    bool block = false;
    std::vector<engine::Ref<engine::ParticleSystem>> explosions;
    engine::Ref<engine::GameObject> fireParticles;

    // How long a spent prop waits before it is armed again (game time); fixed, not a setting.
    static constexpr float kRegenerateDelay = 240.0f;

    void OnTriggerEnter(engine::Collider& other) override;

private:
    friend struct ExplosionFields;
    engine::Ref<engine::ParticleSystem> currentExplosion;
    engine::Routine StopExposion();
    void Regenerate();
};
