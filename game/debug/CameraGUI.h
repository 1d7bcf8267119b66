#pragma once

#include "engine/core/Engine.h"

#include <string>

// A scene test panel: counts nodes and characters, spawns a character where the ground is
// clicked, and jumps to another scene.
class CameraGUI : public engine::Behaviour {
public:
    std::string nextScene;
    int x = 0;  // nodes
    int y = 0;  // characters
    bool stats = false;
    std::string AI;  // the template spawned on a click

    void Start() override;
    void Update() override;
    void OnGUI() override;
};
