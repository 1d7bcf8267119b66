// Private state of the world, shared by the files that implement it. Not for game code.
#pragma once

#include "engine/core/World.h"

#include <memory>
#include <string>
#include <vector>

namespace engine::detail {

// The behaviours of one phase, in execution order (type order, then creation order). While the
// list is walked, removals leave holes and additions wait, so no walk sees the list move.
struct PhaseList {
    Phase phase = Phase::Start;
    std::vector<Behaviour*> items;
    std::vector<Behaviour*> adds;
    int walking = 0;
    size_t holes = 0;

    void Insert(Behaviour* b);
    void Remove(Behaviour* b);
    template <class F>
    void Walk(F&& f) {
        ++walking;
        const size_t n = items.size();
        for (size_t i = 0; i < n; ++i)
            if (Behaviour* b = items[i]) f(b);
        if (--walking == 0) Settle();
    }
    void Settle();
    void Clear();

private:
    void InsertSorted(Behaviour* b);
    void Renumber(size_t from);
};

struct Invocation {
    Behaviour* owner;
    std::string name;
    std::function<void()> fn;
    double due;
    double rate;  // <= 0: once
    bool dead = false;
};

struct TimedDestroy {
    Ref<Object> target;
    double due;
};

struct TimeState {
    double delta = 0, unscaledDelta = 0;
    double time = 0, unscaledTime = 0, realtime = 0;
    double fixedTime = 0;
    double fixedDelta = 0.02;
    double frameTime = 0;  // game time of the frame, read back after a fixed step
    double frameDelta = 0;
    float scale = 1;
    int frameCount = 0;
    int64_t fixedStepCount = 0;
    bool inFixed = false;
    bool realClock = false;  // windowed runs read the steady clock for the stopwatch
};

struct RoutineScheduler {
    std::vector<std::unique_ptr<RoutineRun>> runs;
    uint64_t nextId = 0;
    int ticking = 0;

    Coroutine Start(Behaviour* owner, Routine routine, std::string name);
    void Stop(RoutineRun* run);
    void StopAll(Behaviour* owner);
    void Resume(RoutineRun* run);
    void TickFrame();
    void TickFixed();
    void Compact();
    void Clear();
};

struct WorldState {
    std::vector<std::unique_ptr<GameObject>> objects;  // every object, templates included
    std::vector<Transform*> roots;                     // roots of the scene, in order
    uint64_t nextSeq = 0;
    PhaseList fixedUpdate{Phase::FixedUpdate}, update{Phase::Update}, lateUpdate{Phase::LateUpdate},
        onGUI{Phase::OnGUI};
    std::vector<Behaviour*> startQueue;
    RoutineScheduler routines;
    std::vector<Invocation> invokes;
    int invoking = 0;
    std::vector<Ref<Object>> destroyQueue;
    std::vector<TimedDestroy> timedDestroys;
    std::string pendingScene;
    bool sceneRequested = false;
    std::string sceneName;
    Json sceneSettings = Json::object();
    std::vector<EngineModule*> modules;
    TimeState time;
};

WorldState& W();

// The lifecycle operations; the one friend of the scene classes.
struct Core {
    static void Activate(GameObject* go);
    static void Deactivate(GameObject* go);
    static void Refresh(Component* c);
    static void Enlist(Behaviour* b);
    static void Delist(Behaviour* b);
    static bool Before(const Behaviour* a, const Behaviour* b);
    static void DestroyObjectNow(GameObject* go);
    static void DestroyComponentNow(Component* c);
    static void CleanupComponent(Component* c);
    static void CollectSubtree(GameObject* go, std::vector<GameObject*>& out);
    static void Unlink(GameObject* go);
    static void FreeObject(GameObject* go);
    static void AttachToScene(GameObject* root, Transform* parent);
    // Copies an object's hierarchy outside the scene, filling the table from originals to copies.
    static GameObject* CloneOutside(const GameObject& original, RemapTable& table);
    static void RemapHierarchy(GameObject* copy, const RemapTable& table);
    static void MarkOutside(GameObject* go, bool outside);
    static GameObject* NewObject(std::string name);
    // Building objects outside the scene, for the loader.
    static Component* AddOutside(GameObject* go, const TypeInfo& type);
    static void LinkOutside(GameObject* child, GameObject* parent);
    static void RunStarts();
    static void RunFixedSteps();
    static void RunInvokes();
    static void EndOfFrame();
    static void SendTrigger(GameObject& to, Collider& other, MessagePhase phase);
    static void SendCollision(GameObject& to, const Collision& c, MessagePhase phase);
};

}  // namespace engine::detail
