#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

// The statistics panel: the brumblet's level and vitals and the current mission's title, as they
// were when it was opened.
class StatisticBox : public engine::Behaviour {
public:
    engine::Ref<engine::Text> level;
    engine::Ref<engine::Text> health;
    engine::Ref<engine::Text> energy;
    engine::Ref<engine::Text> hunger;
    engine::Ref<engine::Text> mission;

    // Shows the panel and fills it; bound in the scene to the buttons that open it.
    void Show();
    // Puts the panel away; bound to its close button.
    void Close();

    void Start() override;
};
