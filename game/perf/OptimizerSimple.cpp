/*
 * Registers the PeopleAISimple activator, whose behaviour comes from its base.
 */
#include "game/perf/OptimizerSimple.h"

using namespace engine;

// The lists are protected in the base, so they are named through the derived class that befriends
// this struct.
struct OptimizerSimpleFields {
    static void Describe(TypeBuilder<OptimizerSimple>& type) {
        type.Field("player", &OptimizerSimple::player)
            .Field("childs", &OptimizerSimple::childs)
            .Field("goS", &OptimizerSimple::goS)
            .Field("peopleAI", &OptimizerSimple::peopleAI)
            .Field("timerCheckDist", &OptimizerSimple::timerCheckDist);
    }
};

ENGINE_COMPONENT(OptimizerSimple) { OptimizerSimpleFields::Describe(type); }
