#include "game/perf/OptimizerSimple.h"

#include "game/perf/OwnedCharacters.h"
#include "game/perf/Vector2Opti.h"

using namespace engine;

struct OptimizerSimpleFields {
    static void Describe(TypeBuilder<OptimizerSimple>& type) {
        type.Field("player", &OptimizerSimple::player)
            .Field("childs", &OptimizerSimple::childs)
            .Field("goS", &OptimizerSimple::goS)
            .Field("peopleAI", &OptimizerSimple::peopleAI)
            .Field("timerCheckDist", &OptimizerSimple::timerCheckDist);
    }
};

BRUMBLET_COMPONENT(OptimizerSimple) { OptimizerSimpleFields::Describe(type); }

void OptimizerSimple::Start() {
    perf_detail::CollectOwned(*this, childs, goS, peopleAI);
    perf_detail::ListSwitchedOn(peopleAI, switchedOn_);
}

void OptimizerSimple::Update() {
    if (++timerCheckDist > kCheckAfter) {
        timerCheckDist = 0;
        Check();
    }
    // The flag is read again here: whoever clears it between checks stops the ticks at once.
    bool destroyed = false;
    for (uint32_t i : switchedOn_) {
        PeopleAISimple* ai = peopleAI[i].get();
        if (!ai)
            destroyed = true;
        else if (ai->on)
            ai->UpdateC();
    }
    if (destroyed) DropDestroyed();
}

void OptimizerSimple::Check() {
    Transform* p = player.get();
    if (!p) {
        // Scene data without its player reference: nothing is measured, the states stay.
        if (!playerMissingReported_)
            Log::Warning("OptimizerSimple on '{}': no player is set; its pedestrians keep their states", gameObject().name());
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
        PeopleAISimple& ai = *peopleAI[i];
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

void OptimizerSimple::DropDestroyed() {
    perf_detail::DropDestroyed(childs, goS, peopleAI);
    perf_detail::ListSwitchedOn(peopleAI, switchedOn_);
}
