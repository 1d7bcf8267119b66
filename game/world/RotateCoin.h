#pragma once

#include "engine/core/Engine.h"

// Spins a pick-up or prop about its own up axis, in game time.
class RotateCoin : public engine::Behaviour {
public:
    float speed = 20;  // degrees per second
    void Update() override;
};
