// What the distance activators share: the owned characters' parallel lists, collected once at
// set-up, and the dropping of entries whose character has been destroyed since.
#pragma once

#include "engine/core/Engine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace perf_detail {

// Every `AI` on `self`'s object and its active descendants, in hierarchy order, with their
// placements and objects in the same order.
template <class AI>
void CollectOwned(const engine::Component& self, std::vector<engine::Ref<engine::Transform>>& childs,
                  std::vector<engine::Ref<engine::GameObject>>& goS, std::vector<engine::Ref<AI>>& owned) {
    const std::vector<AI*> found = self.GetComponentsInChildren<AI>(false);
    childs.clear();
    goS.clear();
    owned.clear();
    childs.reserve(found.size());
    goS.reserve(found.size());
    owned.reserve(found.size());
    for (AI* ai : found) {
        owned.emplace_back(ai);
        childs.emplace_back(&ai->transform());
        goS.emplace_back(&ai->gameObject());
    }
}

// Entry i is still there: its character, placement and object all live.
template <class AI>
bool Alive(std::size_t i, const std::vector<engine::Ref<engine::Transform>>& childs,
           const std::vector<engine::Ref<engine::GameObject>>& goS, const std::vector<engine::Ref<AI>>& owned) {
    return owned[i] && childs[i] && goS[i];
}

// A character destroyed while owned can no longer be measured: it is
// skipped and its entries dropped from the three lists, keeping the order of the others.
template <class AI>
void DropDestroyed(std::vector<engine::Ref<engine::Transform>>& childs,
                   std::vector<engine::Ref<engine::GameObject>>& goS, std::vector<engine::Ref<AI>>& owned) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < owned.size(); ++i) {
        if (!Alive(i, childs, goS, owned)) continue;
        if (kept != i) {
            owned[kept] = std::move(owned[i]);
            childs[kept] = std::move(childs[i]);
            goS[kept] = std::move(goS[i]);
        }
        ++kept;
    }
    owned.resize(kept);
    childs.resize(kept);
    goS.resize(kept);
}

// The indices, in order, of the owned characters whose `on` flag is set: the pedestrians to tick.
// Made at set-up and at every check, when all the flags are read anyway, so that the frames in
// between touch only the characters switched on and not the far ones too.
template <class AI>
void ListSwitchedOn(const std::vector<engine::Ref<AI>>& owned, std::vector<std::uint32_t>& ticked) {
    ticked.clear();
    for (std::size_t i = 0; i < owned.size(); ++i)
        if (const AI* ai = owned[i].get(); ai && ai->on) ticked.push_back(std::uint32_t(i));
}

}  // namespace perf_detail
