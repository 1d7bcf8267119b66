/*
 * Registers the component through the same shared description as CarDriver.
 */
#include "game/traffic/CarDriver1.h"

using namespace engine;

ENGINE_COMPONENT(CarDriver1) { DescribePointDriver(type); }
