#pragma once

#include "engine/core/Engine.h"

// A path point marker: where a train's path runs. Drawn as a sphere in the editor only.
class GizmoPoint : public engine::Behaviour {
public:
    engine::Color color{1, 0, 0, 1};
};
