#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

// A debug label with the level number.
class DebugTextlvl : public engine::Behaviour {
public:
    engine::Ref<engine::Text> text;
    void Start() override;
};
