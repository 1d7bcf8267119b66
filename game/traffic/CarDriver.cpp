/*
 * Registers the component through the description it shares with CarDriver1.
 */
#include "game/traffic/CarDriver.h"

using namespace engine;

ENGINE_COMPONENT(CarDriver) { DescribePointDriver(type); }
