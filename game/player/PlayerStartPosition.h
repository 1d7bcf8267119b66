#pragma once

#include "engine/core/Engine.h"

// A mission's own start point: when its level is the one played, the whole brumblet (its root,
// the body "PLAYER" inside it and the camera rig that follows it) starts here.
class PlayerStartPosition : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> startPosition;
    int levelNumber = 0;
    engine::Ref<engine::GameObject> player;

    void Start() override;
};
