// Components and behaviours: what a scene object is made of, and the callbacks the engine makes.
#pragma once

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Collider;    // engine/physics
struct Collision;  // engine/physics
struct TypeInfo;

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;
    const TypeInfo& type() const { return *type_; }

    // Enabled flag. A component takes part in the frame only while it is enabled and its object
    // is active in the hierarchy.
    bool enabled() const { return enabled_; }
    void enabled(bool value);
    bool isActiveAndEnabled() const { return live_; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    // Lifecycle; the order and rules are those of the frame loop (see World).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class World;
    friend class SceneLoader;
    friend struct detail::Core;
    friend struct detail::PhaseList;
    friend struct detail::RoutineScheduler;
    friend class GameObject;
    GameObject* gameObject_ = nullptr;
    const TypeInfo* type_ = nullptr;
    uint64_t seq_ = 0;  // creation order
    bool enabled_ = true;
    bool awoken_ = false;
    bool live_ = false;  // OnEnable has run and OnDisable has not
    bool destroyPending_ = false;
};

// The callbacks of a behaviour that the frame runs from a list of its own.
enum class Phase : int { Start, FixedUpdate, Update, LateUpdate, OnGUI };
inline constexpr int kPhaseCount = 5;

// Phases a behaviour type takes part in; found from which callbacks the type overrides.
enum PhaseBit : uint32_t {
    kPhaseStart = 1u << int(Phase::Start),
    kPhaseFixedUpdate = 1u << int(Phase::FixedUpdate),
    kPhaseUpdate = 1u << int(Phase::Update),
    kPhaseLateUpdate = 1u << int(Phase::LateUpdate),
    kPhaseOnGUI = 1u << int(Phase::OnGUI),
};

// A behaviour's place in a phase list when it has no index there.
enum PhaseSlot : int {
    kNotListed = -1,      // not in the list
    kWaitingToJoin = -2,  // added while the list was being walked; joins when the walk ends
};

// Which of its three messages a physics pair sends.
enum class MessagePhase : int { Enter, Stay, Exit };

class Behaviour : public Component {
public:
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    // The immediate-mode overlay pass, once per frame after every camera has rendered.
    virtual void OnGUI() {}

    // Physics messages, sent to the behaviours of both parties' objects.
    virtual void OnTriggerEnter(Collider& other) { (void)other; }
    virtual void OnTriggerStay(Collider& other) { (void)other; }
    virtual void OnTriggerExit(Collider& other) { (void)other; }
    virtual void OnCollisionEnter(const Collision& collision) { (void)collision; }
    virtual void OnCollisionStay(const Collision& collision) { (void)collision; }
    virtual void OnCollisionExit(const Collision& collision) { (void)collision; }

    // Timed routines. Starting one on an inactive object does nothing and logs a warning.
    Coroutine StartCoroutine(Routine routine);
    Coroutine StartCoroutine(std::string_view name);  // a routine registered under that name
    void StopCoroutine(Coroutine routine);
    void StopCoroutine(std::string_view name);
    void StopAllCoroutines();

    // Delayed calls in game time; they wait while paused and outlive deactivation.
    void Invoke(std::string_view method, float delay);  // a method registered under that name
    void Invoke(std::string_view name, std::function<void()> fn, float delay);
    void InvokeRepeating(std::string_view method, float delay, float rate);
    void InvokeRepeating(std::string_view name, std::function<void()> fn, float delay, float rate);
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;
    bool IsInvoking() const;

    uint32_t phases() const { return phases_; }

private:
    friend class World;
    friend class SceneLoader;
    friend struct detail::Core;
    friend struct detail::PhaseList;
    friend struct detail::RoutineScheduler;
    friend class GameObject;
    uint32_t phases_ = 0;
    int order_ = 0;  // execution order of the type
    bool started_ = false;
    bool startQueued_ = false;
    // Index in each phase list, or a PhaseSlot state.
    int slots_[kPhaseCount] = {kNotListed, kNotListed, kNotListed, kNotListed, kNotListed};
    std::vector<RoutineRun*> routines_;
    int invokes_ = 0;
};

// Which phases a type overrides, worked out from the types of its member functions.
template <class T>
constexpr uint32_t PhasesOf() {
    if constexpr (!std::is_base_of_v<Behaviour, T>) {
        return 0;
    } else {
        uint32_t m = 0;
        if (!std::is_same_v<decltype(&T::Start), void (Behaviour::*)()>) m |= kPhaseStart;
        if (!std::is_same_v<decltype(&T::FixedUpdate), void (Behaviour::*)()>) m |= kPhaseFixedUpdate;
        if (!std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>) m |= kPhaseUpdate;
        if (!std::is_same_v<decltype(&T::LateUpdate), void (Behaviour::*)()>) m |= kPhaseLateUpdate;
        if (!std::is_same_v<decltype(&T::OnGUI), void (Behaviour::*)()>) m |= kPhaseOnGUI;
        return m;
    }
}

}  // namespace engine
