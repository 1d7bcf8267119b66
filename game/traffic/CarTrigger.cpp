/*
 * Turns contacts of the front volume into calls on the CarAI that Start finds. Entering a
 * "CarBack" stops the car and leaving it starts the car again. Resting against a "Car" may pause
 * it, with a cooldown between draws.
 */
#include "game/traffic/CarTrigger.h"

#include "game/traffic/CarAI.h"

using namespace engine;

void CarTrigger::Start() { car = GetComponentInParent<CarAI>(); }

bool CarTrigger::HaveCar() {
    if (car) return true;
    if (!missingReported_)
        Log::Warning("CarTrigger on '{}': no CarAI on it or above it; it holds nothing", World::PathOf(gameObject()));
    missingReported_ = true;
    return false;
}

// Its own back and body are no car ahead.
bool CarTrigger::IsOwn(const Collider& other) const { return other.GetComponentInParent<CarAI>() == car.get(); }

void CarTrigger::OnTriggerEnter(Collider& other) {
    // HaveCar goes first, as IsOwn compares with car. A collider without a CarAI above it is not
    // own, so it holds the car too.
    if (!other.CompareTag("CarBack") || !HaveCar() || IsOwn(other)) return;
    car->StopCar();
}

void CarTrigger::OnTriggerExit(Collider& other) {
    if (!other.CompareTag("CarBack") || !HaveCar() || IsOwn(other)) return;
    car->StartCar();
}

void CarTrigger::OnTriggerStay(Collider& other) {
    if (!other.CompareTag("Car")) return;
    if (&other.gameObject() == &gameObject() || stop) return;
    if (!HaveCar() || IsOwn(other)) return;
    // The cooldown runs whichever way the draw falls: 2.4 drives on, 2.6 asks for a 2 s stop.
    StartCoroutine(Stop());
    if (Random::Range(0.0f, 5.0f) > 2.5f) car->StopAndGo(kStopFor);
}

Routine CarTrigger::Stop() {
    stop = true;
    co_await WaitSeconds(kCoolDown);
    stop = false;
}

struct CarTriggerFields {
    static void Describe(TypeBuilder<CarTrigger>& type) {
        type.Field("car", &CarTrigger::car).Field("zadCar", &CarTrigger::zadCar).Field("stop", &CarTrigger::stop);
    }
};

ENGINE_COMPONENT(CarTrigger) { CarTriggerFields::Describe(type); }
