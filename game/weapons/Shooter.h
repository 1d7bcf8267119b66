#pragma once

#include "engine/core/Engine.h"

#include <string>

// The bazooka the brumblet carries: one rocket per press of the fire button, at most one a second.
class Shooter : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> projectile;
    engine::Ref<engine::GameObject> gunMuzzle;
    float power = 10;
    std::string soundOnShot;

    // Bound to the fire button in the scene.
    void Shot();

    void OnEnable() override;

private:
    friend struct ShooterFields;
    bool block = false;
    engine::Routine RechargeWeapon();
    engine::GameObject& Carrier();
};
