// A headless frame of the real town (data/scenes/suburbScene.json in the free regime, the null
// render backend, as `brumblet --headless` runs it), as the engine runs it now against the
// algorithms of old: culling that worked out every renderer's bounds before looking at the
// camera's layers, a physics step that read every collider, and an interface that found its
// elements by dynamic_cast. All run the same frames from the same start, in a running town (the
// tutorial seen; a run in which game time stood still is an error, not a figure).
//
//   taskset -c 7 build/headless_frame_bench
#include "bench/BenchRatio.h"
#include "bench/GameClock.h"
#include "bench/HeadlessTown.h"
#include "engine/app/App.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/RenderModule.h"
#include "engine/ui/UI.h"
#include "game/GameInfo.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace engine;

namespace {

constexpr double kDt = 1.0 / 60;
constexpr int kWarmUp = 120;  // the town settled: pedestrians walking, cars driving

struct Old {
    bool culling = false, physics = false, interface = false;
};

void Use(Old old) {
    render::UseReferenceCulling(old.culling);
    physics_detail::readEveryCollider = old.physics;
    UiKit::UseReferenceLookup(old.interface);
}

void TownFrames(benchmark::State& state, Old old) {
    if (!bench::StartHeadlessTown(state, "headless_frame_bench", 11)) return;
    Use(old);
    for (int i = 0; i < kWarmUp; ++i) World::Frame(kDt);
    const bench::GameClock clock;
    for (auto _ : state) World::Frame(kDt);
    clock.Check(state, kDt);
    state.counters["objects"] = double(World::ObjectCount());
    Use({});
    bench::EndHeadlessTown("headless_frame_bench");
}

void BM_TownFrame(benchmark::State& state) { TownFrames(state, {}); }
BENCHMARK(BM_TownFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_TownFrameOldCulling(benchmark::State& state) { TownFrames(state, {true, false, false}); }
BENCHMARK(BM_TownFrameOldCulling)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_TownFrameOld(benchmark::State& state) { TownFrames(state, {true, true, true}); }
BENCHMARK(BM_TownFrameOld)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    App::SetGame(game::Describe());
    return bench::RunWithRatios(argc, argv,
                                {{"headless_town_frame", {"BM_TownFrame", "BM_TownFrameOld"}},
                                 {"headless_town_frame_culling_only", {"BM_TownFrame", "BM_TownFrameOldCulling"}}});
}
