// The neighbour search both kinds of route node run once at creation.
#pragma once

#include "engine/core/Engine.h"

#include <cstddef>
#include <functional>

namespace node_search {

// Slots a search fills: ahead, behind, right, left, and up, down for vertical nodes.
inline std::size_t SlotsNeeded(bool vertical) { return vertical ? 6 : 4; }

// Casts one ray per slot from the node along its own axes, in slot order, and hands every first
// hit that is tagged "Node" to `store`. Returns false (after one log line) when the range is
// unusable; nothing is cast then.
bool Search(const engine::GameObject& node, float range, bool vertical,
            const std::function<void(std::size_t slot, engine::GameObject& found)>& store);

}  // namespace node_search
