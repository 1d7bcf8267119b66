#pragma once

#include "engine/core/Engine.h"

#include <vector>

// Shows the objects tagged "Men" only within distanceMin (3D) of the player's body "PLAYER",
// every frame; hides them all while there is no such body.
class Hide : public engine::Behaviour {
public:
    static constexpr float kDistanceMin = 20;

    // One list for every Hide: each one's set-up overwrites it.
    static std::vector<engine::Ref<engine::GameObject>> men;
    float distanceMin = 0;
    engine::Ref<engine::GameObject> target;

    void Start() override;
    void Update() override;
};
