/*
 * Measures distance from x and z alone, overwriting the shared vector on each call.
 */
#include "game/perf/Vector2Opti.h"

#include <cmath>

Vector2Opti Vector2Opti::vector{0, 0};

float Vector2Opti::Distance(const engine::Vec3& a, const engine::Vec3& b) {
    vector.x = a.x - b.x;
    vector.z = a.z - b.z;
    return std::sqrt(vector.x * vector.x + vector.z * vector.z);
}
