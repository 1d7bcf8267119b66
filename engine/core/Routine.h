// Timed routines: C++20 coroutines owned by a behaviour and resumed by the frame loop.
//
//   Routine Blink() { for (;;) { Toggle(); co_await WaitSeconds(0.5f); } }
//   StartCoroutine(Blink());
//
// A routine runs synchronously up to its first wait when started. It may await another routine,
// which then runs to its end before the caller goes on.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
}  // namespace engine::coro
#else
// The web toolchain's libc++ still keeps the coroutine types under std::experimental.
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
}  // namespace engine::coro
#endif

namespace engine {

class Behaviour;
struct RoutineRun;

enum class WaitKind : uint8_t { None, NextFrame, Seconds, RealSeconds, FixedStep };

class Routine {
public:
    struct promise_type {
        RoutineRun* run = nullptr;
        coro::coroutine_handle<> parent;

        Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            coro::coroutine_handle<> await_suspend(coro::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        // The game throws nothing; an escaped exception is a programming error.
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }

    bool valid() const { return bool(h_); }
    Handle release() { return std::exchange(h_, {}); }

    // Awaiting a routine runs it as a child of the awaiting one.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() noexcept { return !child || child.done(); }
        coro::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() noexcept {}
    };
    ChildAwaiter operator co_await() & noexcept { return {h_}; }
    ChildAwaiter operator co_await() && noexcept { return {h_}; }

private:
    Handle h_;
};

// What a running routine is waiting for; the scheduler reads it.
struct RoutineWait {
    WaitKind kind = WaitKind::None;
    double until = 0;        // game or real time at which the wait ends
    int64_t sinceFrame = 0;  // the frame (or fixed step) in which the wait began
};

// One started routine: its root frame, the innermost frame that waits, and its owner.
struct RoutineRun {
    uint64_t id = 0;
    Behaviour* owner = nullptr;
    std::string name;
    Routine::Handle root;
    coro::coroutine_handle<> leaf;
    RoutineWait wait;
    bool running = false;   // inside resume right now
    bool finished = false;  // ran to its end or was stopped
};

// A handle to a started routine, for `StopCoroutine`.
struct Coroutine {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

namespace detail {
void SuspendForWait(Routine::Handle h, WaitKind kind, double seconds);
}

// co_await NextFrame(): go on in the next frame, after every Update.
struct NextFrame {
    bool await_ready() noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept { detail::SuspendForWait(h, WaitKind::NextFrame, 0); }
    void await_resume() noexcept {}
};
// co_await WaitSeconds(t): go on once t seconds of game (scaled) time have passed.
struct WaitSeconds {
    float seconds;
    explicit WaitSeconds(float s) : seconds(s) {}
    bool await_ready() noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept { detail::SuspendForWait(h, WaitKind::Seconds, seconds); }
    void await_resume() noexcept {}
};
// co_await WaitRealSeconds(t): go on once t seconds of real time have passed, paused or not.
struct WaitRealSeconds {
    float seconds;
    explicit WaitRealSeconds(float s) : seconds(s) {}
    bool await_ready() noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept { detail::SuspendForWait(h, WaitKind::RealSeconds, seconds); }
    void await_resume() noexcept {}
};
// co_await WaitFixedStep(): go on after the next fixed physics step.
struct WaitFixedStep {
    bool await_ready() noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept { detail::SuspendForWait(h, WaitKind::FixedStep, 0); }
    void await_resume() noexcept {}
};

}  // namespace engine
