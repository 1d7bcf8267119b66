#include "game/level/WinScreen.h"

#include "game/level/MainConroller.h"
#include "game/services/PlayerData.h"

using namespace engine;

void WinScreen::Show(int r) {
    if (MainConroller::Instance) MainConroller::Instance->Pause();
    gameObject().SetActive(true);
    reward = r;
    if (money) money->text = std::to_string(reward);
    // No next mission after the last one, nor after a deed of the free regime: its next would
    // throw the player out of free roaming into mission 1.
    if (nextButton)
        nextButton->SetActive(PlayerData::missionLevel >= 1 && PlayerData::missionLevel < PlayerData::kMissionCount);
    // The panel has no appearance animation of its own to call back, so the count starts now.
    AE_ShowMoney();
}

void WinScreen::AE_ShowMoney() { StartCoroutine(cr_MoneyTick()); }

Routine WinScreen::cr_MoneyTick() {
    float t = 0;
    while (t < money_anim_time) {
        if (money) money->text = std::to_string(int(t / money_anim_time * float(reward)));
        t += Time::unscaledDeltaTime();
        co_await NextFrame();
    }
    if (money) money->text = std::to_string(reward);
}

ENGINE_COMPONENT(WinScreen) {
    type.Field("money", &WinScreen::money)
        .Field("anim", &WinScreen::anim)
        .Field("money_anim_time", &WinScreen::money_anim_time)
        .Field("reward", &WinScreen::reward)
        .Field("nextButton", &WinScreen::nextButton)
        .Method("AE_ShowMoney", &WinScreen::AE_ShowMoney);
}
