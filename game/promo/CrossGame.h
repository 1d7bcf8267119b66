#pragma once

#include "engine/core/Engine.h"

#include <string>

// One game of the cross-promotion list.
struct CrossGame {
    std::string img;     // address of its banner picture
    std::string bundle;  // its application identifier
    std::string iosId;   // another store's identifier; read, not used

    bool operator==(const CrossGame&) const = default;
    std::string GetUrl() const { return "market://details?id=" + bundle; }
    static void Fields(engine::StructBuilder<CrossGame>& b);
};
