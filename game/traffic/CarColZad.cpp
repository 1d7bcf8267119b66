/*
 * Keeps the CarTrigger's zadCar pointing at a tagged car inside this volume, and clears it on
 * exit.
 */
#include "game/traffic/CarColZad.h"

#include "game/traffic/CarTrigger.h"

using namespace engine;

void CarColZad::OnTriggerStay(Collider& other) {
    if (!other.CompareTag("car")) return;
    if (CarTrigger* t = carTR.get()) t->zadCar = &other.gameObject();
}

void CarColZad::OnTriggerExit(Collider& other) {
    if (!other.CompareTag("car")) return;
    // Another car still inside sets it again on its next stay event.
    if (CarTrigger* t = carTR.get()) t->zadCar = nullptr;
}

ENGINE_COMPONENT(CarColZad) { type.Field("carTR", &CarColZad::carTR); }
