/*
 * Registers the marker's colour as its one described field.
 */
#include "game/traffic/GizmoPoint.h"

using namespace engine;

ENGINE_COMPONENT(GizmoPoint) { type.Field("color", &GizmoPoint::color); }
