// The lifecycle: Awake, OnEnable and OnDisable on activation, and destruction; the one place that
// decides when those callbacks run.
#include "engine/core/World.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"
#include "engine/core/WorldState.h"

#include <algorithm>
#include <functional>

namespace engine {
namespace detail {

// Built on the first call, so it is ready whichever code asks for it first.
WorldState& W() {
    static WorldState w;
    return w;
}

// --- lifecycle ----------------------------------------------------------------------------

void Core::Refresh(Component* c) {
    GameObject& go = *c->gameObject_;
    // live_ remembers which of OnEnable and OnDisable was due last, so calling this again with
    // nothing changed does nothing.
    bool want = c->enabled_ && c->awoken_ && !go.template_ && go.activeInHierarchy();
    if (want == c->live_) return;
    auto* b = c->type_->isBehaviour ? static_cast<Behaviour*>(c) : nullptr;
    // Set before the callback, so a nested Refresh from inside OnEnable or OnDisable sees the new
    // state and does not repeat the call.
    c->live_ = want;
    if (want) {
        if (b) Enlist(b);
        c->OnEnable();
    } else {
        if (b) Delist(b);
        c->OnDisable();
    }
}

// Awake and OnEnable run component by component, so the first component is enabled before the
// second one wakes; children follow once the object's own components are done.
void Core::Activate(GameObject* go) {
    go->everActive_ = true;
    // Components added during these callbacks get their own Awake when they are added.
    for (size_t i = 0; i < go->components_.size(); ++i) {
        // Any callback may deactivate the object. The components not yet reached then stay
        // unawoken until a later activation.
        if (!go->activeInHierarchy()) return;
        Component* c = go->components_[i].get();
        if (!c->awoken_) {
            c->awoken_ = true;
            c->Awake();
        }
        if (!go->activeInHierarchy()) return;
        Refresh(c);
    }
    // Copied because callbacks may change the child list; the parent check below skips a child
    // that has been moved elsewhere meanwhile.
    auto children = go->transform_.children_;
    for (Transform* child : children) {
        if (!go->activeInHierarchy()) return;
        GameObject& cg = child->gameObject();
        if (cg.activeSelf_ && child->parent_ == &go->transform_) Activate(&cg);
    }
}

// The object must already count as inactive when this is called: Refresh works from
// activeInHierarchy and would otherwise leave the components live.
void Core::Deactivate(GameObject* go) {
    for (size_t i = 0; i < go->components_.size(); ++i) {
        Component* c = go->components_[i].get();
        Refresh(c);
        // Deactivating ends the routines of every behaviour of the object; disabling does not.
        if (c->type_->isBehaviour) W().routines.StopAll(static_cast<Behaviour*>(c));
    }
    auto children = go->transform_.children_;
    for (Transform* child : children)
        if (child->gameObject().activeSelf_) Deactivate(&child->gameObject());
}

GameObject* Core::NewObject(std::string name) {
    auto& w = W();
    auto owned = std::unique_ptr<GameObject>(new GameObject());
    GameObject* go = owned.get();
    go->name_ = std::move(name);
    // A new object starts outside the scene, which keeps Refresh from enabling its components
    // until AttachToScene clears the mark.
    go->template_ = true;
    go->transform_.gameObject_ = go;
    go->transform_.type_ = &Registry::Of<Transform>();
    // The index in w.objects, kept current so FreeObject can find the owner without a search.
    go->slot_ = w.objects.size();
    w.objects.push_back(std::move(owned));
    return go;
}

void Core::MarkOutside(GameObject* go, bool outside) {
    go->template_ = outside;
    for (Transform* t : go->transform_.children_) MarkOutside(&t->gameObject(), outside);
}

void Core::AttachToScene(GameObject* root, Transform* parent) {
    // Must come before Activate, since Refresh never enables a component of an object marked
    // template_.
    MarkOutside(root, false);
    if (parent) {
        root->transform_.parent_ = parent;
        parent->children_.push_back(&root->transform_);
        root->transform_.MarkDirty();
    } else {
        W().roots.push_back(&root->transform_);
    }
    if (root->activeInHierarchy()) Activate(root);
}

// Removes the world's references to the component and clears its handle; the caller frees the
// memory afterwards.
void Core::CleanupComponent(Component* c) {
    auto& w = W();
    if (c->type_->isBehaviour) {
        auto* b = static_cast<Behaviour*>(c);
        Delist(b);
        w.routines.StopAll(b);
        if (b->startQueued_) {
            std::erase(w.startQueue, b);
            b->startQueued_ = false;
        }
        if (b->invokes_ > 0) {
            // Marked rather than erased, because RunInvokes may be stepping through this list by
            // index; it drops dead entries when its outermost pass ends.
            for (auto& inv : w.invokes)
                if (inv.owner == b) inv.dead = true;
            b->invokes_ = 0;
        }
    }
    *c->handle() = nullptr;
}

// Lists each parent before its descendants; DestroyObjectNow relies on this when it frees in
// reverse.
void Core::CollectSubtree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* t : go->transform_.children_) CollectSubtree(&t->gameObject(), out);
}

void Core::Unlink(GameObject* go) {
    auto& w = W();
    Transform& t = go->transform_;
    if (t.parent_) {
        std::erase(t.parent_->children_, &t);
        t.parent_ = nullptr;
    } else {
        std::erase(w.roots, &t);
    }
}

void Core::FreeObject(GameObject* go) {
    auto& w = W();
    size_t slot = go->slot_;
    if (slot >= w.objects.size() || w.objects[slot].get() != go) return;
    // Fills the gap with the last object instead of shifting the rest: with five objects, freeing
    // slot 1 moves the one in slot 4 there and sets its slot_ to 1.
    if (slot != w.objects.size() - 1) {
        std::swap(w.objects[slot], w.objects.back());
        w.objects[slot]->slot_ = slot;
    }
    w.objects.pop_back();
}

void Core::DestroyObjectNow(GameObject* go) {
    if (!*go->handle()) return;
    if (!go->template_ && go->activeInHierarchy()) {
        // Leave the frame first, as a deactivation would, so OnDisable runs before OnDestroy.
        go->activeSelf_ = false;
        Deactivate(go);
    }
    std::vector<GameObject*> subtree;
    CollectSubtree(go, subtree);
    // OnDestroy runs across the whole subtree before anything is unlinked or any handle cleared,
    // so callbacks still find the hierarchy whole. Components that never awoke get no OnDestroy.
    for (GameObject* g : subtree) {
        for (size_t i = 0; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            if (c->awoken_) c->OnDestroy();
        }
    }
    // Only the top needs unlinking, as everything beneath it is freed with it.
    Unlink(go);
    for (GameObject* g : subtree) {
        for (auto& c : g->components_) CleanupComponent(c.get());
        *g->transform_.handle() = nullptr;
        *g->handle() = nullptr;
    }
    // Children first, so no object outlives the parent that points at it.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) FreeObject(*it);
}

void Core::DestroyComponentNow(Component* c) {
    if (!*c->handle()) return;
    GameObject* go = c->gameObject_;
    if (c->live_) {
        // Makes Refresh see the component as unwanted, so OnDisable runs before OnDestroy.
        c->enabled_ = false;
        Refresh(c);
    }
    if (c->awoken_) c->OnDestroy();
    CleanupComponent(c);
    auto& list = go->components_;
    // Searched for only now, since OnDestroy may have changed the list; erasing the entry frees
    // the component, so c must not be used afterwards.
    auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
    if (it != list.end()) list.erase(it);
}

}  // namespace detail

}  // namespace engine
