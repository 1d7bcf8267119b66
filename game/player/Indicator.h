#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

// A bar that shows one vital as a fill fraction.
class Indicator : public engine::Behaviour {
public:
    engine::Ref<engine::Image> fill;
    float value = 0;

    float Value() const { return value; }
    void Value(float v);
};
