#pragma once

#include "engine/core/Engine.h"

// A marker that follows its parent across the ground at a fixed height of 100.
class iAmYourMarck : public engine::Behaviour {
public:
    static constexpr float kHeight = 100;
    engine::Ref<engine::Transform> pl;  // the parent, taken when first active

    void Start() override;
    void Update() override;
};
