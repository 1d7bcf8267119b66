#pragma once

#include "engine/core/Engine.h"

// A place that completes its level's mission when the brumblet reaches it.
class ItemHasBeenFound : public engine::Behaviour {
public:
    int levelNumber = 0;
    void OnTriggerEnter(engine::Collider& other) override;
};
