#pragma once

#include "engine/core/Engine.h"

// Keeps the screen awake while a level is played; it lives across scene loads, and lets the
// screen sleep again in the menu and while the game is paused.
class ON : public engine::Behaviour {
public:
    static engine::Ref<ON> instance;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Apply();
    int applied_ = 0;
    bool hasApplied_ = false;
};
