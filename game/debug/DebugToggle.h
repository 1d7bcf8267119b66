#pragma once

#include "engine/core/Engine.h"

#include <vector>

class FPS;
class CameraGUI;

// Switches the debug overlays of a scene: off for players, on with --debug, and F3 flips them.
class DebugToggle : public engine::Behaviour {
public:
    static bool on;  // for the whole run
    std::vector<engine::Ref<engine::GameObject>> objects;
    engine::Ref<FPS> fps;
    engine::Ref<CameraGUI> cameraGUI;

    void Start() override;
    void Update() override;

private:
    void Apply();
};
