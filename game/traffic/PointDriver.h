#pragma once

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

#include <string>
#include <vector>

// What the two path-following drivers share: a leader (car1) that faces its next numbered point
// and moves a fixed distance every fixed step, and a body (car2) that sits on the leader and turns
// smoothly after it. The drivers differ in the points' prefix and the way round.
class PointDriver : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> car1;
    engine::Ref<engine::GameObject> car2;
    float speedMove = 0;
    float speedRotation = 0;
    int start = 0;
    std::vector<engine::Vec3> path;

    int Index() const { return i; }
    // False when the points give it nothing to head for; it stands then.
    bool Driving() const { return !parked_; }

    void Start() override;
    void FixedUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;

protected:
    PointDriver(std::string prefix, int step) : prefix_(std::move(prefix)), step_(step) {}
    int i = 0;

private:
    std::string prefix_;
    int step_;  // +1 through rising numbers, -1 through falling ones
    bool parked_ = false;
};

template <class T>
void DescribePointDriver(engine::TypeBuilder<T>& type) {
    type.Field("car1", &T::car1)
        .Field("car2", &T::car2)
        .Field("speedMove", &T::speedMove)
        .Field("speedRotation", &T::speedRotation)
        .Field("start", &T::start)
        .Field("path", &T::path);
}
