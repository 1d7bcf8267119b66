// The frame: the steps World.h lists, in that order, and the world's teardown.
#include "engine/core/World.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"
#include "engine/core/WorldState.h"

#include <algorithm>
#include <functional>

namespace engine {

using namespace detail;
using detail::Core;

// --- the frame ----------------------------------------------------------------------------------

void Core::RunStarts() {
    auto& w = W();
    // Behaviours created by a Start start in the same pass.
    while (!w.startQueue.empty()) {
        auto queue = std::move(w.startQueue);
        w.startQueue.clear();
        for (Behaviour* b : queue) b->startQueued_ = false;
        for (size_t i = 0; i < queue.size(); ++i) {
            Behaviour* b = queue[i];
            if (!*b->handle() || b->started_) continue;
            if (!b->isActiveAndEnabled()) continue;  // queued again when it is next enabled
            b->started_ = true;
            b->Start();
            if (*b->handle() && b->isActiveAndEnabled()) Core::Enlist(b);
        }
    }
}

void Core::RunFixedSteps() {
    auto& w = W();
    auto& t = w.time;
    if (t.scale <= 0) return;
    // A tolerance keeps steps from slipping a frame through rounding of the accumulated time.
    while (t.fixedTime + t.fixedDelta <= t.frameTime + 1e-7) {
        t.fixedTime += t.fixedDelta;
        t.inFixed = true;
        t.time = t.fixedTime;
        t.delta = t.fixedDelta;
        ++t.fixedStepCount;
        w.fixedUpdate.Walk([](Behaviour* b) { b->FixedUpdate(); });
        for (EngineModule* m : std::vector<EngineModule*>(w.modules)) m->FixedStep(float(t.fixedDelta));
        w.routines.TickFixed();
        t.inFixed = false;
    }
    t.time = t.frameTime;
    t.delta = t.frameDelta;
}

void Core::RunInvokes() {
    auto& w = W();
    ++w.invoking;
    const size_t n = w.invokes.size();
    for (size_t i = 0; i < n; ++i) {
        if (w.invokes[i].dead || w.time.time + 1e-7 < w.invokes[i].due) continue;
        Invocation& inv = w.invokes[i];
        std::function<void()> fn = inv.fn;
        if (inv.rate > 0) {
            inv.due += inv.rate;
        } else {
            inv.dead = true;
            --inv.owner->invokes_;
        }
        fn();
    }
    if (--w.invoking == 0) std::erase_if(w.invokes, [](const Invocation& i) { return i.dead; });
}

void Core::EndOfFrame() {
    auto& w = W();
    for (auto& td : w.timedDestroys)
        if (td.target && w.time.time + 1e-7 >= td.due) World::Destroy(td.target.get());
    std::erase_if(w.timedDestroys, [&](const TimedDestroy& td) { return !td.target || w.time.time + 1e-7 >= td.due; });
    // OnDestroy may destroy more; go on until nothing is left.
    while (!w.destroyQueue.empty()) {
        auto queue = std::move(w.destroyQueue);
        w.destroyQueue.clear();
        for (auto& r : queue) {
            Object* o = r.get();
            if (!o) continue;
            if (auto* go = dynamic_cast<GameObject*>(o))
                Core::DestroyObjectNow(go);
            else if (auto* c = dynamic_cast<Component*>(o))
                Core::DestroyComponentNow(c);
        }
    }
    w.routines.Compact();
    if (w.sceneRequested) {
        w.sceneRequested = false;
        std::string name = std::move(w.pendingScene);
        World::LoadSceneNow(name);
    }
}

void World::Frame(double realDelta) {
    auto& w = W();
    auto& t = w.time;
    // 1. input and time
    for (EngineModule* m : std::vector<EngineModule*>(w.modules)) m->PollInput();
    if (!(realDelta >= 0)) realDelta = 0;
    ++t.frameCount;
    const bool held = std::any_of(w.modules.begin(), w.modules.end(), [](EngineModule* m) { return m->HoldsGame(); });
    if (held) {
        // The game stands still under the cover: only the wall clock goes on, and what covers
        // it is drawn over the last picture of the game.
        t.realtime += realDelta;
        t.unscaledDelta = 0;
        t.frameDelta = 0;
        t.delta = 0;
        for (EngineModule* m : std::vector<EngineModule*>(w.modules)) m->Render();
        w.onGUI.Walk([](Behaviour* b) { b->OnGUI(); });
        Core::EndOfFrame();
        for (EngineModule* m : std::vector<EngineModule*>(w.modules)) m->EndFrame();
        return;
    }
    t.unscaledDelta = realDelta;
    t.unscaledTime += realDelta;
    t.realtime += realDelta;
    t.frameDelta = std::min(realDelta, double(Time::maximumDeltaTime)) * t.scale;
    t.frameTime += t.frameDelta;
    t.time = t.frameTime;
    t.delta = t.frameDelta;
    // 2. Start
    Core::RunStarts();
    // 3. fixed steps
    Core::RunFixedSteps();
    // 4. Update
    w.update.Walk([](Behaviour* b) { b->Update(); });
    // 5. routines, then delayed calls
    w.routines.TickFrame();
    Core::RunInvokes();
    // 6. LateUpdate
    w.lateUpdate.Walk([](Behaviour* b) { b->LateUpdate(); });
    // 7. cameras, then the overlay pass
    for (EngineModule* m : std::vector<EngineModule*>(w.modules)) m->Render();
    w.onGUI.Walk([](Behaviour* b) { b->OnGUI(); });
    // 8. end of frame
    Core::EndOfFrame();
    for (EngineModule* m : std::vector<EngineModule*>(w.modules)) m->EndFrame();
}

void World::AddModule(EngineModule* module) {
    auto& m = W().modules;
    if (std::find(m.begin(), m.end(), module) != m.end()) return;
    auto at = std::upper_bound(m.begin(), m.end(), module,
                               [](const EngineModule* a, const EngineModule* b) { return a->order() < b->order(); });
    m.insert(at, module);
}

void World::RemoveModule(EngineModule* module) { std::erase(W().modules, module); }

void World::UseRealClock(bool real) { W().time.realClock = real; }

void World::BeforeView(const ViewVolume& view) {
    for (EngineModule* m : W().modules) m->BeforeView(view);
}

void World::Settle() {
    for (EngineModule* m : W().modules) m->Settle();
}

bool World::DrawnBounds(const Component& c, Vec3& center, float& radius) {
    for (EngineModule* m : W().modules)
        if (m->DrawnBounds(c, center, radius)) return true;
    return false;
}

void World::Reset() {
    auto& w = W();
    for (EngineModule* m : std::vector<EngineModule*>(w.modules)) m->Reset();
    // Scene objects get their OnDisable and OnDestroy; templates just go.
    auto roots = w.roots;
    for (Transform* r : roots) Core::DestroyObjectNow(&r->gameObject());
    // Templates and anything else left outside the scene have no lifecycle to run.
    Resources::UnloadAll();
    for (auto& o : w.objects) {
        for (auto& c : o->components_) *c->handle() = nullptr;
        *o->transform_.handle() = nullptr;
        *o->handle() = nullptr;
    }
    w.objects.clear();
    w.routines.Clear();
    w.invokes.clear();
    w.destroyQueue.clear();
    w.timedDestroys.clear();
    w.startQueue.clear();
    w.fixedUpdate.Clear();
    w.update.Clear();
    w.lateUpdate.Clear();
    w.onGUI.Clear();
    w.sceneRequested = false;
    w.pendingScene.clear();
    w.sceneName.clear();
    w.sceneSettings = Json::object();
    bool realClock = w.time.realClock;
    w.time = TimeState{};
    w.time.realClock = realClock;
    w.nextSeq = 0;
}

}  // namespace engine
