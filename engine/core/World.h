// The world: every object of the running game, the frame loop that drives their lifecycle, and
// scene loading. One per process.
//
// One frame, in this order:
//   1. poll input; work out the frame delta (real delta capped at 1/3 s, times the time scale)
//   2. Start for behaviours that have not started
//   3. fixed steps while due: FixedUpdate, one physics step with its messages, fixed-step waits
//   4. Update
//   5. timed routines due this frame, then delayed calls due this frame
//   6. LateUpdate
//   7. render every camera, then the overlay pass (OnGUI)
//   8. end of frame: destroys take effect, then a requested scene load happens
//
// Where each rule lives: WorldPhases.cpp (who runs in a phase, in what order), WorldLifecycle.cpp
// (Awake, OnEnable, OnDisable, OnDestroy), GameObject.cpp (object and component members),
// WorldObjects.cpp (create, Instantiate, Destroy), WorldFind.cpp, WorldScenes.cpp, WorldFrame.cpp
// (the steps above), WorldMessages.cpp (physics messages), WorldDump.cpp (state dump and hash).
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The one order in which the engine's modules take their turn at each step of the frame: an
// earlier one polls first, steps first and paints first. The overlay comes first: its canvases and
// immediate-mode pass are painted before the house advertisement, which so covers them, and the
// renderer ends the frame by drawing the whole overlay over the 3D view. Modules of one rank keep
// the order in which they were added.
enum class ModuleOrder : int {
    Overlay,     // canvases, then the immediate-mode pass, painted into the overlay
    Input,       // input devices and scripts
    Services,    // web transfers, address openers, the ads provider
    HouseAd,     // the shown advertisement and banners
    Render,      // cameras, then the overlay's draw and the frame's end
    Audio,       // sources and one-shots
    Physics,     // the fixed step and its messages
    Navigation,  // the navigation mesh
    Animation,   // procedural rigs
    Other,       // anything else (tests, tools)
};

// What a camera is about to look at: six planes facing inwards (a point p is inside when
// dot(xyz, p) + w >= 0 for all of them) and the layers it sees.
struct ViewVolume {
    Vec4 planes[6];
    int layerMask = ~0;
};

// An engine service that takes part in the frame (physics, rendering, input, audio...).
class EngineModule {
public:
    explicit EngineModule(ModuleOrder order = ModuleOrder::Other) : order_(order) {}
    virtual ~EngineModule() = default;
    ModuleOrder order() const { return order_; }
    virtual void PollInput() {}                     // step 1
    virtual void FixedStep(float dt) { (void)dt; }  // step 3: one step and its messages
    virtual void Render() {}                        // step 7, before the overlay pass
    virtual void EndFrame() {}                      // after step 8
    virtual void SceneLoaded() {}                   // after a scene's objects are created
    virtual void Reset() {}                         // the world is being torn down
    // True while the module covers the game (a full-screen advertisement): frames still poll
    // input, render and end, but game time, behaviours, routines and physics stand still.
    virtual bool HoldsGame() const { return false; }
    // Work held back while nobody looked: a camera is about to cull (step 7), so what it may see
    // must be finished now; and Settle finishes all of it before the scene is read whole.
    virtual void BeforeView(const ViewVolume& view) { (void)view; }
    virtual void Settle() {}
    // The world bound of what the component draws; false when the module does not draw it.
    virtual bool DrawnBounds(const Component& c, Vec3& center, float& radius) const {
        (void)c, (void)center, (void)radius;
        return false;
    }

private:
    ModuleOrder order_;
};

class World {
public:
    // Objects.
    static GameObject* CreateObject(std::string name, Transform* parent = nullptr);
    static GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
    static GameObject* Instantiate(const GameObject& original, Vec3 position, Quat rotation,
                                   Transform* parent = nullptr);
    // A template by name, copied into the scene; null (with one error line) if it does not load.
    static GameObject* Instantiate(std::string_view templateName, Vec3 position, Quat rotation);
    // Takes effect at the end of the frame (or once `delay` seconds of game time have passed).
    static void Destroy(Object* target, float delay = 0);
    static void DontDestroyOnLoad(GameObject* root);
    static GameObject* Find(std::string_view nameOrPath);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
    template <class T>
    static std::vector<T*> FindObjectsOfType();
    template <class T>
    static T* FindObjectOfType();
    // Every object in the scene, in hierarchy order (active or not).
    static std::vector<GameObject*> SceneObjects();
    static size_t ObjectCount();
    // "Root/Child/Leaf"
    static std::string PathOf(const GameObject& go);

    // Scenes.
    // Loads a scene by name (data/scenes/NAME.json) or by file path at the end of this frame.
    static void LoadScene(std::string_view nameOrPath);
    // Loads at once; false (and every problem logged) if the file is refused.
    static bool LoadSceneNow(std::string_view nameOrPath);
    static const std::string& activeSceneName();
    static const Json& sceneSettings();

    // The frame loop.
    static void Frame(double realDelta);
    // Takes the module in at its place in ModuleOrder; adding it twice does nothing.
    static void AddModule(EngineModule* module);
    // Stopwatches read the steady clock (windowed runs) or the frames' real deltas (headless).
    static void UseRealClock(bool real);
    // The modules' hooks above: the renderer calls BeforeView for each camera and shadow volume
    // before culling it; the state dump and hash settle first.
    static void BeforeView(const ViewVolume& view);
    static void Settle();
    static bool DrawnBounds(const Component& c, Vec3& center, float& radius);
    static void RemoveModule(EngineModule* module);
    // Tears down every object, routine, delayed call and template and resets time; for tests and
    // for the end of the run.
    static void Reset();
    // Sends a physics message to every behaviour of the object (enabled or not, as long as the
    // object is active).
    static void SendTrigger(GameObject& to, Collider& other, MessagePhase phase);
    static void SendCollision(GameObject& to, const Collision& c, MessagePhase phase);

    // State of the whole scene as JSON (objects, placements, registered fields, class-level state),
    // and a hash over it that two runs can compare.
    static Json DumpState();
    static uint64_t StateHash();

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    friend class Behaviour;
    friend class SceneLoader;
    static std::vector<Component*> CollectComponents(bool (*match)(Component*));
};

template <class T>
std::vector<T*> World::FindObjectsOfType() {
    std::vector<T*> out;
    for (GameObject* go : SceneObjects()) {
        if (!go->activeInHierarchy()) continue;
        for (auto& c : go->components())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
}

template <class T>
T* World::FindObjectOfType() {
    for (GameObject* go : SceneObjects()) {
        if (!go->activeInHierarchy()) continue;
        for (auto& c : go->components())
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
T* GameObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    static_assert(!std::is_same_v<T, Transform>, "every object has its Transform already");
    return static_cast<T*>(AddComponent(Registry::Of<T>()));
}

}  // namespace engine
