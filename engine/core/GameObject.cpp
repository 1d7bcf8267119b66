// GameObject and Component members that reach into the world.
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

// --- GameObject ---------------------------------------------------------------------------------

GameObject::GameObject() = default;
GameObject::~GameObject() = default;

// The constructor is private, so outside code gets its objects here and the world takes part in
// every such creation.
GameObject* GameObject::Create(std::string name) { return World::CreateObject(std::move(name)); }

namespace {
// Counts layer changes of all objects together, so one comparison tells a cache whether a layer
// has changed through the setter.
uint64_t gLayerWrites = 0;
}  // namespace

uint64_t GameObject::layerWrites() { return gLayerWrites; }

void GameObject::layer(int l) {
    if (l < 0 || l > 31) {
        Log::Warning("layer {} of '{}' is outside 0 to 31; it stays {}", l, name_, layer_);
        return;
    }
    // Writing the same layer again must not move the counter, or caches would be rebuilt for
    // nothing.
    if (l == layer_) return;
    layer_ = l;
    ++gLayerWrites;
    if (transform_.watched_) transform_.Notify();  // what its watchers keep may depend on the layer
}

bool GameObject::activeInHierarchy() const {
    // A template reads as inactive whatever its flags say, so SetActive on one stores the flag and
    // activates nothing.
    if (template_) return false;
    for (const Transform* t = &transform_; t; t = t->parent_)
        if (!t->gameObject().activeSelf_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    // The hierarchy state is taken before and after the flag changes. Under an inactive parent
    // both are false, so the flag is stored and neither Activate nor Deactivate runs.
    bool was = activeInHierarchy();
    activeSelf_ = active;
    bool now = activeInHierarchy();
    if (was == now) return;
    if (now)
        Core::Activate(this);
    else
        Core::Deactivate(this);
}

GameObject* GameObject::parent() const { return transform_.parent_ ? &transform_.parent_->gameObject() : nullptr; }

Component* GameObject::AddComponent(const TypeInfo& type) {
    if (!type.create) {
        Log::Error("'{}' cannot be added to '{}': the type is abstract", type.name, name_);
        return nullptr;
    }
    auto owned = type.create();
    Component* c = owned.get();
    c->gameObject_ = this;
    c->type_ = &type;
    // Later additions get higher numbers, across all objects and not just this one.
    c->seq_ = ++W().nextSeq;
    if (type.isBehaviour) {
        auto* b = static_cast<Behaviour*>(c);
        b->phases_ = type.phases;
        b->order_ = type.order;
    }
    components_.push_back(std::move(owned));
    // On an inactive object the component is only stored here: awoken_ is not set and Awake is not
    // called.
    if (activeInHierarchy()) {
        c->awoken_ = true;
        c->Awake();
        // Awake can run code that destroys the component, which clears its cell; Refresh is then
        // skipped.
        if (*c->handle()) Core::Refresh(c);
    }
    return c;
}

// Matches the exact type name, so a base class name does not find a derived component, unlike the
// templated lookup. The first one added wins.
Component* GameObject::GetComponent(std::string_view typeName) const {
    for (auto& c : components_)
        if (c->type_->name == typeName) return c.get();
    return nullptr;
}

GameObject* GameObject::Find(std::string_view name) { return World::Find(name); }
std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    return World::FindGameObjectsWithTag(tag);
}
GameObject* GameObject::FindWithTag(std::string_view tag) {
    auto all = World::FindGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

// --- Component --------------------------------------------------------------------------------

Transform& Component::transform() const { return gameObject_->transform(); }
const std::string& Component::name() const { return gameObject_->name(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(std::string_view t) const { return gameObject_->CompareTag(t); }

void Component::enabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    // The new value is stored first, so that Refresh works from it.
    Core::Refresh(this);
}

}  // namespace engine
