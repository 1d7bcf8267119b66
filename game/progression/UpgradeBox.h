#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

// The upgrade shop: gold buys higher maxima of health, energy and satiety, and a rewarded ad
// pays gold. It is opened over a paused level, where the player controller holds the gold.
class UpgradeBox : public engine::Behaviour {
public:
    static constexpr int kRewardGold = 150;
    static constexpr int kLastBuyableMax = 190;

    engine::Ref<engine::Button> Earn;
    engine::Ref<engine::GameObject> healthGoldButton, energyGoldButton, hungerGoldButton;
    engine::Ref<engine::Text> healthGold, energyGold, hungerGold;
    engine::Ref<engine::Text> coinText;
    engine::Ref<engine::Image> heaSl, enSl, hunSl;

    // The price of the next upgrade of a vital whose maximum is `max`.
    static int Price(int max) { return 10 * max + 100; }

    void SetGoldsText();
    void UpHealth();
    void UpEnergy();
    void UpHanger();
    void EarnButton();
    void GiveReward();

    // How the panel is opened and closed: over a paused level, which is left as it was found.
    void Open();
    void Close();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Buy(int& max);
    // The shop is laid out for a 16:9 screen; on a narrower one its card and the three upgrades
    // in it close up so that all of it stays on the screen.
    void FitToScreen();
    bool wasPaused_ = false;
    struct Layout {
        bool taken = false;
        float cardWidth = 0, upgradeWidth = 0, upgradeStep = 0;
    } layout_;
    float fittedFor_ = -1;
};
