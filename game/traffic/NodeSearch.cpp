/*
 * Checks the range, then casts rays along the node's own axes and passes tagged first hits to the
 * caller's store.
 */
#include "game/traffic/NodeSearch.h"

#include "engine/physics/Physics.h"

#include <cmath>

using namespace engine;

namespace node_search {

bool Search(const GameObject& node, float range, bool vertical,
            const std::function<void(std::size_t slot, GameObject& found)>& store) {
    // Negated so that NaN, which fails the comparison, is refused too; infinity needs the second
    // test.
    if (!(range > 0) || !std::isfinite(range)) {
        Log::Warning("route node '{}': searchRange {} is not a positive length; its authored neighbours are kept",
                     node.name(), range);
        return false;
    }
    const Transform& t = node.transform();
    const Vec3 origin = t.position();
    const Vec3 forward = t.forward(), right = t.right(), up = t.up();
    // The order is the slot numbering; the count of 4 cuts off up and down, so they stay last.
    const Vec3 dirs[6] = {forward, -forward, right, -right, up, -up};
    const std::size_t count = SlotsNeeded(vertical);
    for (std::size_t slot = 0; slot < count; ++slot) {
        RaycastHit hit;
        if (!Physics::Raycast(origin, dirs[slot], hit, range)) continue;
        // Anything else in the way hides the node behind it for good.
        if (!hit.gameObject || !hit.gameObject->CompareTag("Node")) continue;
        store(slot, *hit.gameObject);
    }
    // True even when no ray found a node.
    return true;
}

}  // namespace node_search
