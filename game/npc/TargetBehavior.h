#pragma once

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

// A breakable target: whatever tagged "Projectile" runs into it breaks it, with an effect.
class TargetBehavior : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> explosionTemplate;

    void OnCollisionEnter(const engine::Collision& collision) override;
};
