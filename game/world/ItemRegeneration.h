#pragma once

#include "engine/core/Engine.h"

// Puts a knocked-about prop back where it stood, once per period and only while the player is
// not close by, and makes its ItemInfo pay again. The prop must carry an ItemInfo.
class ItemRegeneration : public engine::Behaviour {
public:
    float timeForRegeneration = 240;
    float regenerateIfPlayerFarThen = 5;

    void Start() override;

private:
    friend struct ItemRegenerationFields;
    engine::Routine CheckIfItemBroken();
    void RegenerateItem();
    float DistanceToPlayer() const;

    engine::Vec3 initialPosition{0, 0, 0};
    engine::Quat initialRotation{1, 0, 0, 0};
    bool badPeriodReported_ = false;
};
