#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

// The mission's title on the HUD; hidden in the free regime.
class MissionProgText : public engine::Behaviour {
public:
    engine::Ref<engine::Text> text1;
    engine::Ref<engine::Text> mission;
    void Start() override;
};
