#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

// The mission-complete panel with its gold counting up.
class WinScreen : public engine::Behaviour {
public:
    engine::Ref<engine::Text> money;
    engine::Ref<engine::Behaviour> anim;
    float money_anim_time = 1;
    int reward = 0;
    engine::Ref<engine::GameObject> nextButton;  // hidden on the last mission and in the free regime

    void Show(int reward);
    void AE_ShowMoney();

private:
    engine::Routine cr_MoneyTick();
};
