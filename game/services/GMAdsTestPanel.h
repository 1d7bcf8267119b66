#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

#include <utility>
#include <vector>

// The ads test panel: on-screen buttons bound to the ads manager, and a line saying whether a
// rewarded ad is ready.
class GMAdsTestPanel : public engine::Behaviour {
public:
    // Each may be left empty.
    engine::Ref<engine::Button> loadInterButton;
    engine::Ref<engine::Button> showInterButton;
    engine::Ref<engine::Button> loadRewardButton;
    engine::Ref<engine::Button> showRewardButton;
    engine::Ref<engine::Button> loadBannerButton;
    engine::Ref<engine::Button> showBanner;
    engine::Ref<engine::Text> isAvailableRewardedText;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    // The click handlers added to the buttons, taken back when the panel goes.
    std::vector<std::pair<engine::Ref<engine::Button>, engine::Event<>::Token>> bound_;
};
