// The local ads provider's advertisements as the player sees them in a window: a full-screen
// house advertisement over the game with a close button (a rewarded one counts down first), and
// banners at their positions.
#pragma once

#include "engine/core/World.h"

namespace engine {

class HouseAdModule final : public EngineModule {
public:
    // The close button is pressed with the primary pointer, or Escape.
    void EndFrame() override;
    static HouseAdModule& Instance();
};

}  // namespace engine
