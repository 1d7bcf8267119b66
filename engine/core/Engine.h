// The runtime core in one include: objects, components, the frame loop, time, routines,
// events, random numbers, the log, math, layers and data loading.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Data.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/Resources.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
