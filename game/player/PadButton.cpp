/*
 * Turns a gamepad or key press into the on-screen control's action: Awake resolves the key name
 * once, and Update acts on the frame of the press.
 */
#include "game/player/PadButton.h"

#include "engine/input/Input.h"
#include "game/player/Control.h"

using namespace engine;

void PadButton::Awake() {
    key_ = key.empty() ? KeyCode::None : KeyFromName(key);
    if (!key.empty() && key_ == KeyCode::None)
        Log::Warning("PadButton on '{}': unknown key '{}'", gameObject().name(), key);
}

void PadButton::Update() {
    bool pressed = Input::GetGamepadButtonDown(button) || (key_ != KeyCode::None && Input::GetKeyDown(key_));
    if (!pressed || Control::Pause || Time::timeScale() <= 0) return;
    // Calls set here replace the click, so they run even when the button is not interactable.
    if (!onPress.empty()) {
        for (const PersistentCall& call : onPress) call.Invoke();
        return;
    }
    if (auto* click = GetComponentInChildren<engine::Button>(); click && click->interactable) click->Click();
}

ENGINE_COMPONENT(PadButton) {
    type.Field("button", &PadButton::button).Field("key", &PadButton::key).Field("onPress", &PadButton::onPress);
}
