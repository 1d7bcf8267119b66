// The phase lists: which behaviours each frame phase runs, in what order, kept steady while walked.
#include "engine/core/World.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"
#include "engine/core/WorldState.h"

#include <algorithm>
#include <functional>

namespace engine {
namespace detail {

// --- phase lists --------------------------------------------------------------------------

void PhaseList::Insert(Behaviour* b) {
    if (walking) {
        adds.push_back(b);
        // This mark differs from kNotListed, so a second Enlist during the walk does not add the
        // behaviour again.
        b->slots_[int(phase)] = kWaitingToJoin;
        return;
    }
    InsertSorted(b);
}

void PhaseList::Remove(Behaviour* b) {
    int s = b->slots_[int(phase)];
    if (s == kNotListed) return;
    if (s == kWaitingToJoin) {
        // Erasing here is fine even during a walk, because Walk reads items and not adds.
        std::erase(adds, b);
    } else if (walking) {
        items[size_t(s)] = nullptr;
        ++holes;
    } else {
        items.erase(items.begin() + s);
        // Entries from s onward moved down by one, so only their slots need new numbers.
        Renumber(size_t(s));
    }
    b->slots_[int(phase)] = kNotListed;
}

void PhaseList::Settle() {
    if (holes) {
        // Holes go before the waiting ones join: InsertSorted compares through Core::Before, which
        // reads both pointers and can't take a null.
        std::erase(items, nullptr);
        holes = 0;
        Renumber(0);
    }
    if (!adds.empty()) {
        auto pending = std::move(adds);
        adds.clear();
        for (Behaviour* b : pending) InsertSorted(b);
    }
}

void PhaseList::Clear() {
    for (Behaviour* b : items)
        if (b) b->slots_[int(phase)] = kNotListed;
    for (Behaviour* b : adds) b->slots_[int(phase)] = kNotListed;
    items.clear();
    adds.clear();
    holes = 0;
}

void PhaseList::InsertSorted(Behaviour* b) {
    // New behaviours come last almost always; only re-enabled ones need the search.
    size_t pos = items.size();
    // With (order, seq) entries (0,3), (0,9), (10,4), a returning (0,5) sorts before the last one,
    // and the search puts it at index 1.
    if (!items.empty() && Core::Before(b, items.back()))
        pos = size_t(std::upper_bound(items.begin(), items.end(), b, Core::Before) - items.begin());
    items.insert(items.begin() + long(pos), b);
    Renumber(pos);
}

void PhaseList::Renumber(size_t from) {
    for (size_t i = from; i < items.size(); ++i) items[i]->slots_[int(phase)] = int(i);
}

bool Core::Before(const Behaviour* a, const Behaviour* b) {
    if (a->order_ != b->order_) return a->order_ < b->order_;
    return a->seq_ < b->seq_;
}

namespace {
// The phases with a list; Start has a queue instead.
constexpr Phase kListedPhases[] = {Phase::FixedUpdate, Phase::Update, Phase::LateUpdate, Phase::OnGUI};

// Gives null for Start. Enlist and Delist use the result unchecked, which holds as long as
// kListedPhases names only phases handled here.
PhaseList* ListFor(Phase phase) {
    auto& w = W();
    switch (phase) {
        case Phase::FixedUpdate: return &w.fixedUpdate;
        case Phase::Update: return &w.update;
        case Phase::LateUpdate: return &w.lateUpdate;
        case Phase::OnGUI: return &w.onGUI;
        case Phase::Start: break;
    }
    return nullptr;
}

}  // namespace

void Core::Enlist(Behaviour* b) {
    // A behaviour that has not started goes to the start queue alone, once, and joins no phase
    // list. It takes another Enlist after started_ is set to get it into them.
    if (!b->started_) {
        if (!b->startQueued_) {
            b->startQueued_ = true;
            W().startQueue.push_back(b);
        }
        return;
    }
    // phases_ has one bit per phase, at the position of the enum value. The slot check makes
    // repeated calls harmless.
    for (Phase p : kListedPhases)
        if ((b->phases_ & (1u << int(p))) && b->slots_[int(p)] == kNotListed) ListFor(p)->Insert(b);
}

// Leaves startQueue and startQueued_ alone, so a behaviour still waiting to start stays queued.
void Core::Delist(Behaviour* b) {
    for (Phase p : kListedPhases)
        if (b->slots_[int(p)] != kNotListed) ListFor(p)->Remove(b);
}

}  // namespace detail

}  // namespace engine
