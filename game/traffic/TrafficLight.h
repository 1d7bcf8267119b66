#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"

// A traffic light: alternates red and green phases on its own timer and tints its light source.
class TrafficLight : public engine::Behaviour {
public:
    engine::Color color0{1, 0, 0, 1};
    engine::Color color1{0, 1, 0, 1};
    float Timer = 7;
    bool redLight = true;

    void changeColour();

    void Awake() override;
    void Update() override;

private:
    void Tint(engine::Color c);

    engine::Ref<engine::Light> light_;
    bool lightMissingReported_ = false;
};
