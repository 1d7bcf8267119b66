// Navigation costs on a 400 by 400 test town: building its mesh (what a scene load pays) and
// 300 agents walking for one frame.
#include "bench/GameClock.h"
#include "engine/core/Engine.h"
#include "engine/nav/Nav.h"
#include "engine/physics/Physics.h"

#include <benchmark/benchmark.h>

using namespace engine;

namespace {

// Ground with its top at y = 0, and 1,600 houses on a grid with streets between them.
void BuildTown() {
    World::Reset();
    Log::SetQuiet(true);
    GameObject* ground = GameObject::Create("ground");
    ground->transform().position(Vec3(0, -0.5f, 0));
    ground->AddComponent<BoxCollider>()->size = Vec3(400, 1, 400);
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) {
            GameObject* house = GameObject::Create("house");
            house->transform().position(Vec3(-195 + i * 10.0f, 2, -195 + j * 10.0f));
            house->transform().eulerAngles(Vec3(0, float((i * 7 + j * 13) % 30), 0));
            house->AddComponent<BoxCollider>()->size = Vec3(5, 4, 5);
        }
}

void BM_BuildNavMeshOfTown400(benchmark::State& state) {
    BuildTown();
    bool ok = true;
    for (auto _ : state) ok = NavMesh::Build() && ok;
    if (!ok) state.SkipWithError("the town's mesh did not build");
    World::Reset();
}
BENCHMARK(BM_BuildNavMeshOfTown400)->Unit(benchmark::kMillisecond);

void BM_300AgentsOneFrame(benchmark::State& state) {
    BuildTown();
    NavMesh::Build();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 300; ++i) {
        GameObject* go = GameObject::Create("walker");
        // on the streets, walking to the far side of the town
        go->transform().position(Vec3(-192.5f + (i % 20) * 20.0f, 0, -190 + (i / 20) * 20.0f));
        auto* a = go->AddComponent<NavMeshAgent>();
        agents.push_back(a);
    }
    World::Frame(0.02);
    for (size_t i = 0; i < agents.size(); ++i) {
        Vec3 p = agents[i]->transform().position();
        agents[i]->SetDestination(Vec3(-p.x, 0, -p.z));
    }
    for (int i = 0; i < 50; ++i) World::Frame(0.02);  // up to speed
    const bench::GameClock clock;
    for (auto _ : state) World::Frame(0.02);
    clock.Check(state, 0.02);
    int moving = 0;
    for (auto* a : agents) moving += glm::length(a->velocity()) > 0.1f;
    state.counters["moving"] = moving;
    World::Reset();
}
BENCHMARK(BM_300AgentsOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
