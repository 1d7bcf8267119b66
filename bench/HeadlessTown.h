// The real town as headless benchmarks time it: suburbScene in the free regime, headless, on a
// fresh save of the benchmark's own with the tutorial seen (its card would pause the level).
#pragma once

#include "engine/app/App.h"
#include "engine/core/Engine.h"
#include "engine/store/PlayerPrefs.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

// Loads the town on a fresh save in the temporary folder `name`; false, with the benchmark
// failed, when the run cannot start.
inline bool StartHeadlessTown(benchmark::State& state, const std::string& name, uint64_t seed) {
    const std::filesystem::path save = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(save);
    engine::RunOptions o;
    o.headless = true;
    o.frames = 0;
    o.scene = "suburbScene";
    o.gameOptions["mission"] = 0;
    o.saveDir = save.string();
    o.seed = seed;
    engine::Log::SetQuiet(true);
    if (!engine::App::Prepare(o, nullptr, false)) {
        state.SkipWithError("the run could not be prepared");
        return false;
    }
    engine::PlayerPrefs::SetInt("Help", 1);
    if (!engine::World::LoadSceneNow(engine::App::SceneToStart(o))) {
        state.SkipWithError("the town did not load");
        return false;
    }
    return true;
}

// Ends the run and removes its save.
inline void EndHeadlessTown(const std::string& name) {
    engine::App::Finish();
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / name);
}

}  // namespace bench
