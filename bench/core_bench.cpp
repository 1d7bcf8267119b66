// The runtime core's hot paths: Update dispatch through the frame loop against a plain loop of
// virtual calls on the same objects, routines resumed per frame, and copying a template.
#include "bench/BenchRatio.h"
#include "bench/GameClock.h"
#include "engine/core/Engine.h"

#include <memory>
#include <vector>

using namespace engine;

namespace {

// DoNotOptimize keeps the increment from being optimised away, so both dispatch benchmarks run the
// same tiny body and differ in how Update is reached.
class Counter : public Behaviour {
public:
    int n = 0;
    void Update() override { benchmark::DoNotOptimize(++n); }
};

class Resumer : public Behaviour {
public:
    int n = 0;
    // Never returns by itself: each resume adds one to `n`, then suspends until the next frame.
    Routine Loop() {
        for (;;) {
            benchmark::DoNotOptimize(++n);
            co_await NextFrame();
        }
    }
};

class Link : public Behaviour {
public:
    Ref<GameObject> next;
    float value = 1;
};
ENGINE_COMPONENT(Link) { type.Field("next", &Link::next).Field("value", &Link::value); }

constexpr int kBehaviours = 10000;

void BM_UpdateThroughFrameLoop(benchmark::State& state) {
    World::Reset();
    Log::SetQuiet(true);
    for (int i = 0; i < kBehaviours; ++i) GameObject::Create("C")->AddComponent<Counter>();
    World::Frame(0.02);  // Start them all
    // Made after the untimed frame, so that frame's 0.02 s is not credited: 1,000 iterations must
    // show at least 0.99 * 1000 * 0.02 = 19.8 game seconds.
    const bench::GameClock clock;
    for (auto _ : state) World::Frame(0.02);
    clock.Check(state, 0.02);
    World::Reset();
}
BENCHMARK(BM_UpdateThroughFrameLoop)->Unit(benchmark::kMicrosecond);

void BM_UpdatePlainVirtualLoop(benchmark::State& state) {
    World::Reset();
    std::vector<Behaviour*> all;
    for (int i = 0; i < kBehaviours; ++i) all.push_back(GameObject::Create("C")->AddComponent<Counter>());
    // No frame runs here: one iteration is 10,000 direct calls, the same number of updates as one
    // frame of the benchmark above.
    for (auto _ : state)
        for (Behaviour* b : all) b->Update();
    World::Reset();
}
BENCHMARK(BM_UpdatePlainVirtualLoop)->Unit(benchmark::kMicrosecond);

void BM_Resume1000Routines(benchmark::State& state) {
    World::Reset();
    for (int i = 0; i < 1000; ++i) {
        auto* r = GameObject::Create("R")->AddComponent<Resumer>();
        r->StartCoroutine(r->Loop());
    }
    World::Frame(0.02);
    const bench::GameClock clock;
    for (auto _ : state) World::Frame(0.02);
    clock.Check(state, 0.02);
    World::Reset();
}
BENCHMARK(BM_Resume1000Routines)->Unit(benchmark::kMicrosecond);

// The same 1,000 Resumer objects, but with no routine started. Subtracting this time from
// BM_Resume1000Routines leaves roughly the cost of the resumes.
void BM_EmptyFrame(benchmark::State& state) {
    World::Reset();
    for (int i = 0; i < 1000; ++i) GameObject::Create("R")->AddComponent<Resumer>();
    World::Frame(0.02);
    const bench::GameClock clock;
    for (auto _ : state) World::Frame(0.02);
    clock.Check(state, 0.02);
    World::Reset();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// A 20-object template: a root with 19 children, each with a component pointing at the next.
void BM_Copy20ObjectTemplate1000Times(benchmark::State& state) {
    World::Reset();
    GameObject* root = GameObject::Create("Root");
    GameObject* prev = root;
    root->AddComponent<Link>();
    for (int i = 1; i < 20; ++i) {
        GameObject* c = GameObject::Create("Part" + std::to_string(i));
        c->transform().SetParent(&root->transform());
        prev->GetComponent<Link>()->next = c;
        // Must be added before `c` becomes `prev`: the next turn dereferences its Link. The chain
        // runs Root, Part1, up to Part19, whose `next` stays unset.
        c->AddComponent<Link>();
        prev = c;
    }
    root->SetActive(false);
    const bench::GameClock clock;
    for (auto _ : state) {
        // One iteration copies 1,000 * 20 = 20,000 objects, and its time also covers destroying
        // them and one frame.
        for (int i = 0; i < 1000; ++i) World::Destroy(World::Instantiate(*root));
        World::Frame(0.02);
    }
    clock.Check(state, 0.02);
    World::Reset();
}
BENCHMARK(BM_Copy20ObjectTemplate1000Times)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Names must match the registered functions; a pair with a name not found prints no ratio. The
    // other benchmarks have no baseline and report only their times.
    return bench::RunWithRatios(argc, argv,
                                {{"update_dispatch", {"BM_UpdateThroughFrameLoop", "BM_UpdatePlainVirtualLoop"}}});
}
