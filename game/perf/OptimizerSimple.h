#pragma once

#include "game/npc/PeopleAISimple.h"
#include "game/perf/PedestrianActivator.h"

// The light activator: owns the PeopleAISimple pedestrians within 150 units of the player and
// ticks them.
class OptimizerSimple : public PedestrianActivator<PeopleAISimple> {
public:
    static constexpr float kRange = 150;

    OptimizerSimple() : PedestrianActivator(kRange, "OptimizerSimple") {}

private:
    friend struct OptimizerSimpleFields;
};
