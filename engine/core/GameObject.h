// Scene objects: name, tag, layer, active flag, a Transform and components.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Owns its components through unique_ptr and holds its Transform as a plain member, so both live
// exactly as long as the object. The Transform is not in the component list, which is why lookups
// treat it apart.
class GameObject final : public Object {
public:
    // Creates an active object at the scene's root, as `new GameObject(name)` would.
    static GameObject* Create(std::string name = "GameObject");

    const std::string& name() const { return name_; }
    void name(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void tag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void layer(int l);
    // Changes of any object's layer so far (for caches of layers).
    static uint64_t layerWrites();

    bool activeSelf() const { return activeSelf_; }
    // Active in the hierarchy: it and all of its ancestors are active.
    bool activeInHierarchy() const;
    // Changes only this object's own flag. Descendants keep theirs, so switching a parent off and
    // on again brings back the same set of active children.
    void SetActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    GameObject* parent() const;
    // Objects that are templates (loaded by name) never take part in the frame.
    bool isTemplate() const { return template_; }

    template <class T>
    T* AddComponent();
    // Returns null, with an error logged, when the type is abstract. On an active object Awake has
    // already run by the time this returns.
    Component* AddComponent(const TypeInfo& type);
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // The search starts with this object's own components, so the result may belong to this object
    // and not to a child.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    Component* GetComponent(std::string_view typeName) const;
    // In the order the components were added, which also decides which one GetComponent finds
    // first.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Finds an active object by name, or by a path of names from the root ("Town/Lights/L1").
    static GameObject* Find(std::string_view name);
    // Every active object with the tag, in hierarchy order.
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
    static GameObject* FindWithTag(std::string_view tag);

    ~GameObject() override;

private:
    friend class World;
    friend class SceneLoader;
    friend struct detail::Core;
    friend struct detail::PhaseList;
    friend struct detail::RoutineScheduler;
    friend class Component;
    GameObject();
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    std::string name_ = "GameObject";
    std::string tag_ = "Untagged";
    int layer_ = 0;
    // The object's own flag; ancestors are consulted only in activeInHierarchy().
    bool activeSelf_ = true;
    bool template_ = false;
    bool survivesLoad_ = false;
    bool destroyPending_ = false;
    bool everActive_ = false;
    size_t slot_ = 0;  // index in the world's object list
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

// ---------------------------------------------------------------------------------------------

template <class T>
T* GameObject::GetComponent() const {
    if constexpr (std::is_same_v<T, Transform>) {
        // The Transform is a member and not an entry of components_, so the loop below would miss
        // it. The cast is needed because this const method hands out a mutable pointer.
        return const_cast<Transform*>(&transform_);
    } else {
        // dynamic_cast also accepts classes derived from T, so asking for a base class or an
        // interface works.
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    // An inactive object ends the walk for its whole subtree, since nothing below it can be
    // active. Templates are exempt because activeInHierarchy() is false for them in any case.
    if (!includeInactive && !activeInHierarchy() && !template_) return;
    // Inside a template only the object's own flag counts. The walk goes from the top down, so a
    // switched-off object hides its descendants too.
    if (template_ && !includeInactive && !activeSelf_) return;
    // Own components come before those of children, and each child's subtree is finished before
    // the next child, so results are in hierarchy order.
    for (auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) {
            out.push_back(t);
            if (firstOnly) return;
        }
    }
    for (Transform* child : transform_.children()) {
        child->gameObject().CollectInChildren(out, includeInactive, firstOnly);
        // A non-empty `out` is the sign that a child found something, so with firstOnly the caller
        // has to pass an empty vector.
        if (firstOnly && !out.empty()) return;
    }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    // Starts at this object and takes the nearest match. Inactive objects are not skipped on the
    // way up.
    for (const GameObject* g = this; g; g = g->parent())
        if (T* t = g->GetComponent<T>()) return t;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    // Needs gameObject_, which AddComponent sets only after the component is constructed, so a
    // component's constructor cannot use these lookups.
    return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool i) const {
    return gameObject_->GetComponentInChildren<T>(i);
}
template <class T>
T* Component::GetComponentInParent() const {
    return gameObject_->GetComponentInParent<T>();
}
template <class T>
std::vector<T*> Component::GetComponents() const {
    return gameObject_->GetComponents<T>();
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool i) const {
    return gameObject_->GetComponentsInChildren<T>(i);
}

}  // namespace engine
