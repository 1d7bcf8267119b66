// Loading the town: the scene read and created, then its first frame (in which the navigation
// mesh is made), as a headless run starts. Ours: the sounds synthesised on the other cores while
// the scene loads, and the mesh taken from its cache (checked against the scene's geometry);
// the baseline: the sounds made one after another on the main thread as the scene asks for them,
// and the mesh built (on every core, in both) at every load. Between loads the world and every
// made clip are dropped, so each load makes them again.
//
//   build/load_bench
#include "bench/BenchRatio.h"
#include "bench/GameClock.h"
#include "engine/audio/Audio.h"
#include "engine/core/BuildSettings.h"
#include "engine/core/Engine.h"
#include "engine/nav/Nav.h"
#include "engine/render/RenderModule.h"
#include "engine/store/PlayerPrefs.h"
#include "game/GameInfo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

fs::path Scratch() {
    static const fs::path dir = fs::temp_directory_path() / ("brumblet-load-bench-" + std::to_string(getpid()));
    return dir;
}

void Fresh() {
    World::Reset();
    Registry::ResetClassState();
    AudioClips::ForgetAll();
    Random::InitState(0);
}

bool Load(bool ours) {
    NavMesh::SetCacheDir(ours ? Scratch() / "cache" : fs::path());
    if (ours) AudioClips::Prefetch();
    if (!World::LoadSceneNow("suburbScene")) return false;
    const bench::GameClock clock;
    World::Frame(1.0 / 60);
    // The first frame must have run the town, not held it under a card.
    return clock.Ran(1, 1.0 / 60) && NavMesh::IsBuilt() && (!ours || NavMesh::lastBuildFromCache());
}

void Run(benchmark::State& state, bool ours) {
    for (auto _ : state) {
        state.PauseTiming();
        Fresh();
        state.ResumeTiming();
        if (!Load(ours)) {
            state.SkipWithError("the town did not load as expected");
            break;
        }
    }
    Fresh();
}

void BM_LoadTown_Ours(benchmark::State& state) { Run(state, true); }
void BM_LoadTown_Baseline(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_LoadTown_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadTown_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    LayerMask::LoadNames(Data::Dir() / "layers.json");
    std::vector<std::string> errors;
    auto settings = LoadBuildSettings((Data::Dir() / "settings.json").string(), game::Describe().settings, errors);
    if (!settings) {
        std::fprintf(stderr, "load_bench: the build settings do not load\n");
        return 1;
    }
    SetCurrentBuildSettings(*settings);
    World::AddModule(&render::Module());
    Audio::Init(AudioBackend::Recording);
    PlayerPrefs::Open(Scratch() / "save");
    PlayerPrefs::SetInt("Help", 1);
    Log::SetQuiet(true);
    // The cache is made once before timing, as by the first run after an install.
    Fresh();
    if (!Load(false) || (Fresh(), NavMesh::SetCacheDir(Scratch() / "cache"), !World::LoadSceneNow("suburbScene"))) {
        std::fprintf(stderr, "load_bench: the town does not load\n");
        return 1;
    }
    World::Frame(1.0 / 60);
    int rc = bench::RunWithRatios(argc, argv, {{"load_town", {"BM_LoadTown_Ours", "BM_LoadTown_Baseline"}}});
    PlayerPrefs::Close();
    Audio::Shutdown();
    std::error_code ec;
    fs::remove_all(Scratch(), ec);
    return rc;
}
