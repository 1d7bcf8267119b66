#pragma once

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"

#include <optional>
#include <string>

// Picks the on-screen control under the primary pointer and publishes its name, with a
// one-frame click on release.
class UI : public engine::Behaviour {
public:
    // Null when nothing is pressed.
    static std::optional<std::string> button;
    static int Click;
    static int butt;

    static void ButtonPick(engine::Camera* GUICam, int u0);

    // The on-screen control the GUI camera shows at a screen point, or null. Whatever is drawn
    // on top takes the pointer: an interface element that catches it hides the controls beneath,
    // and a control out of the camera's sight or with nothing shown is not there to be touched.
    static engine::GameObject* ControlAt(engine::Camera* GUICam, engine::Vec2 screenPoint,
                                         engine::RaycastHit* hitOut = nullptr);
};
