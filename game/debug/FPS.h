#pragma once

#include "engine/core/Engine.h"

#include <string>

// A frame-rate readout with its running minimum, and two buttons for the camera's far distance.
class FPS : public engine::Behaviour {
public:
    float updateInterval = 0.5f;
    float accum = 0;
    int frames = 0;
    float timeleft = 0;
    std::string format;
    float minFPS = 30;
    std::string minFpsStr;
    float fps = 0;

    // The readout as the overlay shows it.
    std::string LabelText() const { return format + "(Min - " + minFpsStr + ")"; }

    void Update() override;
    void OnGUI() override;
};
