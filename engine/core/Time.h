// Game time, real time and the time scale, as the frame loop advances them.
#pragma once

#include <cstdint>

namespace engine {

class Time {
public:
    // Seconds of game time this frame: the real delta capped at 1/3 s, times the time scale.
    // Inside a fixed step it reads fixedDeltaTime.
    static float deltaTime();
    static float unscaledDeltaTime();
    // Game time at the start of this frame (of this step, inside a fixed step).
    static float time();
    static double timeAsDouble();
    static float unscaledTime();
    static double unscaledTimeAsDouble();
    static float realtimeSinceStartup();
    static float fixedTime();
    static float fixedDeltaTime();
    static void fixedDeltaTime(float seconds);
    static float timeScale();
    // 0 pauses game time; negative or non-finite values are refused with a warning.
    static void timeScale(float scale);
    static int frameCount();  // 1 in the first frame
    static bool inFixedTimeStep();
    static constexpr float maximumDeltaTime = 1.0f / 3.0f;
};

// Measures real time, as the frame loop sees it (simulated in headless runs).
class Stopwatch {
public:
    void Start();
    void Stop();
    void Reset();
    void Restart();
    bool IsRunning() const { return running_; }
    double ElapsedSeconds() const;
    int64_t ElapsedMilliseconds() const { return int64_t(ElapsedSeconds() * 1000.0); }
    static Stopwatch StartNew();

private:
    bool running_ = false;
    double startedAt_ = 0;
    double accumulated_ = 0;
};

}  // namespace engine
