#pragma once

#include "engine/core/Engine.h"
#include "game/missions/ItemType.h"

#include <string>

// The scoring record of a hittable thing: its points, whether it has paid, its sound, its kind.
class ItemInfo : public engine::Component {
public:
    int scores = 0;
    bool block = false;
    std::string soundOnHit;
    // A thing whose kind the scene leaves unset counts as nothing rather than as a man.
    ItemType itemType = ItemType::Default;
};
