#pragma once

#include "engine/core/Engine.h"

// Keeps its object only in its own level: on every other level (or regime) it is removed before
// its first frame.
class DestroyIfLevelDoesntMatch : public engine::Behaviour {
public:
    int levelNumber = 0;
    void Start() override;
};
