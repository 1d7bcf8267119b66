#pragma once

#include "engine/core/Engine.h"

#include <string>

// A frame-rate readout with the longest frame seen.
class GuyFPS : public engine::Behaviour {
public:
    float updateInterval = 0.5f;
    float accum = 0;
    int frames = 0;
    float timeleft = 0;
    float longestFrame = 0;
    std::string format;

    std::string LabelText() const;

    void Start() override;
    void Update() override;
    void OnGUI() override;
};
