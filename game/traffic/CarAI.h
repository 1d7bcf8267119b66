#pragma once

#include "engine/core/Engine.h"

#include <vector>

// A car driving the car network: steers to its node, picks a random neighbour there, pauses at
// action and red nodes, and can be held or stopped for a while by other parts.
class CarAI : public engine::Behaviour {
public:
    float speed = 0.04f;
    float citySpeed = 0;
    float highWaySpeed = 0;
    float damping = 6;
    bool inCity = true;
    std::vector<engine::Ref<engine::GameObject>> possibleNodes;
    engine::Ref<engine::GameObject> curNode;
    engine::Ref<engine::GameObject> preNode;
    bool doesActions = false;
    bool dontBackTrack = false;
    bool playerCloseToCar = false;
    engine::Ref<engine::GameObject> Way;
    bool on = true;

    void StopAndGo(float time);
    void StopCar();
    void StartCar();
    void UpdateSpeeds(bool inCityNow);
    engine::GameObject* FindStartNode();
    engine::GameObject* FindNewNode();

    float DefSpeed() const { return defSpeed; }

    void Awake() override;
    void Update() override;

private:
    friend struct CarAIFields;
    engine::Ref<engine::GameObject> newNode;
    float defSpeed = 0;
    bool waitForMove = false;
    std::vector<engine::Ref<engine::GameObject>> nodes;
    // No node to drive to at creation: the car stands where it was put instead of vanishing.
    bool noRoute_ = false;
    bool reportedNoNode_ = false;  // a node without a WaypointNew was reported

    engine::Routine StopAndGoCar(float time);
    engine::Routine MoveCar();
    engine::Routine DoAction();
    // Leaves the road for good: the object is switched off, which also ends its routines.
    void Vanish();
};
