#pragma once

#include "engine/core/Engine.h"

// Turns its object about the vertical axis at random while enabled: the brumblet's dizzy walk.
// It starts disabled in the scene; the dizziness switches it on and off.
class RandomMovement : public engine::Behaviour {
public:
    // Each enabling starts the turning afresh; disabling stops it.
    void OnEnable() override;
    void OnDisable() override;

    // The turn target of this second, in degrees; read by tests and the state dump.
    float RandomValue() const { return randomValue; }

private:
    friend struct RandomMovementFields;
    float randomValue = 0;
    engine::Routine RandomMove();
    engine::Routine RotateChar();
};
