#pragma once

#include "engine/core/Engine.h"

// Switches the pick-up spawner off for the whole level in one chosen mission.
class ChangeBotController : public engine::Behaviour {
public:
    int levelNumber = 0;

    void Start() override;
};
