#pragma once

#include "engine/core/Engine.h"

class PlayerDizzyEffect;

// A mushroom: eaten when the brumblet's body walks into it, it makes the brumblet dizzy for
// 120 s, counts for the missions and grows back 240 s later.
class ActivateDizzy : public engine::Behaviour {
public:
    static constexpr float kDizzySeconds = 120;
    static constexpr float kRegrowSeconds = 240;

    engine::Ref<PlayerDizzyEffect> dizzy;

    void OnTriggerEnter(engine::Collider& other) override;

private:
    friend struct ActivateDizzyFields;
    // A delayed call by name: it comes while the mushroom is inactive, which a routine would not.
    void Regrow();
};
