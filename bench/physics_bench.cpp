// A town-sized physics world stepped through the engine (components, transform sync, pair
// bookkeeping and message dispatch) against the same world in bare Bullet; and ray casts.
#include "bench/BenchRatio.h"
#include "bench/GameClock.h"
#include "engine/core/Engine.h"
#include "engine/physics/Baseline.h"
#include "engine/physics/Physics.h"

#include <cstdint>
#include <vector>

using namespace engine;

namespace {

// 3,000 sheds on a grid, 300 crates resting between them, 50 trigger zones over the crates.
physics_baseline::Layout Town() {
    physics_baseline::Layout l;
    // 55 sheds to a row, 7 apart: shed 0 is at x = z = -190, and shed 2999 (column 29, row 54) at
    // x = 13, z = 188.
    for (int i = 0; i < 3000; ++i) l.statics.push_back(Vec3(-190 + float(i % 55) * 7, 1.5f, -190 + float(i / 55) * 7));
    // The 3.5 offset is half the shed spacing, so crate 0 at -186.5 lies midway between the sheds
    // at -190 and -183.
    for (int i = 0; i < 300; ++i)
        l.dynamics.push_back(Vec3(-186.5f + float(i % 20) * 7, 0.4f, -186.5f + float(i / 20) * 7));
    // Needs the crates already in the list. Zone `i` sits 1 unit beside crate 6 * i, so the last,
    // zone 49, uses crate 294 of 300.
    for (int i = 0; i < 50; ++i) l.triggers.push_back(l.dynamics[size_t(i * 6)] + Vec3(1, 0, 0));
    return l;
}

// Enter, stay and exit messages all go into one total.
class Counter : public Behaviour {
public:
    int n = 0;
    void OnTriggerEnter(Collider&) override { ++n; }
    void OnTriggerStay(Collider&) override { ++n; }
    void OnTriggerExit(Collider&) override { ++n; }
};

void BuildOurs(const physics_baseline::Layout& l) {
    World::Reset();
    Log::SetQuiet(true);
    GameObject* ground = GameObject::Create("ground");
    // The centre goes down by half the height, which puts the top of the ground at y = 0.
    ground->transform().position(Vec3(0, -l.groundSize.y / 2, 0));
    ground->AddComponent<BoxCollider>()->size = l.groundSize;
    for (Vec3 p : l.statics) {
        GameObject* go = GameObject::Create("shed");
        go->transform().position(p);
        go->AddComponent<BoxCollider>()->size = l.staticSize;
    }
    for (Vec3 p : l.dynamics) {
        GameObject* go = GameObject::Create("crate");
        go->transform().position(p);
        go->AddComponent<BoxCollider>()->size = l.dynamicSize;
        go->AddComponent<Rigidbody>()->sleepThreshold = 0;
    }
    for (Vec3 p : l.triggers) {
        GameObject* go = GameObject::Create("zone");
        go->transform().position(p);
        auto* s = go->AddComponent<SphereCollider>();
        s->radius = l.triggerRadius;
        s->isTrigger = true;
        go->AddComponent<Counter>();
    }
}

void BM_StepTownThroughEngine(benchmark::State& state) {
    BuildOurs(Town());
    for (int i = 0; i < 50; ++i) World::Frame(0.02);  // settled, pairs known
    const bench::GameClock clock;
    for (auto _ : state) World::Frame(0.02);  // one fixed step a frame
    clock.Check(state, 0.02);
    int messages = 0;
    // Read before the reset, while the counters still exist. The totals run from creation, so they
    // include the 50 untimed frames and grow with the number of iterations.
    for (auto* c : World::FindObjectsOfType<Counter>()) messages += c->n;
    state.counters["messages"] = messages;
    World::Reset();
}
BENCHMARK(BM_StepTownThroughEngine)->Unit(benchmark::kMicrosecond);

void BM_StepTownBareBullet(benchmark::State& state) {
    physics_baseline::BareWorld w(Town());
    // The same 50 steps of 0.02 s as the engine's world gets, so both are timed from an equally
    // settled state.
    for (int i = 0; i < 50; ++i) w.Step(0.02f);
    for (auto _ : state) w.Step(0.02f);
    state.counters["overlaps"] = w.triggerOverlaps();
}
BENCHMARK(BM_StepTownBareBullet)->Unit(benchmark::kMicrosecond);

// 10,000 rays from above the town, slanting down, the same ones for both.
std::vector<std::pair<Vec3, Vec3>> Rays() {
    std::vector<std::pair<Vec3, Vec3>> r;
    // A fixed seed, so each call returns the same list and both ray benchmarks cast equal rays.
    uint32_t s = 12345;
    auto next = [&s] {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        s = s * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result runs from
        // 0 up to but never reaching 1.
        return float(s >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 10000; ++i) {
        Vec3 from(-195 + next() * 390, 5 + next() * 10, -195 + next() * 390);
        // The y part of -1 keeps the vector from being zero before it is normalised. Sideways
        // drift is at most 0.5 per unit of fall: from the greatest height, 15, a ray reaches y = 0
        // within about 18.4 units, well inside the 100 allowed.
        Vec3 dir = glm::normalize(Vec3(next() - 0.5f, -1, next() - 0.5f));
        r.emplace_back(from, dir);
    }
    return r;
}

void BM_10000RaycastsThroughEngine(benchmark::State& state) {
    BuildOurs(Town());
    World::Frame(0.02);
    auto rays = Rays();
    int hits = 0;
    for (auto _ : state) {
        // Cleared on each pass, so the counter reports the hits of one pass over the 10,000 rays,
        // whatever the iteration count.
        hits = 0;
        RaycastHit h;
        for (auto& [from, dir] : rays) hits += Physics::Raycast(from, dir, h, 100);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    World::Reset();
}
BENCHMARK(BM_10000RaycastsThroughEngine)->Unit(benchmark::kMicrosecond);

void BM_10000RaycastsBareBullet(benchmark::State& state) {
    physics_baseline::BareWorld w(Town());
    w.Step(0.02f);
    auto rays = Rays();
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        Vec3 p;
        // This call takes an end point instead of a direction and a length; as `dir` has length 1,
        // the segment is the same 100 units.
        for (auto& [from, dir] : rays) hits += w.Raycast(from, from + dir * 100.0f, p);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_10000RaycastsBareBullet)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // In each pair the engine comes first and Bullet second: a ratio of 1.5 means the engine's
    // median time is one and a half times Bullet's.
    return bench::RunWithRatios(
        argc, argv,
        {{"physics_step_300_dynamic_3000_static_50_triggers", {"BM_StepTownThroughEngine", "BM_StepTownBareBullet"}},
         {"raycasts_10000", {"BM_10000RaycastsThroughEngine", "BM_10000RaycastsBareBullet"}}});
}
