#pragma once

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "game/traffic/CarAI.h"

// The volume at a car's front: holds the car while it touches the back of the car ahead, and
// now and then stops it for a moment while it rests against another car.
class CarTrigger : public engine::Behaviour {
public:
    static constexpr float kCoolDown = 2.5f;
    static constexpr float kStopFor = 2;

    engine::Ref<engine::GameObject> zadCar;

    CarAI* Car() const { return car.get(); }
    bool CoolingDown() const { return stop; }

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;

private:
    friend struct CarTriggerFields;
    engine::Ref<CarAI> car;
    bool stop = false;
    bool missingReported_ = false;

    engine::Routine Stop();
    bool HaveCar();
    bool IsOwn(const engine::Collider& other) const;
};
