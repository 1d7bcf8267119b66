#pragma once

#include "engine/core/Math.h"

// Planar (ground) distances: height plays no part. The differences of the last call are kept in
// one shared scratch record, as the activators and pedestrians read them.
struct Vector2Opti {
    float x = 0;
    float z = 0;

    Vector2Opti() = default;
    Vector2Opti(float x_, float z_) : x(x_), z(z_) {}

    static Vector2Opti vector;

    static float Distance(const engine::Vec3& a, const engine::Vec3& b);
};
