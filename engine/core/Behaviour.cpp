// Timed routines and delayed calls of behaviours, and the scheduler that resumes them.
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/WorldState.h"

#include <algorithm>

namespace engine {
using namespace detail;

namespace {
// Waits are compared with a little slack so that sums of frame deltas land on whole seconds.
constexpr double kSlack = 1e-6;
}  // namespace

// --- coroutine plumbing -----------------------------------------------------------------------

coro::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    coro::coroutine_handle<promise_type> h) noexcept {
    // Runs when a routine's body has ended. An inner routine hands control straight to the one
    // that awaited it, which becomes the leaf again; the outermost marks the run finished and lets
    // control drop back into RoutineScheduler::Resume.
    auto& p = h.promise();
    if (p.parent) {
        if (p.run) p.run->leaf = p.parent;
        return p.parent;
    }
    if (p.run) p.run->finished = true;
    return coro::noop_coroutine();
}

// An awaited routine joins its parent's run and becomes the leaf, the coroutine the scheduler
// resumes next. Returning its handle starts it at once, without waiting for a tick.
coro::coroutine_handle<> Routine::ChildAwaiter::await_suspend(Handle parent) noexcept {
    child.promise().run = parent.promise().run;
    child.promise().parent = parent;
    if (parent.promise().run) parent.promise().run->leaf = child;
    return child;
}

// Notes what the ticks will compare: a wait of 0.5 seconds begun at time 2.0 gets until 2.5, while
// waits that are not timed go by the counter alone.
void detail::SuspendForWait(Routine::Handle h, WaitKind kind, double seconds) {
    RoutineRun* run = h.promise().run;
    if (!run) return;
    auto& t = W().time;
    run->leaf = h;
    run->wait.kind = kind;
    run->wait.until = kind == WaitKind::Seconds       ? t.time + seconds
                      : kind == WaitKind::RealSeconds ? t.realtime + seconds
                                                      : 0.0;
    run->wait.sinceFrame = kind == WaitKind::FixedStep ? t.fixedStepCount : t.frameCount;
}

// --- scheduler ----------------------------------------------------------------------------------

Coroutine RoutineScheduler::Start(Behaviour* owner, Routine routine, std::string name) {
    if (!routine.valid()) return {};
    auto run = std::make_unique<RoutineRun>();
    RoutineRun* r = run.get();
    r->id = ++nextId;
    r->owner = owner;
    r->name = std::move(name);
    r->root = routine.release();
    // Must be set before the first resume, as SuspendForWait records nothing for a coroutine
    // without a run.
    r->root.promise().run = r;
    r->leaf = r->root;
    runs.push_back(std::move(run));
    owner->routines_.push_back(r);
    Coroutine handle{r->id};
    // Runs at once, up to its first wait.
    Resume(r);
    return handle;
}

void RoutineScheduler::Resume(RoutineRun* r) {
    r->wait.kind = WaitKind::None;
    // While this is set, Stop only marks the run, since a coroutine must not be destroyed while
    // its code executes; the check after the resume finishes the job.
    r->running = true;
    r->leaf.resume();
    r->running = false;
    if (r->finished || r->root.done()) {
        r->finished = true;
        Stop(r);
    }
}

// Destroys the coroutine and takes the run off its owner's list, but leaves the RoutineRun itself
// in runs for Compact, as a tick may be walking there.
void RoutineScheduler::Stop(RoutineRun* r) {
    r->finished = true;
    // A routine that stops itself is destroyed once it has suspended.
    if (r->running) return;
    if (r->root) {
        r->root.destroy();
        r->root = {};
    }
    if (r->owner) {
        std::erase(r->owner->routines_, r);
        r->owner = nullptr;
    }
}

void RoutineScheduler::StopAll(Behaviour* owner) {
    // A copy, because Stop erases from routines_ during the loop.
    auto list = owner->routines_;
    for (RoutineRun* r : list) Stop(r);
}

void RoutineScheduler::TickFrame() {
    auto& t = W().time;
    ++ticking;
    // Routines started during the tick land past n and are left for a later one; they have already
    // run to their first wait. The vector may move as it grows, but r stays good because each run
    // is allocated on its own.
    const size_t n = runs.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineRun* r = runs[i].get();
        if (r->finished || r->running) continue;
        const RoutineWait& w = r->wait;
        // Even a wait of zero seconds lasts until the frame count has moved on.
        if (w.sinceFrame >= t.frameCount) continue;
        bool due = (w.kind == WaitKind::NextFrame) || (w.kind == WaitKind::Seconds && t.time + kSlack >= w.until) ||
                   (w.kind == WaitKind::RealSeconds && t.realtime + kSlack >= w.until);
        if (due) Resume(r);
    }
    --ticking;
}

void RoutineScheduler::TickFixed() {
    auto& t = W().time;
    ++ticking;
    const size_t n = runs.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineRun* r = runs[i].get();
        if (r->finished || r->running) continue;
        // A wait begun at step 10 is first due when the count reads 11.
        if (r->wait.kind == WaitKind::FixedStep && r->wait.sinceFrame < t.fixedStepCount) Resume(r);
    }
    --ticking;
}

void RoutineScheduler::Compact() {
    // The ticks index runs up to a size taken beforehand, so nothing may be erased under them.
    if (ticking) return;
    for (auto& r : runs)
        if (r->finished && !r->running && r->root) Stop(r.get());
    std::erase_if(runs, [](const std::unique_ptr<RoutineRun>& r) { return r->finished && !r->running && !r->root; });
}

void RoutineScheduler::Clear() {
    for (auto& r : runs) {
        if (r->root) r->root.destroy();
        r->root = {};
        // The owner's list holds bare pointers to the runs, so it is emptied before they are
        // freed.
        if (r->owner) r->owner->routines_.clear();
    }
    runs.clear();
}

// --- Behaviour ----------------------------------------------------------------------------------

Coroutine Behaviour::StartCoroutine(Routine routine) {
    if (!gameObject().activeInHierarchy()) {
        Log::Warning("routine not started: '{}' is inactive", gameObject().name());
        return {};
    }
    return W().routines.Start(this, std::move(routine), {});
}

Coroutine Behaviour::StartCoroutine(std::string_view name) {
    auto* make = type().FindRoutine(name);
    if (!make) {
        Log::Warning("{} has no routine '{}'", type().name, name);
        return {};
    }
    if (!gameObject().activeInHierarchy()) {
        Log::Warning("routine '{}' not started: '{}' is inactive", name, gameObject().name());
        return {};
    }
    return W().routines.Start(this, (*make)(*this), std::string(name));
}

void Behaviour::StopCoroutine(Coroutine routine) {
    if (!routine) return;
    // Only this behaviour's own runs are searched, so another's handle stops nothing.
    auto list = routines_;
    for (RoutineRun* r : list)
        if (r->id == routine.id) W().routines.Stop(r);
}

void Behaviour::StopCoroutine(std::string_view name) {
    auto list = routines_;
    for (RoutineRun* r : list)
        if (r->name == name) W().routines.Stop(r);
}

void Behaviour::StopAllCoroutines() { W().routines.StopAll(this); }

void Behaviour::Invoke(std::string_view method, float delay) { InvokeRepeating(method, delay, 0); }

void Behaviour::Invoke(std::string_view name, std::function<void()> fn, float delay) {
    InvokeRepeating(name, std::move(fn), delay, 0);
}

void Behaviour::InvokeRepeating(std::string_view method, float delay, float rate) {
    auto* fn = type().FindMethod(method);
    if (!fn) {
        Log::Warning("{} has no method '{}' to invoke", type().name, method);
        return;
    }
    // The stored call holds a Ref and looks the behaviour up when it fires, so nothing is called
    // once the object is gone.
    Ref<Behaviour> self(this);
    auto call = *fn;
    InvokeRepeating(
        method,
        [self, call] {
            if (Behaviour* b = self.get()) call(*b);
        },
        delay, rate);
}

void Behaviour::InvokeRepeating(std::string_view name, std::function<void()> fn, float delay, float rate) {
    // Only NaN differs from itself; it is handled like a negative rate.
    if (rate < 0 || !(rate == rate)) {
        Log::Warning("'{}' on '{}': a repeat rate must not be negative; it runs once", name, gameObject().name());
        rate = 0;
    }
    auto& w = W();
    // A negative or NaN delay becomes 0: at time 10, a delay of 2 gives 12 and a delay of -1 gives
    // 10.
    w.invokes.push_back({this, std::string(name), std::move(fn), w.time.time + std::max(0.0f, delay), rate});
    ++invokes_;
}

void Behaviour::CancelInvoke(std::string_view name) {
    for (auto& inv : W().invokes)
        if (!inv.dead && inv.owner == this && inv.name == name) {
            // Marked first, because the list may be in the middle of a walk; the erase below is
            // skipped while invoking is set. The counter must follow each mark, as IsInvoking()
            // without a name reads nothing else.
            inv.dead = true;
            --invokes_;
        }
    if (!W().invoking) std::erase_if(W().invokes, [](const Invocation& i) { return i.dead; });
}

void Behaviour::CancelInvoke() {
    for (auto& inv : W().invokes)
        if (!inv.dead && inv.owner == this) inv.dead = true;
    invokes_ = 0;
    if (!W().invoking) std::erase_if(W().invokes, [](const Invocation& i) { return i.dead; });
}

bool Behaviour::IsInvoking(std::string_view name) const {
    for (auto& inv : W().invokes)
        if (!inv.dead && inv.owner == this && inv.name == name) return true;
    return false;
}

bool Behaviour::IsInvoking() const { return invokes_ > 0; }

}  // namespace engine
