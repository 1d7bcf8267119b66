#pragma once

#include "engine/core/Engine.h"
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
};
