// Frames timed by a benchmark count only when the game ran in them: game time went on with the
// frames and the time scale was not 0 (no pause, no tutorial or other card holding the level).
// A benchmark that times a stood-still game measures the wrong thing, so it fails instead.
#pragma once

#include "engine/core/Engine.h"

#include <benchmark/benchmark.h>

namespace bench {

class GameClock {
public:
    GameClock() : start_(engine::Time::timeAsDouble()) {}

    // The time scale is 0: paused, or a card holds the level.
    static bool Paused() { return engine::Time::timeScale() == 0; }

    // Game seconds since the clock was made.
    double Played() const { return engine::Time::timeAsDouble() - start_; }

    // Whether `frames` frames of `dt` game seconds each (at time scale 1) have passed, to within 1 %,
    // and the game is not paused now.
    bool Ran(double frames, double dt) const { return !Paused() && Played() >= 0.99 * frames * dt; }

    // Ran(), or the benchmark is failed; the game seconds go in a counter.
    bool Check(benchmark::State& state, double frames, double dt) const {
        state.counters["game_s"] = Played();
        if (Ran(frames, dt)) return true;
        state.SkipWithError("game time stood still while the frames were timed (paused, or a card up)");
        return false;
    }

    // The common case: one frame of `dt` per iteration of the timed loop.
    bool Check(benchmark::State& state, double dt) const { return Check(state, double(state.iterations()), dt); }

private:
    double start_;
};

}  // namespace bench
