#include "game/progression/UpgradeBox.h"

#include "game/player/Control.h"
#include "game/services/GMAdsManager.h"
#include "game/services/PlayerData.h"

#include <algorithm>

using namespace engine;

namespace {
void Save() {
    if (PlayerData::instance) PlayerData::instance->SaveData();
}

// At a maximum of 190 the button still shows, priced 10 * 190 + 100 = 2000; at 200 it is hidden
// and the old price text stays untouched beneath it.
void ShowPrice(int max, GameObject* button, Text* price) {
    const bool buyable = max <= UpgradeBox::kLastBuyableMax;
    if (button) button->SetActive(buyable);
    if (buyable && price) price->text = std::to_string(UpgradeBox::Price(max));
}

// A buy button the gold does not pay for looks disabled rather than live (a press on it would
// do nothing anyway).
void ShowAffordable(int max, GameObject* button) {
    if (Button* b = button ? button->GetComponent<Button>() : nullptr)
        b->interactable = Control::score >= UpgradeBox::Price(max);
}

// Whole-number division on purpose: the bar reads empty until the last upgrade. So that the
// player still sees the progress, the current maximum is written beside it ("Max", a sibling of
// the bar's back).
void ShowBar(int max, Image* bar) {
    if (!bar) return;
    bar->fillAmount(float((max - 100) / 100));
    Transform* back = bar->transform().parent();
    Transform* upgrade = back ? back->parent() : nullptr;
    Transform* label = upgrade ? upgrade->Find("Max") : nullptr;
    if (Text* text = label ? label->gameObject().GetComponent<Text>() : nullptr)
        text->text = std::to_string(max) + " / " + std::to_string(UpgradeBox::kLastBuyableMax + 10);
}
}  // namespace

void UpgradeBox::SetGoldsText() {
    if (PlayerData::instance) {
        PlayerData::instance->SaveData();
        PlayerData::instance->LoadData();
    }
    ShowPrice(PlayerData::maxHealth, healthGoldButton.get(), healthGold.get());
    ShowPrice(PlayerData::maxEnegry, energyGoldButton.get(), energyGold.get());
    ShowPrice(PlayerData::maxHunger, hungerGoldButton.get(), hungerGold.get());
    if (coinText) coinText->text = std::to_string(Control::score);
    ShowAffordable(PlayerData::maxHealth, healthGoldButton.get());
    ShowAffordable(PlayerData::maxEnegry, energyGoldButton.get());
    ShowAffordable(PlayerData::maxHunger, hungerGoldButton.get());
    ShowBar(PlayerData::maxHealth, heaSl.get());
    ShowBar(PlayerData::maxEnegry, enSl.get());
    ShowBar(PlayerData::maxHunger, hunSl.get());
}

// Takes the maximum by reference, so the PlayerData value itself grows. The price is worked out
// before the increase: with 1500 gold and a maximum of 100 it costs 1100, leaving 400 gold and a
// maximum of 110. A refused purchase changes nothing.
void UpgradeBox::Buy(int& max) {
    if (max > kLastBuyableMax) return;
    const int price = Price(max);
    if (Control::score < price) return;
    Control::score -= price;
    max += 10;
    Save();
    SetGoldsText();
}

void UpgradeBox::UpHealth() { Buy(PlayerData::maxHealth); }
void UpgradeBox::UpEnergy() { Buy(PlayerData::maxEnegry); }
void UpgradeBox::UpHanger() { Buy(PlayerData::maxHunger); }

void UpgradeBox::EarnButton() {
    if (GMAdsManager::Instance) GMAdsManager::Instance->ShowRewarded();
}

// Clamping before adding keeps the sum at or below kMaxGold: a score less than 150 short of the
// cap ends exactly on it.
void UpgradeBox::GiveReward() {
    // Straight into the gold, not through AddScore: an ad never raises the player level.
    Control::score = std::min(Control::score, PlayerData::kMaxGold - kRewardGold) + kRewardGold;
    Save();
    if (coinText) coinText->text = std::to_string(Control::score);
}

namespace {
// The pause menu's buttons are picked in the 3D view behind the panel; while the shop is open
// they are out of reach, so a press on the panel never resumes or quits the level under it.
void PauseButtonsReachable(bool reachable) {
    if (!Control::control) return;
    if (Control::control->resume) Control::control->resume->SetActive(reachable);
    if (Control::control->quit) Control::control->quit->SetActive(reachable);
    if (Control::control->menu) Control::control->menu->SetActive(reachable);
}
}  // namespace

void UpgradeBox::Open() {
    // Must be read before SetPause changes it, or Close could not tell whose pause it is.
    wasPaused_ = Control::Pause;
    if (!wasPaused_ && Control::control) Control::control->SetPause(true);
    PauseButtonsReachable(false);
    gameObject().SetActive(true);
    SetGoldsText();
}

void UpgradeBox::Close() {
    // TutorialController::Finish closes every shop it finds, open or not. Without this test a shop
    // that was never opened would still have wasPaused_ false and would resume the level.
    if (!gameObject().activeSelf()) return;
    gameObject().SetActive(false);
    PauseButtonsReachable(true);
    if (!wasPaused_ && Control::control) Control::control->SetPause(false);
    wasPaused_ = false;
}

// EarnButton only asks for the ad; the gold arrives through this event, and only while the panel
// is subscribed.
void UpgradeBox::OnEnable() { GMAdsManager::IncentivizedComplited.Subscribe(this, &UpgradeBox::GiveReward); }

void UpgradeBox::OnDisable() { GMAdsManager::IncentivizedComplited.Unsubscribe(this, &UpgradeBox::GiveReward); }

void UpgradeBox::Update() {
    if (Earn) Earn->interactable = GMAdsManager::IsAvailableRewarded();
    // The gold may change while the shop is open (a rewarded ad pays).
    ShowAffordable(PlayerData::maxHealth, healthGoldButton.get());
    ShowAffordable(PlayerData::maxEnegry, energyGoldButton.get());
    ShowAffordable(PlayerData::maxHunger, hungerGoldButton.get());
    FitToScreen();
}

void UpgradeBox::FitToScreen() {
    auto* self = GetComponent<RectTransform>();
    Canvas* canvas = self ? self->canvas() : nullptr;
    if (!canvas) return;
    // The card is looked up only when the screen's shape has changed, not every frame.
    const float width = canvas->size().x;
    // fittedFor_ starts at -1, so the first call with a canvas goes through. The width is recorded
    // before the lookups, so a missing card is not searched for again until the width changes.
    if (width == fittedFor_) return;
    fittedFor_ = width;
    Transform* cardAt = transform().Find("Card");
    auto* card = cardAt ? cardAt->gameObject().GetComponent<RectTransform>() : nullptr;
    if (!card) return;
    RectTransform* upgrades[3] = {};
    const char* names[3] = {"Health", "Energy", "Hunger"};
    for (int i = 0; i < 3; ++i) {
        Transform* t = cardAt->Find(names[i]);
        upgrades[i] = t ? t->gameObject().GetComponent<RectTransform>() : nullptr;
        if (!upgrades[i]) return;
    }
    // The designed sizes are taken once, before anything is resized. Each later fit starts from
    // them, so a screen that widens again gets the full layout back.
    if (!layout_.taken) {
        layout_ = {true, card->sizeDelta.x, upgrades[1]->sizeDelta.x,
                   upgrades[2]->anchoredPosition.x - upgrades[1]->anchoredPosition.x};
    }
    constexpr float kMargin = 12;  // canvas units kept clear at each edge
    const float cardWidth = std::min(layout_.cardWidth, width - 2 * kMargin);
    // The three upgrades give up what the card gives up; the gaps between them stay.
    const float upgradeWidth = layout_.upgradeWidth - (layout_.cardWidth - cardWidth) / 3;
    // The designed gap is step minus width. With upgrades 240 wide at a step of 260, a card that
    // loses 120 leaves them 200 wide at a step of 220, placed at -220, 0 and 220.
    const float step = upgradeWidth + (layout_.upgradeStep - layout_.upgradeWidth);
    card->sizeDelta.x = cardWidth;
    for (int i = 0; i < 3; ++i) {
        upgrades[i]->sizeDelta.x = upgradeWidth;
        upgrades[i]->anchoredPosition.x = float(i - 1) * step;
    }
}

ENGINE_COMPONENT(UpgradeBox) {
    type.Field("Earn", &UpgradeBox::Earn)
        .Field("healthGoldButton", &UpgradeBox::healthGoldButton)
        .Field("energyGoldButton", &UpgradeBox::energyGoldButton)
        .Field("hungerGoldButton", &UpgradeBox::hungerGoldButton)
        .Field("healthGold", &UpgradeBox::healthGold)
        .Field("energyGold", &UpgradeBox::energyGold)
        .Field("hungerGold", &UpgradeBox::hungerGold)
        .Field("coinText", &UpgradeBox::coinText)
        .Field("heaSl", &UpgradeBox::heaSl)
        .Field("enSl", &UpgradeBox::enSl)
        .Field("hunSl", &UpgradeBox::hunSl)
        .Method("SetGoldsText", &UpgradeBox::SetGoldsText)
        .Method("UpHealth", &UpgradeBox::UpHealth)
        .Method("UpEnergy", &UpgradeBox::UpEnergy)
        .Method("UpHanger", &UpgradeBox::UpHanger)
        .Method("EarnButton", &UpgradeBox::EarnButton)
        .Method("GiveReward", &UpgradeBox::GiveReward)
        .Method("Open", &UpgradeBox::Open)
        .Method("Close", &UpgradeBox::Close);
}
