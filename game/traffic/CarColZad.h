#pragma once

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

class CarTrigger;

// A second volume of a car: remembers which car (tagged "car") is in it, for its CarTrigger.
class CarColZad : public engine::Behaviour {
public:
    engine::Ref<CarTrigger> carTR;

    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};
