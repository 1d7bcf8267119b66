#include "game/traffic/LevelCrossing.h"

#include "game/traffic/CarAI.h"
#include "game/traffic/Train.h"

using namespace engine;

ENGINE_COMPONENT(LevelCrossing) {
    type.Field("trains", &LevelCrossing::trains)
        .Field("warnDistance", &LevelCrossing::warnDistance)
        .Field("gates", &LevelCrossing::gates)
        .Field("arms", &LevelCrossing::arms)
        .Field("armUp", &LevelCrossing::armUp)
        .Field("armDown", &LevelCrossing::armDown)
        .Field("holdRadius", &LevelCrossing::holdRadius);
}

void LevelCrossing::Start() {
    closed_ = !TrainNear();  // so that Close below sets every gate and arm
    Close(!closed_);
}

bool LevelCrossing::TrainNear() const {
    // The planar distance: a car of the train on the rails, however high the crossing's pivot.
    const Vec3 here = transform().position();
    auto near = [&](const Transform& t) {
        const Vec3 d = t.position() - here;
        return d.x * d.x + d.z * d.z < warnDistance * warnDistance;
    };
    for (const auto& train : trains) {
        if (!train) continue;
        if (near(train->transform())) return true;
        for (const auto& wagon : train->childs)
            if (wagon && near(wagon->transform())) return true;
    }
    return false;
}

void LevelCrossing::Update() {
    const bool near = TrainNear();
    if (near != closed_) Close(near);
    if (closed_) HoldCarsAtGates();
}

void LevelCrossing::HoldCarsAtGates() {
    // The town's cars looked up about once a second, not every frame: a car parked far away and
    // woken up meanwhile is found within the second.
    carsAge_ += Time::deltaTime();
    if (carsAge_ >= kCarsEvery) {
        carsAge_ = 0;
        cars_.clear();
        for (CarAI* car : World::FindObjectsOfType<CarAI>()) cars_.push_back(car);
    }
    const Vec3 here = transform().position();
    for (const auto& gate : gates) {
        if (!gate || !gate->activeInHierarchy()) continue;
        const Vec3 at = gate->transform().position();
        Vec3 toRails = here - at;
        toRails.y = 0;
        if (Vector3::SqrMagnitude(toRails) < 1e-6f) continue;
        toRails = Vector3::Normalize(toRails);
        for (const auto& ref : cars_) {
            CarAI* car = ref.get();
            if (!car || !car->gameObject().activeInHierarchy()) continue;
            if (car->DefSpeed() == 0 && car->speed == 0) continue;  // stopped already
            const Vec3 c = car->transform().position();
            const float dx = c.x - at.x, dz = c.z - at.z;
            if (dx * dx + dz * dz > holdRadius * holdRadius) continue;
            const Vec3 f = car->transform().forward();
            if (f.x * toRails.x + f.z * toRails.z < 0.5f) continue;  // not bound for the rails
            car->StopCar();
            held_.push_back(car);
        }
    }
}

void LevelCrossing::Close(bool closed) {
    closed_ = closed;
    cars_.clear();
    carsAge_ = kCarsEvery;
    if (!closed) {
        for (const auto& car : held_)
            if (car) car->StartCar();
        held_.clear();
    }
    for (const auto& gate : gates)
        if (gate) gate->SetActive(closed);
    for (const auto& arm : arms)
        if (arm) arm->localEulerAngles(closed ? armDown : armUp);
}
