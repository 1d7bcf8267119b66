/*
 * Simulates particle effects on the CPU in a pool sized on waking. Waking fills the look from a
 * preset, clamps the particle limit and seeds the random numbers; playing then fires the burst,
 * and each simulation step emits by rate, ages, moves and drops particles. The living ones fill
 * the front of the pool and the live count marks their end, so emission appends there and clearing
 * just zeroes the count.
 */
#include "engine/render/Render.h"

#include "engine/render/detail/State.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
constexpr int kMaxPool = 10000;
// Shared by all systems: each waking steps it and seeds from the result, so the seeds depend on
// the order of waking.
uint64_t g_seeds = 0x9E3779B97F4A7C15ull;
}  // namespace

bool ParticleSystem::ApplyPreset(const std::string& name, ParticleLook& l) {
    // Starts from the defaults, so whatever a preset leaves out does not keep the caller's value;
    // l is written only once the name is known.
    ParticleLook p;
    if (name == "explosion") {
        p.rate = 0, p.burst = 60, p.lifetime = 0.9f, p.speed = 6, p.speedSpread = 0.6f, p.spread = 180;
        p.startSize = 0.8f, p.endSize = 2.6f;
        p.startColor = {1, 0.78f, 0.32f, 1}, p.endColor = {0.28f, 0.24f, 0.22f, 0};
        p.gravity = {0, 1.5f, 0}, p.maxParticles = 80;
    } else if (name == "fire") {
        p.rate = 40, p.lifetime = 0.8f, p.speed = 0.6f, p.speedSpread = 0.5f, p.spread = 25;
        p.startSize = 0.55f, p.endSize = 0.15f;
        p.startColor = {1, 0.62f, 0.16f, 0.9f}, p.endColor = {0.85f, 0.12f, 0.02f, 0};
        p.gravity = {0, 3, 0}, p.additive = true, p.maxParticles = 60;
    } else if (name == "pee") {
        p.rate = 70, p.lifetime = 0.7f, p.speed = 3.5f, p.speedSpread = 0.1f, p.spread = 4;
        p.startSize = 0.07f, p.endSize = 0.12f;
        p.startColor = {1, 0.92f, 0.3f, 0.9f}, p.endColor = {1, 0.88f, 0.28f, 0.5f};
        p.gravity = {0, -9.81f, 0}, p.maxParticles = 80;
    } else if (name == "splash") {
        p.rate = 0, p.burst = 30, p.lifetime = 0.6f, p.speed = 3, p.speedSpread = 0.4f, p.spread = 50;
        p.startSize = 0.16f, p.endSize = 0.05f;
        p.startColor = {1, 1, 1, 1}, p.endColor = {1, 1, 1, 0};
        p.gravity = {0, -9.81f, 0}, p.maxParticles = 40;
    } else {
        Log::Warning("particle preset '{}' is unknown (explosion, fire, pee, splash); the look stays", name);
        return false;
    }
    l = p;
    return true;
}

void ParticleSystem::Awake() {
    if (!preset.empty()) ApplyPreset(preset, look);
    if (look.maxParticles < 1 || look.maxParticles > kMaxPool) {
        Log::Warning("particle system '{}': maxParticles {} out of 1..{}; clamped", World::PathOf(gameObject()),
                     look.maxParticles, kMaxPool);
        look.maxParticles = std::clamp(look.maxParticles, 1, kMaxPool);
    }
    // Emit stops at the pool's size, so raising maxParticles after waking adds no room.
    pool_.resize(size_t(look.maxParticles));
    rng_.Seed(g_seeds += 0x9E3779B97F4A7C15ull);
    awake_ = true;
}

void ParticleSystem::OnEnable() {
    render::S().particles.Add(this);
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
    render::S().particles.Remove(this);
    Stop(true);
}

void ParticleSystem::Play() {
    // With an empty pool Emit returns at once, and a Play before waking would lose its burst.
    if (!awake_) Awake();
    emitting_ = true;
    time_ = 0;
    emitDebt_ = 0;
    Emit(look.burst);
}

void ParticleSystem::Stop(bool clear) {
    emitting_ = false;
    if (clear) alive_ = 0;
}

void ParticleSystem::Clear() { alive_ = 0; }

void ParticleSystem::Emit(int count) {
    if (count <= 0 || pool_.empty()) return;
    const Vec3 origin = transform().position();
    const Quat rot = transform().rotation();
    const float cosSpread = std::cos(glm::radians(std::clamp(look.spread, 0.0f, 180.0f)));
    for (int i = 0; i < count && alive_ < int(pool_.size()); ++i) {
        // A cosine drawn evenly spreads directions evenly over the cone's cap; a spread of 180
        // gives -1 to 1, the whole sphere.
        float c = rng_.Range(cosSpread, 1.0f);
        float s = std::sqrt(std::max(0.0f, 1 - c * c));
        float phi = rng_.Range(0.0f, 2 * Mathf::PI);
        Vec3 dir = rot * Vec3(s * std::cos(phi), s * std::sin(phi), c);
        float speed = look.speed * (1 + look.speedSpread * rng_.Range(-1.0f, 1.0f));
        Particle& p = pool_[size_t(alive_++)];
        p.position = origin;
        p.velocity = dir * speed;
        p.age = 0;
        p.life = std::max(0.01f, look.lifetime * rng_.Range(0.8f, 1.2f));
        p.seed = rng_.value();
    }
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0) return;
    if (emitting_) {
        float d = duration > 0 ? duration : 0.0001f;
        // A one-shot effect emits only up to its end: duration 1, time 0.95 and dt 0.1 give a step
        // of 0.05. A looping one takes the full dt.
        float step = std::min(dt, std::max(0.0f, d - time_) + (loop ? dt : 0.0f));
        emitDebt_ += std::max(0.0f, look.rate) * step;
        // The fraction carries over: rate 40 at dt 0.016 owes 0.64, then 1.28, which emits one and
        // keeps 0.28.
        int n = int(emitDebt_);
        emitDebt_ -= float(n);
        Emit(n);
        time_ += dt;
        if (time_ >= d) {
            if (loop) {
                time_ = std::fmod(time_, d);
                Emit(look.burst);
            } else {
                emitting_ = false;
            }
        }
    }
    for (int i = 0; i < alive_;) {
        Particle& p = pool_[size_t(i)];
        p.age += dt;
        if (p.age >= p.life) {
            // The last living particle fills the gap, and i stays put so that the moved one is
            // also stepped this time.
            p = pool_[size_t(--alive_)];
            continue;
        }
        p.velocity += look.gravity * dt;
        p.position += p.velocity * dt;
        ++i;
    }
}

}  // namespace engine
