#include "game/perf/Optimiser.h"

#include "game/perf/OwnedCharacters.h"
#include "game/perf/Vector2Opti.h"

using namespace engine;

struct OptimiserFields {
    static void Describe(TypeBuilder<Optimiser>& type) {
        type.Field("player", &Optimiser::player)
            .Field("childs", &Optimiser::childs)
            .Field("goS", &Optimiser::goS)
            .Field("peopleAI", &Optimiser::peopleAI)
            .Field("timerCheckDist", &Optimiser::timerCheckDist);
    }
};

BRUMBLET_COMPONENT(Optimiser) { OptimiserFields::Describe(type); }

void Optimiser::Start() {
    perf_detail::CollectOwned(*this, childs, goS, peopleAI);
    perf_detail::ListSwitchedOn(peopleAI, switchedOn_);
}

void Optimiser::Update() {
    if (++timerCheckDist > kCheckAfter) {
        timerCheckDist = 0;
        Check();
    }
    // The flag is read again here: whoever clears it between checks stops the ticks at once.
    bool destroyed = false;
    for (uint32_t i : switchedOn_) {
        PeopleAI* ai = peopleAI[i].get();
        if (!ai)
            destroyed = true;
        else if (ai->on)
            ai->UpdateC();
    }
    if (destroyed) DropDestroyed();
}

void Optimiser::Check() {
    Transform* p = player.get();
    if (!p) {
        // Scene data without its player reference: nothing is measured, the states stay.
        if (!playerMissingReported_)
            Log::Warning("Optimiser on '{}': no player is set; its pedestrians keep their states", gameObject().name());
        playerMissingReported_ = true;
        perf_detail::ListSwitchedOn(peopleAI, switchedOn_);
        return;
    }
    const Vec3 at = p->position();
    bool destroyed = false;
    switchedOn_.clear();
    for (size_t i = 0; i < peopleAI.size(); ++i) {
        if (!perf_detail::Alive(i, childs, goS, peopleAI)) {
            destroyed = true;
            continue;
        }
        PeopleAI& ai = *peopleAI[i];
        const float d = Vector2Opti::Distance(at, childs[i]->position());
        if (d > kRange && ai.on) {
            ai.on = false;
            goS[i]->SetActive(false);
        } else if (d <= kRange && !ai.on) {
            ai.on = true;
            goS[i]->SetActive(true);
        }
        if (ai.on) switchedOn_.push_back(uint32_t(i));
    }
    if (destroyed) DropDestroyed();
}

void Optimiser::DropDestroyed() {
    perf_detail::DropDestroyed(childs, goS, peopleAI);
    perf_detail::ListSwitchedOn(peopleAI, switchedOn_);
}
