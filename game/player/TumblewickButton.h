#pragma once

#include "engine/core/Engine.h"

namespace Tumblewick {

// Gives a pressed on-screen control a short squash-and-release pulse of its scale.
class Button : public engine::Behaviour {
public:
    int e = 0;
    float t = 0;
    float angle = 1;

    void Update() override;
};

}  // namespace Tumblewick
