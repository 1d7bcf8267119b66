/*
 * Reads the clocks kept in the world state, changes the fixed step and time scale within limits,
 * and measures spans of real time. No function here moves a clock forward. Stopwatch takes its
 * time from RealNow, so it follows whichever source the world state selects.
 */
#include "engine/core/Time.h"

#include "engine/core/Log.h"
#include "engine/core/WorldState.h"

#include <chrono>
#include <cmath>

namespace engine {
using detail::W;

float Time::deltaTime() { return float(W().time.delta); }
float Time::unscaledDeltaTime() { return float(W().time.unscaledDelta); }
// A float loses fine steps as the run gets longer; timeAsDouble keeps them.
float Time::time() { return float(W().time.time); }
double Time::timeAsDouble() { return W().time.time; }
float Time::unscaledTime() { return float(W().time.unscaledTime); }
double Time::unscaledTimeAsDouble() { return W().time.unscaledTime; }
float Time::realtimeSinceStartup() { return float(W().time.realtime); }
float Time::fixedTime() { return float(W().time.fixedTime); }
float Time::fixedDeltaTime() { return float(W().time.fixedDelta); }
void Time::fixedDeltaTime(float s) {
    // A refused step leaves the old one in force. NaN is caught too, since it fails the
    // comparison.
    if (!(s > 0.0001f) || !std::isfinite(s)) {
        Log::Warning("fixed time step {} refused; it stays {}", s, W().time.fixedDelta);
        return;
    }
    W().time.fixedDelta = s;
}
float Time::timeScale() { return W().time.scale; }
void Time::timeScale(float scale) {
    if (!(scale >= 0) || !std::isfinite(scale)) {
        Log::Warning("time scale {} refused; it stays {}", scale, W().time.scale);
        return;
    }
    W().time.scale = scale;
}
int Time::frameCount() { return W().time.frameCount; }
bool Time::inFixedTimeStep() { return W().time.inFixed; }

namespace {
double RealNow() {
    if (W().time.realClock) {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    // Without the real clock, time stands still until the stored value changes.
    return W().time.realtime;
}
}  // namespace

void Stopwatch::Start() {
    // A second Start must not move startedAt_, or the time already running would be lost.
    if (running_) return;
    running_ = true;
    startedAt_ = RealNow();
}
void Stopwatch::Stop() {
    if (!running_) return;
    // Spans add up: 2 s, a stop, then 3 s gives 5 s.
    accumulated_ += RealNow() - startedAt_;
    running_ = false;
}
void Stopwatch::Reset() {
    running_ = false;
    accumulated_ = 0;
}
void Stopwatch::Restart() {
    Reset();
    Start();
}
double Stopwatch::ElapsedSeconds() const { return accumulated_ + (running_ ? RealNow() - startedAt_ : 0.0); }
Stopwatch Stopwatch::StartNew() {
    Stopwatch s;
    s.Start();
    return s;
}

}  // namespace engine
