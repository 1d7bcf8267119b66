#pragma once

#include "engine/core/Engine.h"
#include "game/traffic/CarAI.h"

#include <vector>

// Owns every CarAI on its object and active descendants: once more than 1 s of game time has
// gathered, parks the cars farther than 80 units (on the ground plane) from the player and
// brings the nearer parked ones back one after another, 1 s apart, at their city speed.
class CarOptimizer : public engine::Behaviour {
public:
    static constexpr float kRange = 80;
    static constexpr float kCheckAfter = 1;  // seconds of game time; a check runs beyond this
    static constexpr float kStagger = 1;     // seconds between cars switched on in one check

    engine::Ref<engine::Transform> player;

    // Waits t seconds of game time (0: the next frame), then activates car i's object and sets it
    // cruising at its citySpeed.
    engine::Routine onCar(float t, int i);

    void Start() override;
    void Update() override;

private:
    friend struct CarOptimizerFields;

    std::vector<engine::Ref<engine::Transform>> childs;
    std::vector<engine::Ref<engine::GameObject>> goS;
    std::vector<engine::Ref<CarAI>> carAI;
    float timerCheckDist = 0;
    float timer = 0;

    bool playerMissingReported_ = false;

    void Check();
};
