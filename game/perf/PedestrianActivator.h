#pragma once

#include "engine/core/Engine.h"
#include "game/perf/OwnedCharacters.h"
#include "game/perf/Vector2Opti.h"

#include <cstdint>
#include <vector>

// What the two pedestrian activators share: they own every `AI` on their object and active
// descendants; on every 31st frame they switch those farther than their range (on the ground
// plane) from the player off and the nearer ones on, and every frame they tick the ones on.
template <class AI>
class PedestrianActivator : public engine::Behaviour {
public:
    static constexpr int kCheckAfter = 30;  // a check runs when the frame counter exceeds this

    engine::Ref<engine::Transform> player;

    void Start() override {
        perf_detail::CollectOwned(*this, childs, goS, peopleAI);
        perf_detail::ListSwitchedOn(peopleAI, switchedOn_);
    }

    void Update() override {
        if (++timerCheckDist > kCheckAfter) {
            timerCheckDist = 0;
            Check();
        }
        // The flag is read again here: whoever clears it between checks stops the ticks at once.
        bool destroyed = false;
        for (uint32_t i : switchedOn_) {
            AI* ai = peopleAI[i].get();
            if (!ai)
                destroyed = true;
            else if (ai->on)
                ai->UpdateC();
        }
        if (destroyed) DropDestroyed();
    }

protected:
    PedestrianActivator(float range, const char* kind) : range_(range), kind_(kind) {}

    std::vector<engine::Ref<engine::Transform>> childs;
    std::vector<engine::Ref<engine::GameObject>> goS;
    std::vector<engine::Ref<AI>> peopleAI;
    int timerCheckDist = 0;

private:
    void Check() {
        engine::Transform* p = player.get();
        if (!p) {
            // Scene data without its player reference: nothing is measured, the states stay.
            if (!playerMissingReported_)
                engine::Log::Warning("{} on '{}': no player is set; its pedestrians keep their states", kind_,
                                     gameObject().name());
            playerMissingReported_ = true;
            perf_detail::ListSwitchedOn(peopleAI, switchedOn_);
            return;
        }
        const engine::Vec3 at = p->position();
        bool destroyed = false;
        switchedOn_.clear();
        for (size_t i = 0; i < peopleAI.size(); ++i) {
            if (!perf_detail::Alive(i, childs, goS, peopleAI)) {
                destroyed = true;
                continue;
            }
            AI& ai = *peopleAI[i];
            const float d = Vector2Opti::Distance(at, childs[i]->position());
            if (d > range_ && ai.on) {
                ai.on = false;
                goS[i]->SetActive(false);
            } else if (d <= range_ && !ai.on) {
                ai.on = true;
                goS[i]->SetActive(true);
            }
            if (ai.on) switchedOn_.push_back(uint32_t(i));
        }
        if (destroyed) DropDestroyed();
    }

    void DropDestroyed() {
        perf_detail::DropDestroyed(childs, goS, peopleAI);
        perf_detail::ListSwitchedOn(peopleAI, switchedOn_);
    }

    float range_;
    const char* kind_;
    // Not scene data: the indices of the pedestrians whose `on` was set at the last check (or at
    // set-up), the only ones the frames between checks look at. A flag set by another part between
    // checks is thus picked up at the next check; one cleared stops the ticks at once.
    std::vector<uint32_t> switchedOn_;
    bool playerMissingReported_ = false;
};
