/*
 * Registers the component and its fields by name; collecting, range checks and ticking all run in
 * the PedestrianActivator base, instantiated for PeopleAI.
 */
#include "game/perf/Optimiser.h"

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

ENGINE_COMPONENT(Optimiser) { OptimiserFields::Describe(type); }
