// The local ads provider's advertisements as the player sees them in a window: a full-screen
// house advertisement over the game with a close button (a rewarded one counts down first), and
// banners at their positions.
#pragma once

#include "engine/core/World.h"

#include <string>

namespace engine {

class HouseAdModule final : public EngineModule {
public:
    HouseAdModule() : EngineModule(ModuleOrder::HouseAd) {}
    // What the advertisement and the banner say; the game gives them.
    struct Texts {
        std::string title, line, rewardedLine, banner;
    };
    void SetTexts(Texts texts) { texts_ = std::move(texts); }
    // The close button is pressed with the primary pointer, or Escape.
    void EndFrame() override;
    // While a full-screen ad is up the game stands still, as on a phone.
    bool HoldsGame() const override;
    // The middle of the close button, in screen pixels from the bottom left, as input gives them.
    static Vec2 CloseButtonCentre();
    static HouseAdModule& Instance();

private:
    Texts texts_;
};

}  // namespace engine
