/*
 * Binds each test button to a GMAdsManager operation and refreshes a readiness line every frame.
 * Start records every binding it makes with its token, and OnDestroy uses that record to take the
 * handlers off again.
 */
#include "game/services/GMAdsTestPanel.h"

#include "game/services/GMAdsManager.h"

using namespace engine;

void GMAdsTestPanel::Start() {
    // The manager is looked up at each click: a panel may outlive one scene's objects, and a
    // click while there is no manager does nothing.
    auto bind = [this](const Ref<Button>& button, void (GMAdsManager::*operation)()) {
        // An unassigned button is skipped, and so never gets into bound_.
        if (!button) return;
        // The handler captures just the operation, not the panel, so it does not depend on the
        // panel's lifetime.
        auto token = button->onClick.Subscribe([operation] {
            if (GMAdsManager* manager = GMAdsManager::Instance.get()) (manager->*operation)();
        });
        bound_.emplace_back(button, token);
    };
    bind(loadInterButton, &GMAdsManager::LoadInterstitialAdsTest);
    bind(showInterButton, &GMAdsManager::ShowInterstitial);
    bind(loadRewardButton, &GMAdsManager::LoadRewardAdsTest);
    bind(showRewardButton, &GMAdsManager::ShowRewarded);
    bind(loadBannerButton, &GMAdsManager::LoadBannerAdsTest);
    bind(showBanner, &GMAdsManager::ShowBanner);
}

void GMAdsTestPanel::Update() {
    // Asked again each frame, since readiness changes as ads are loaded and shown.
    if (isAvailableRewardedText)
        isAvailableRewardedText->text =
            std::string("IsAvailableRew = ") + (GMAdsManager::IsAvailableRewarded() ? "True" : "False");
}

void GMAdsTestPanel::OnDestroy() {
    // Unsubscribing by token removes this panel's handler alone; the Ref check passes over buttons
    // destroyed before the panel.
    for (auto& [button, token] : bound_)
        if (button) button->onClick.Unsubscribe(token);
    bound_.clear();
}

ENGINE_COMPONENT(GMAdsTestPanel) {
    type.Field("loadInterButton", &GMAdsTestPanel::loadInterButton)
        .Field("showInterButton", &GMAdsTestPanel::showInterButton)
        .Field("loadRewardButton", &GMAdsTestPanel::loadRewardButton)
        .Field("showRewardButton", &GMAdsTestPanel::showRewardButton)
        .Field("loadBannerButton", &GMAdsTestPanel::loadBannerButton)
        .Field("showBanner", &GMAdsTestPanel::showBanner)
        .Field("isAvailableRewardedText", &GMAdsTestPanel::isAvailableRewardedText);
}
