#pragma once

#include "engine/core/Engine.h"

#include <vector>

class CarAI;
class Train;

// The level crossing: while a car of the train is within warnDistance of it, the barrier arms are
// down and the stop volumes (tagged "CarBack", so cars queue behind them) are switched on. A car
// that reaches a stop volume on its way to the rails is held there until the barriers go up.
class LevelCrossing : public engine::Behaviour {
public:
    std::vector<engine::Ref<Train>> trains;
    float warnDistance = 40;
    std::vector<engine::Ref<engine::GameObject>> gates;
    std::vector<engine::Ref<engine::Transform>> arms;
    engine::Vec3 armUp{0, 0, 8};
    engine::Vec3 armDown{0, 0, 90};
    float holdRadius = 4;  // how near a stop volume a car's pivot is held

    bool Closed() const { return closed_; }
    size_t HeldCars() const { return held_.size(); }

    void Start() override;
    void Update() override;

private:
    bool closed_ = false;
    std::vector<engine::Ref<CarAI>> held_;
    std::vector<engine::Ref<CarAI>> cars_;
    static constexpr float kCarsEvery = 1;
    float carsAge_ = kCarsEvery;
    void Close(bool closed);
    void HoldCarsAtGates();
    bool TrainNear() const;
};
