#pragma once

#include "game/traffic/PointDriver.h"

// A vehicle on the loop of points 1point0, 1point1, ... in falling order, round and round.
class CarDriver1 : public PointDriver {
public:
    CarDriver1() : PointDriver("1point", -1) {}
};
