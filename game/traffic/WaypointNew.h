#pragma once

#include "engine/core/Engine.h"

#include <vector>

// A node of the car route network: finds its neighbours once at creation; its red flag stays as
// authored.
class WaypointNew : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> possibleNodes;
    float searchRange = 10;
    bool manual = false;
    bool actionNode = false;
    bool VertNode = false;
    bool trafficNode = false;
    engine::Ref<engine::GameObject> trafficLight;
    bool redLight = false;
    bool noCollisions = true;

    void TrafficLightCheck();

    void Awake() override;
    void Start() override;
};
