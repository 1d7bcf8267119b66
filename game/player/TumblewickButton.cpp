/*
 * Plays a scale pulse on a control when UI::button publishes its name. Update steps e from 0
 * (idle) to 2 (shrinking) to 1 (held, then growing) and back to 0, with t as the phase and angle
 * as the last scale applied.
 */
#include "game/player/TumblewickButton.h"

#include "game/player/UI.h"

#include <cmath>

using namespace engine;

namespace Tumblewick {

void Button::Update() {
    bool pressed = UI::button && *UI::button == gameObject().name();
    if (pressed && e == 0) e = 2;
    if (e == 1) {
        if (pressed) return;
        t += Time::deltaTime() * 20;
        float s = 1 - 0.15f * std::fabs(std::cos(t));
        if (s < angle) {
            transform().localScale(Vec3(1, 1, 1));
            e = 0;
            t = 0;
            angle = 1;
        } else {
            transform().localScale(Vec3(s, s, 1));
            angle = s;
        }
        return;
    }
    if (e == 2) {
        t += Time::deltaTime() * 20;
        float s = 1 - 0.15f * std::fabs(std::sin(t));
        // The sine has passed its peak once s rises again, say from 0.851 to 0.864, so the scale
        // snaps to exactly 0.85.
        if (angle < s) {
            transform().localScale(Vec3(0.85f, 0.85f, 1));
            e = 1;
            t = 0;
        } else {
            transform().localScale(Vec3(s, s, 1));
            angle = s;
        }
    }
}

}  // namespace Tumblewick

ENGINE_COMPONENT_AS(Tumblewick::Button, "Tumblewick.Button", TumblewickButton) {
    type.Field("e", &Tumblewick::Button::e)
        .Field("t", &Tumblewick::Button::t)
        .Field("angle", &Tumblewick::Button::angle);
}
