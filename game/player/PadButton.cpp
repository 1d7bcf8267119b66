#include "game/player/PadButton.h"

#include "engine/input/Input.h"
#include "game/player/Control.h"

using namespace engine;

void PadButton::Update() {
    if (!Input::GetGamepadButtonDown(button) || Control::Pause || Time::timeScale() <= 0) return;
    if (!onPress.empty()) {
        for (const PersistentCall& call : onPress) call.Invoke();
        return;
    }
    if (auto* click = GetComponentInChildren<engine::Button>(); click && click->interactable) click->Click();
}

BRUMBLET_COMPONENT(PadButton) { type.Field("button", &PadButton::button).Field("onPress", &PadButton::onPress); }
