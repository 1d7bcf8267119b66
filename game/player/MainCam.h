#pragma once

#include "engine/core/Engine.h"

// The game camera's rig: stands on the followed object and turns after its heading, level.
class MainCam : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;

    void LateUpdate() override;

private:
    bool warnedMissing_ = false;
};
