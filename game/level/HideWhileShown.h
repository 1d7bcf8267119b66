#pragma once

#include "engine/core/Engine.h"

#include <vector>

// On a card that ends the level (the win and lose cards): the HUD controls that cannot act
// under it are taken away while it shows, so none looks live and does nothing.
class HideWhileShown : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> targets;

    void OnEnable() override;
    void OnDisable() override;

private:
    std::vector<engine::Ref<engine::GameObject>> hidden_;  // those this card hid, to give back
};
