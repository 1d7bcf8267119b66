// Object operations: create, copy (Instantiate), destroy, keep across loads.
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

// --- World: objects -----------------------------------------------------------------------------

GameObject* World::CreateObject(std::string name, Transform* parent) {
    GameObject* go = Core::NewObject(std::move(name));
    Core::AttachToScene(go, parent);
    return go;
}

// Copies depth first and enters each object, transform and component in the table. Copied
// reference fields still point at the originals here, because their targets may be cloned later in
// the walk. RemapHierarchy therefore has to run after the outermost call returns, when the table
// is full.
GameObject* Core::CloneOutside(const GameObject& original, RemapTable& table) {
    GameObject* copy = Core::NewObject(original.name_);
    copy->tag_ = original.tag_;
    copy->layer_ = original.layer_;
    copy->activeSelf_ = original.activeSelf_;
    copy->transform_.localPosition_ = original.transform_.localPosition_;
    copy->transform_.localRotation_ = original.transform_.localRotation_;
    copy->transform_.localScale_ = original.transform_.localScale_;
    table.map[&original] = copy;
    table.map[&original.transform_] = &copy->transform_;
    for (auto& src : original.components_) {
        const TypeInfo& type = *src->type_;
        // A component whose type has no create function is left out of the copy and gets no table
        // entry.
        if (!type.create) continue;
        auto owned = type.create();
        Component* c = owned.get();
        c->gameObject_ = copy;
        c->type_ = &type;
        // A fresh number, not the original's: Core::Before breaks ties by seq_, so the copy's
        // behaviours sort after older ones of equal order_, and among themselves as in the
        // original.
        c->seq_ = ++W().nextSeq;
        c->enabled_ = src->enabled_;
        if (type.isBehaviour) {
            static_cast<Behaviour*>(c)->phases_ = type.phases;
            static_cast<Behaviour*>(c)->order_ = type.order;
        }
        // The field functions take untyped pointers, so self() supplies the address they expect; a
        // Component* may differ from it.
        void* from = type.self(src.get());
        void* to = type.self(c);
        // Only the fields listed in the type are carried over. Whatever else the component holds
        // stays as create() made it.
        for (auto& f : type.fields) f.copy(from, to);
        table.map[src.get()] = c;
        copy->components_.push_back(std::move(owned));
    }
    for (Transform* child : original.transform_.children_) {
        GameObject* cc = Core::CloneOutside(child->gameObject(), table);
        // Linked by hand on both sides, since the copy is not in the scene yet; pushing in walk
        // order keeps the sibling order.
        cc->transform_.parent_ = &copy->transform_;
        copy->transform_.children_.push_back(&cc->transform_);
    }
    return copy;
}

void Core::RemapHierarchy(GameObject* copy, const RemapTable& table) {
    for (auto& c : copy->components_) {
        void* self = c->type_->self(c.get());
        // Fields without a remap function keep the value that was copied.
        for (auto& f : c->type_->fields)
            if (f.remap) f.remap(self, table);
    }
    for (Transform* child : copy->transform_.children_) Core::RemapHierarchy(&child->gameObject(), table);
}

GameObject* World::Instantiate(const GameObject& original, Transform* parent) {
    if (!*original.handle()) return nullptr;
    RemapTable table;
    GameObject* copy = Core::CloneOutside(original, table);
    Core::RemapHierarchy(copy, table);
    // Only the top object gets the suffix; its children keep their names.
    copy->name_ = original.name_ + "(Clone)";
    if (parent && !original.template_) {
        // Keep the original's world placement under the new parent.
        Vec3 p = original.transform_.position();
        Quat r = original.transform_.rotation();
        // The parent is set just long enough for the world placement to be turned into a local
        // one. With an unrotated, unscaled parent at (10,0,0) and an original at (12,0,0), the
        // local position becomes (2,0,0). It is cleared again so that AttachToScene does the real
        // linking.
        copy->transform_.parent_ = parent;
        copy->transform_.SetPositionAndRotation(p, r);
        copy->transform_.parent_ = nullptr;
    } else if (!original.template_ && original.transform_.parent_) {
        // The copy will be a root, where local and world placement are the same, so the original's
        // world values become its local ones. Templates skip both branches and keep their local
        // values.
        copy->transform_.localPosition_ = original.transform_.position();
        copy->transform_.localRotation_ = original.transform_.rotation();
    }
    Core::AttachToScene(copy, parent);
    return copy;
}

GameObject* World::Instantiate(const GameObject& original, Vec3 position, Quat rotation, Transform* parent) {
    if (!*original.handle()) return nullptr;
    RemapTable table;
    GameObject* copy = Core::CloneOutside(original, table);
    Core::RemapHierarchy(copy, table);
    copy->name_ = original.name_ + "(Clone)";
    // Borrows the parent for the conversion as the overload above does; with a null parent the
    // given placement is used as it is.
    copy->transform_.parent_ = parent;
    copy->transform_.SetPositionAndRotation(position, rotation);
    copy->transform_.parent_ = nullptr;
    Core::AttachToScene(copy, parent);
    return copy;
}

GameObject* World::Instantiate(std::string_view templateName, Vec3 position, Quat rotation) {
    GameObject* t = Resources::Load(templateName);
    if (!t) return nullptr;
    return Instantiate(*t, position, rotation);
}

void World::Destroy(Object* target, float delay) {
    if (!target || !*target->handle()) return;
    // The transform is a member of its GameObject, not a separately owned entry in components_, so
    // it can't go alone.
    if (auto* t = dynamic_cast<Transform*>(target)) {
        Log::Warning("the Transform of '{}' cannot be destroyed; destroy the object instead", t->name());
        return;
    }
    auto& w = W();
    if (delay > 0) {
        // Due in game time: a delay of 2 asked for at time 3 falls due at 5. The pending flag is
        // not set on this path, so an immediate Destroy of the same target still goes through
        // meanwhile.
        w.timedDestroys.push_back({Ref<Object>(target), w.time.time + delay});
        return;
    }
    if (auto* go = dynamic_cast<GameObject*>(target)) {
        // The flag keeps a target from entering the queue twice. Nothing is freed in this call;
        // the target only waits in destroyQueue.
        if (go->destroyPending_) return;
        go->destroyPending_ = true;
    } else if (auto* c = dynamic_cast<Component*>(target)) {
        if (c->destroyPending_) return;
        c->destroyPending_ = true;
    }
    w.destroyQueue.push_back(Ref<Object>(target));
}

void World::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    if (go->parent()) {
        Log::Warning("'{}' is not a root object; its root '{}' is kept across scene loads instead", go->name(),
                     go->transform().root().name());
        // LoadSceneNow looks at survivesLoad_ on scene roots only, so a flag set on a child would
        // have no effect.
        go = &go->transform().root().gameObject();
    }
    go->survivesLoad_ = true;
}

}  // namespace engine
