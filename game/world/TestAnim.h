#pragma once

#include "engine/anim/Anim.h"
#include "engine/core/Engine.h"

// Holds an animation controller's "switch" at one value, whatever else sets it.
class TestAnim : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> animator;
    int value = 1;
    void Update() override;
};
