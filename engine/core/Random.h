// Random numbers: one seedable engine generator, and a generator class for components that own one.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>

namespace engine {

// xoshiro128** with splitmix seeding: small, fast, and the same on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed = 0) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t NextU32();
    float value();                      // in [0, 1], both ends included
    float Range(float min, float max);  // closed range
    int Range(int min, int max);        // half-open [min, max); min when the range is empty
    Vec2 insideUnitCircle();
    Vec3 onUnitSphere();
    Vec3 insideUnitSphere();

private:
    uint32_t s_[4];
};

// The engine generator; seeded from the command line, so the same seed plays the same game.
namespace Random {
void InitState(uint64_t seed);
float value();
float Range(float min, float max);
int Range(int min, int max);
Vec2 insideUnitCircle();
Vec3 onUnitSphere();
Vec3 insideUnitSphere();
Rng& Engine();
}  // namespace Random

}  // namespace engine
