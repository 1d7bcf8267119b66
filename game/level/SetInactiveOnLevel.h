#pragma once

#include "engine/core/Engine.h"

// Hides an object in one level only.
class SetInactiveOnLevel : public engine::Behaviour {
public:
    int levelNumber = 0;
    engine::Ref<engine::GameObject> makeMeInactive;
    void Start() override;
};
