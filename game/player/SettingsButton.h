#pragma once

#include "engine/core/Engine.h"

class SettingsPanel;

// The pause panel's settings control: clicked while the game is paused (and no win or lose card
// is up), it opens the settings panel.
class SettingsButton : public engine::Behaviour {
public:
    engine::Ref<SettingsPanel> settings;

    void LateUpdate() override;
};
