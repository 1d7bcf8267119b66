#pragma once

#include "game/traffic/PointDriver.h"

// A vehicle on the loop of points point0, point1, ... in rising order, round and round.
class CarDriver : public PointDriver {
public:
    CarDriver() : PointDriver("point", +1) {}
};
