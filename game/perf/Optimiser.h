#pragma once

#include "game/npc/PeopleAI.h"
#include "game/perf/PedestrianActivator.h"

// Owns the PeopleAI pedestrians within 60 units of the player and ticks them.
class Optimiser : public PedestrianActivator<PeopleAI> {
public:
    static constexpr float kRange = 60;

    Optimiser() : PedestrianActivator(kRange, "Optimiser") {}

private:
    friend struct OptimiserFields;
};
