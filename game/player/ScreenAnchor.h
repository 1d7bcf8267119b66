#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"

// Keeps an on-screen control at its distance from a side of the screen, whatever the window's
// size and shape: the controls are laid out for a 16:9 screen, and on a narrower or wider one
// the left and right ones move with their side instead of staying where 16:9 put them.
class ScreenAnchor : public engine::Behaviour {
public:
    engine::Ref<engine::Camera> guiCamera;  // the camera that shows the control
    int side = 0;                           // -1 the left side, 1 the right side, 0 neither
    float fromSide = 0;                     // distance from that side, in the layout's units

    void Awake() override;
    void Update() override;

private:
    void Place();
};
