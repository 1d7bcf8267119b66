#pragma once

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

#include <utility>
#include <vector>

// Brings back whatever falls below the world: the brumblet to where the level started it, any
// other body to where it was first seen, at rest.
class FallCatcher : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> player;
    float floorY = -25.0f;     // below this a thing has left the world
    float scanSeconds = 1.0f;  // how often the other bodies are looked at (game time)

    void Start() override;
    void Update() override;

private:
    void Scan();
    engine::Vec3 playerStart_{0, 0, 0};
    engine::Quat playerTurn_{1, 0, 0, 0};
    float sinceScan_ = 0;
    std::vector<std::pair<engine::Ref<engine::Rigidbody>, engine::Vec3>> seen_;
};
