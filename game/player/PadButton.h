#pragma once

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/UI.h"

#include <string>

#include <vector>

// A gamepad button (and a key, if set) for an on-screen control: pressing it does what the control
// does, while the control is shown and the game runs. With no calls set it clicks the control's
// interface button.
class PadButton : public engine::Behaviour {
public:
    // The pad's numbering: 0 A, 1 B, 2 X, 3 Y, 4 Back, 6 Start, 9 left and 10 right shoulder.
    int button = 0;
    std::string key;  // a key name ("H"), or empty for none
    std::vector<engine::PersistentCall> onPress;

    void Awake() override;
    void Update() override;

private:
    engine::KeyCode key_ = engine::KeyCode::None;
};
