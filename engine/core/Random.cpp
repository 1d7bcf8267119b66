/*
 * Draws random numbers from four 32-bit words of state. Floats, integers and points are all built
 * on NextU32, so a seed repeats its results only when the draws come in the same order. The Random
 * functions forward to one shared generator, which runs from seed 0 until InitState reseeds it.
 */
#include "engine/core/Random.h"

#include <cmath>

namespace engine {
namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

void Rng::Seed(uint64_t seed) {
    uint64_t x = seed;
    uint64_t a = SplitMix(x), b = SplitMix(x);
    s_[0] = uint32_t(a);
    s_[1] = uint32_t(a >> 32);
    s_[2] = uint32_t(b);
    s_[3] = uint32_t(b >> 32);
    // An all-zero state would stay zero for good, because the step is made of xors, shifts and
    // rotations.
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t Rng::NextU32() {
    uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

// 24 bits map exactly onto floats, and dividing by 2^24 - 1 makes both ends reachable.
float Rng::value() { return float(NextU32() >> 8) / float((1u << 24) - 1); }

float Rng::Range(float min, float max) { return min + (max - min) * value(); }

int Rng::Range(int min, int max) {
    if (max <= min) return min;
    // Widened first, since max - min can exceed the range of int.
    uint32_t span = uint32_t(int64_t(max) - int64_t(min));
    // Lemire's multiply-and-reject: no modulo bias.
    uint64_t m = uint64_t(NextU32()) * span;
    uint32_t low = uint32_t(m);
    // Only a low half below span can need rejecting, so the modulo is skipped otherwise. For span
    // 6 the threshold is 2^32 mod 6 = 4, and low values 0 to 3 are drawn again.
    if (low < span) {
        uint32_t threshold = uint32_t(-span) % span;
        while (low < threshold) {
            m = uint64_t(NextU32()) * span;
            low = uint32_t(m);
        }
    }
    return int(int64_t(min) + int64_t(m >> 32));
}

Vec2 Rng::insideUnitCircle() {
    for (;;) {
        Vec2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vec3 Rng::insideUnitSphere() {
    for (;;) {
        Vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vec3 Rng::onUnitSphere() {
    for (;;) {
        Vec3 p = insideUnitSphere();
        float m = glm::length(p);
        // Points near the centre are redrawn, which keeps the division away from zero length.
        if (m > 1e-4f) return p / m;
    }
}

namespace {
Rng g_engine(0);
}
Rng& Random::Engine() { return g_engine; }
void Random::InitState(uint64_t seed) { g_engine.Seed(seed); }
float Random::value() { return g_engine.value(); }
float Random::Range(float min, float max) { return g_engine.Range(min, max); }
int Random::Range(int min, int max) { return g_engine.Range(min, max); }
Vec2 Random::insideUnitCircle() { return g_engine.insideUnitCircle(); }
Vec3 Random::onUnitSphere() { return g_engine.onUnitSphere(); }
Vec3 Random::insideUnitSphere() { return g_engine.insideUnitSphere(); }

}  // namespace engine
