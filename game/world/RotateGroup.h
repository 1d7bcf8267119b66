#pragma once

#include "engine/core/Engine.h"

#include <vector>

// Turns a group of objects a small step twice a second, for as long as it stays active.
class RotateGroup : public engine::Behaviour {
public:
    float speed = 20;
    std::vector<engine::Ref<engine::GameObject>> objectsToRotate;

    engine::Vec3 currentVector{0, 0, 0};  // the last turn applied, as Euler angles

    void Start() override;
    engine::Routine Rotate();
};
