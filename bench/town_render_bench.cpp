// The real town drawn in a window at 1280x720: mission 1 two seconds after it starts (the picture
// of `--screenshot --frames 120 --scene suburbScene --mission 1`), then held still, so that each
// frame renders the same world; and the same with the camera panning to and fro, as a walking
// player's does (the view, its culling and the sun's shadow box change every frame). Whole frames (the frame loop, the
// 3D views, the HUD, the copy to the window) with today's renderer against the renderer as it stood before its speed
// work, kept as the baseline. Run with every core, under a display:
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/town_render_bench
#include "bench/BenchRatio.h"
#include "bench/GameClock.h"
#include "engine/app/App.h"
#include "engine/app/Windowed.h"
#include "engine/core/Engine.h"
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "engine/store/PlayerPrefs.h"
#include "game/GameInfo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <ctime>

namespace {
using namespace engine;

std::unique_ptr<GameWindow> g_window;

// Stands the game still: frames only poll input, render and end.
class Hold final : public EngineModule {
public:
    bool HoldsGame() const override { return true; }
};
Hold g_hold;

// Turns the main camera up to 8 degrees either way about the vertical, a little each frame.
struct Pan {
    Transform* camera = nullptr;
    Quat start{1, 0, 0, 0};
    int frame = 0;
    void Begin() {
        Camera* c = Camera::main();
        camera = c ? &c->transform() : nullptr;
        if (camera) start = camera->rotation();
        frame = 0;
    }
    void Step() {
        if (!camera) return;
        const float yaw = 8.0f * std::sin(float(++frame) * 0.05f);
        camera->rotation(glm::angleAxis(glm::radians(yaw), Vec3(0, 1, 0)) * start);
    }
    void End() {
        if (camera) camera->rotation(start);
        camera = nullptr;
    }
};
Pan g_pan;

void Frame() {
    g_pan.Step();
    g_window->Pump(nullptr);
    World::Frame(1.0 / 60);
    render::Finish();
    g_window->Present();
}

// state.range(0): 1 for the reference path (the baseline); state.range(1): 1 to pan the camera.
void BM_Town(benchmark::State& state) {
    const bool reference = state.range(0) != 0;
    if (bench::GameClock::Paused()) {
        state.SkipWithError("the level is paused (a card up): not the town a player sees");
        return;
    }
    if (state.range(1) != 0) g_pan.Begin();
    render::UseReferencePath(reference);
    App::TuneAllocator(!reference);
    Frame();
    timespec a{}, b{}, pa{}, pb{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &pa);
    for (auto _ : state) Frame();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &pb);
    auto ms = [](timespec x, timespec y) {
        return double(y.tv_sec - x.tv_sec) * 1e3 + double(y.tv_nsec - x.tv_nsec) * 1e-6;
    };
    // What the frame costs the main thread, where the game, the GL driver and vertex work run,
    // and every thread (the driver's pixel work too): work, which a loaded machine stretches less
    // than the wall time.
    state.counters["main_ms"] = ms(a, b) / double(state.iterations());
    state.counters["cpu_ms"] = ms(pa, pb) / double(state.iterations());
    state.counters["instances"] = render::LastFrame().instances;
    state.counters["draws"] = render::LastFrame().batches;
    state.counters["occluded"] = render::LastFrame().occluded;
    render::UseReferencePath(false);
    App::TuneAllocator(true);
    g_pan.End();
}

BENCHMARK(BM_Town)->Name("BM_TownFrame")->Args({0, 0})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Town)->Name("BM_TownFrameReference")->Args({1, 0})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Town)->Name("BM_TownFramePanning")->Args({0, 1})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Town)->Name("BM_TownFramePanningReference")->Args({1, 1})->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    Log::SetQuiet(true);
    App::SetGame(game::Describe());
    GameWindow::Options wo;
    wo.hidden = true;
    wo.vsync = false;
    g_window = GameWindow::Open(wo);
    if (!g_window) {
        std::fprintf(stderr, "town_render_bench needs a display with GL 3.3 (run it under xvfb-run)\n");
        return 1;
    }
    char dir[] = "/tmp/town_render_bench.XXXXXX";
    if (!mkdtemp(dir)) return 1;
    RunOptions o;
    o.scene = "suburbScene";
    o.gameOptions["mission"] = 1;
    o.saveDir = dir;
    if (!App::Prepare(o, nullptr, false)) return 1;
    PlayerPrefs::SetInt("Help", 1);
    if (!World::LoadSceneNow(App::SceneToStart(o))) return 1;
    const bench::GameClock clock;
    for (int i = 0; i < 120; ++i) {
        g_window->Pump(nullptr);
        World::Frame(1.0 / 60);
    }
    // The frames drawn are of a running level two seconds in, not one held under a card.
    if (!clock.Ran(120, 1.0 / 60)) {
        std::fprintf(stderr,
                     "town_render_bench: the level stood still in its first 120 frames (paused, or a card up)\n");
        return 1;
    }
    World::AddModule(&g_hold);
    int rc = bench::RunWithRatios(argc, argv,
                                  {{"town_frame", {"BM_TownFrame", "BM_TownFrameReference"}},
                                   {"town_frame_panning", {"BM_TownFramePanning", "BM_TownFramePanningReference"}}});
    World::RemoveModule(&g_hold);
    App::Finish();
    g_window.reset();
    std::filesystem::remove_all(dir);
    return rc;
}
