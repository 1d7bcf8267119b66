#include "game/traffic/TrafficLight.h"

using namespace engine;

ENGINE_COMPONENT(TrafficLight) {
    type.Field("color0", &TrafficLight::color0)
        .Field("color1", &TrafficLight::color1)
        .Field("Timer", &TrafficLight::Timer)
        .Field("redLight", &TrafficLight::redLight)
        .Method("changeColour", &TrafficLight::changeColour);
}

void TrafficLight::Awake() {
    light_ = GetComponent<Light>();
    // Shows color0 from creation whatever the authored flag, so such a light stays red 17 s.
    Tint(color0);
    Timer = 7;
}

void TrafficLight::Update() {
    if (Timer > 0) Timer -= Time::deltaTime();
    // Overshoot is dropped: the next phase starts full.
    if (Timer < 0) Timer = 0;
    if (Timer == 0) changeColour();
}

void TrafficLight::changeColour() {
    if (redLight) {
        Tint(color1);
        redLight = false;
    } else {
        Tint(color0);
        redLight = true;
    }
    Timer = 10;
}

void TrafficLight::Tint(Color c) {
    if (Light* l = light_.get()) {
        l->color = c;
        return;
    }
    // The phases still run, so nodes that copy the flag keep working without a lamp.
    if (!lightMissingReported_)
        Log::Warning("traffic light '{}': no Light on the object; its phases run untinted", gameObject().name());
    lightMissingReported_ = true;
}
