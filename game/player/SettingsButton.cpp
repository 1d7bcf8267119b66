#include "game/player/SettingsButton.h"

#include "engine/audio/Audio.h"
#include "game/level/MainConroller.h"
#include "game/level/SettingsPanel.h"
#include "game/player/Control.h"
#include "game/player/UI.h"

using namespace engine;

namespace {
bool CardUp() {
    Control* c = Control::control.get();
    auto up = [](const Ref<GameObject>& card) { return card && card->activeInHierarchy(); };
    return (c && (up(c->LoseMenu) || up(c->LoseMenu2))) || (MainConroller::Instance && MainConroller::Instance->pause);
}
}  // namespace

void SettingsButton::LateUpdate() {
    // The controller published the click in its Update; it is read here, after it.
    if (!Control::Pause || UI::butt != 1 || UI::button != gameObject().name() || CardUp()) return;
    UI::button.reset();
    UI::butt = 0;
    // The click the pause panel's other buttons make.
    if (Control* c = Control::control.get(); c && c->Butt)
        if (auto* source = c->GetComponent<AudioSource>()) source->PlayOneShot(c->Butt);
    if (settings) settings->Open();
}

ENGINE_COMPONENT(SettingsButton) { type.Field("settings", &SettingsButton::settings); }
