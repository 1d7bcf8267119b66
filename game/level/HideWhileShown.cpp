/*
 * Disabling reactivates just the targets that enabling found active and switched off, so a control
 * already hidden beforehand stays hidden when the card goes.
 */
#include "game/level/HideWhileShown.h"

using namespace engine;

void HideWhileShown::OnEnable() {
    for (const Ref<GameObject>& t : targets) {
        if (!t || !t->activeSelf()) continue;
        t->SetActive(false);
        hidden_.push_back(t);
    }
}

void HideWhileShown::OnDisable() {
    for (const Ref<GameObject>& t : hidden_)
        if (t) t->SetActive(true);
    hidden_.clear();
}

ENGINE_COMPONENT(HideWhileShown) { type.Field("targets", &HideWhileShown::targets); }
