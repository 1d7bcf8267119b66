// How many threads the engine's worker pools may use, the calling thread included.
#pragma once

#include <algorithm>
#include <thread>

namespace engine {

// Whether the program may start threads at all; the web build is single-threaded.
#ifdef __EMSCRIPTEN__
inline constexpr bool kThreadsAvailable = false;
#else
inline constexpr bool kThreadsAvailable = true;
#endif

// The machine's hardware threads; 1 where the platform gives the program one thread (the web
// build is single-threaded), so that pools do their work inline on the calling thread.
inline int HardwareThreads() { return kThreadsAvailable ? std::max(1, int(std::thread::hardware_concurrency())) : 1; }

}  // namespace engine
