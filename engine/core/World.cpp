// The lifecycle and the frame loop: the one place that decides when callbacks run.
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

// The function-local static is built on the first call, so code that runs during static
// initialisation can use it in whatever order it comes. Everything below shares this one state.
WorldState& W() {
    static WorldState w;
    return w;
}

// --- phase lists --------------------------------------------------------------------------

void PhaseList::Insert(Behaviour* b) {
    // While a walk is under way the items must keep their places, so a newcomer is parked in adds
    // and its slot says so. Settle moves it into the sorted list later.
    if (walking) {
        adds.push_back(b);
        b->slots_[int(phase)] = kWaitingToJoin;
        return;
    }
    InsertSorted(b);
}

void PhaseList::Remove(Behaviour* b) {
    // The slot holds either the behaviour's index in items or one of two markers, not listed and
    // waiting to join. Each branch below undoes the matching state, and removing an unlisted
    // behaviour does nothing.
    int s = b->slots_[int(phase)];
    if (s == kNotListed) return;
    if (s == kWaitingToJoin) {
        std::erase(adds, b);
    } else if (walking) {
        // Leaving a null in place keeps the indices of the other behaviours valid for the walk.
        // Erasing here would shift the ones behind it, and the walk could skip one.
        items[size_t(s)] = nullptr;
        ++holes;
    } else {
        items.erase(items.begin() + s);
        // Entries behind the erased one have moved down by one, so their stored slots are
        // rewritten from that index on.
        Renumber(size_t(s));
    }
    b->slots_[int(phase)] = kNotListed;
}

void PhaseList::Settle() {
    // Holes are closed before anyone joins, because InsertSorted and Renumber dereference entries
    // and would fail on a null.
    if (holes) {
        std::erase(items, nullptr);
        holes = 0;
        Renumber(0);
    }
    if (!adds.empty()) {
        // The waiting list is moved out first, and InsertSorted then replaces each waiting marker
        // with a real index.
        auto pending = std::move(adds);
        adds.clear();
        for (Behaviour* b : pending) InsertSorted(b);
    }
}

// Resets the slots of listed and waiting behaviours as well as emptying the vectors. A behaviour
// that kept an old slot would look listed, and Enlist would pass it over.
void PhaseList::Clear() {
    for (Behaviour* b : items)
        if (b) b->slots_[int(phase)] = kNotListed;
    for (Behaviour* b : adds) b->slots_[int(phase)] = kNotListed;
    items.clear();
    adds.clear();
    holes = 0;
}

void PhaseList::InsertSorted(Behaviour* b) {
    // New behaviours come last almost always; only re-enabled ones need the search.
    size_t pos = items.size();
    // Comparing with the last entry first makes the usual append cheap. With (order, seq) entries
    // (0,1), (0,4), (5,2), inserting (0,3) sorts before the last one, the search gives index 1,
    // and the slots from 1 on are renumbered.
    if (!items.empty() && Core::Before(b, items.back()))
        pos = size_t(std::upper_bound(items.begin(), items.end(), b, Core::Before) - items.begin());
    items.insert(items.begin() + long(pos), b);
    Renumber(pos);
}

// Expects no null entries from the given index on, and keeps the rule that a listed behaviour's
// slot equals its index in items.
void PhaseList::Renumber(size_t from) {
    for (size_t i = from; i < items.size(); ++i) items[i]->slots_[int(phase)] = int(i);
}

// Lower order runs first, and ties go by the sequence number given at creation, so equal orders
// run in the order they were created. The binary search in InsertSorted depends on this being a
// strict ordering.
bool Core::Before(const Behaviour* a, const Behaviour* b) {
    if (a->order_ != b->order_) return a->order_ < b->order_;
    return a->seq_ < b->seq_;
}

namespace {
// The phases with a list; Start has a queue instead.
constexpr Phase kListedPhases[] = {Phase::FixedUpdate, Phase::Update, Phase::LateUpdate, Phase::OnGUI};

// Gives null for Start, which has no list. Enlist and Delist loop over kListedPhases only, so they
// can use the result without a check.
PhaseList* ListFor(Phase phase) {
    auto& w = W();
    switch (phase) {
        case Phase::FixedUpdate: return &w.fixedUpdate;
        case Phase::Update: return &w.update;
        case Phase::LateUpdate: return &w.lateUpdate;
        case Phase::OnGUI: return &w.onGUI;
        case Phase::Start: break;
    }
    return nullptr;
}

}  // namespace

void Core::Enlist(Behaviour* b) {
    // A behaviour that has not started goes to the start queue instead of the phase lists.
    // RunStarts calls Enlist again after Start, and that second call gets past this branch, which
    // is why no Update comes before Start. The flag keeps it from being queued twice.
    if (!b->started_) {
        if (!b->startQueued_) {
            b->startQueued_ = true;
            W().startQueue.push_back(b);
        }
        return;
    }
    // phases_ has one bit for each phase, at the position of the enum value. The slot test makes a
    // repeated call harmless.
    for (Phase p : kListedPhases)
        if ((b->phases_ & (1u << int(p))) && b->slots_[int(p)] == kNotListed) ListFor(p)->Insert(b);
}

// The start queue is left alone here. RunStarts passes over a queued behaviour that is no longer
// active and enabled.
void Core::Delist(Behaviour* b) {
    for (Phase p : kListedPhases)
        if (b->slots_[int(p)] != kNotListed) ListFor(p)->Remove(b);
}

// --- lifecycle ----------------------------------------------------------------------------

void Core::Refresh(Component* c) {
    GameObject& go = *c->gameObject_;
    // A component is live only when all four conditions hold. Comparing the result with live_
    // means callers can call this after any change, and OnEnable and OnDisable run only on a real
    // transition.
    bool want = c->enabled_ && c->awoken_ && !go.template_ && go.activeInHierarchy();
    if (want == c->live_) return;
    auto* b = c->type_->isBehaviour ? static_cast<Behaviour*>(c) : nullptr;
    // Both the flag and the lists are updated before the callback. If OnEnable disables its own
    // component, the nested Refresh then sees it as live, takes it off the lists again and calls
    // OnDisable.
    c->live_ = want;
    if (want) {
        if (b) Enlist(b);
        c->OnEnable();
    } else {
        if (b) Delist(b);
        c->OnDisable();
    }
}

void Core::Activate(GameObject* go) {
    // Goes through the object's own components first and then its children, so a parent's Awake
    // and OnEnable come before those of its descendants.
    go->everActive_ = true;
    // Components added during these callbacks get their own Awake when they are added.
    for (size_t i = 0; i < go->components_.size(); ++i) {
        // Any callback may switch the object off again, so activity is checked before each step.
        // The rest is left for the next activation.
        if (!go->activeInHierarchy()) return;
        Component* c = go->components_[i].get();
        if (!c->awoken_) {
            // Set before the call, so an Awake that switches the object off and on again does not
            // get a second Awake.
            c->awoken_ = true;
            c->Awake();
        }
        if (!go->activeInHierarchy()) return;
        Refresh(c);
    }
    // Works on a copy, since callbacks may add, move or detach children while the loop runs. The
    // parent test below passes over a child that has been moved elsewhere in the meantime.
    auto children = go->transform_.children_;
    for (Transform* child : children) {
        if (!go->activeInHierarchy()) return;
        GameObject& cg = child->gameObject();
        if (cg.activeSelf_ && child->parent_ == &go->transform_) Activate(&cg);
    }
}

// Expects the object to be inactive in the hierarchy already, because Refresh works out the new
// state from that. SetActive and DestroyObjectNow clear activeSelf_ first.
void Core::Deactivate(GameObject* go) {
    for (size_t i = 0; i < go->components_.size(); ++i) {
        Component* c = go->components_[i].get();
        Refresh(c);
        // Deactivating ends the routines of every behaviour of the object; disabling does not.
        if (c->type_->isBehaviour) W().routines.StopAll(static_cast<Behaviour*>(c));
    }
    auto children = go->transform_.children_;
    // A child that was switched off itself was not active before either, so its whole branch needs
    // no callbacks.
    for (Transform* child : children)
        if (child->gameObject().activeSelf_) Deactivate(&child->gameObject());
}

GameObject* Core::NewObject(std::string name) {
    auto& w = W();
    auto owned = std::unique_ptr<GameObject>(new GameObject());
    GameObject* go = owned.get();
    go->name_ = std::move(name);
    // New objects begin outside the scene. While this flag is set activeInHierarchy is false, so
    // no component awakes until AttachToScene clears it.
    go->template_ = true;
    go->transform_.gameObject_ = go;
    go->transform_.type_ = &Registry::Of<Transform>();
    // The world's vector owns the object, and the slot records its index there so that FreeObject
    // can remove it without a search.
    go->slot_ = w.objects.size();
    w.objects.push_back(std::move(owned));
    return go;
}

void Core::MarkOutside(GameObject* go, bool outside) {
    go->template_ = outside;
    for (Transform* t : go->transform_.children_) MarkOutside(&t->gameObject(), outside);
}

void Core::AttachToScene(GameObject* root, Transform* parent) {
    // The flag is cleared on the whole subtree before anything is activated, since a marked object
    // counts as inactive. The root must arrive unlinked, in neither the root list nor a parent's
    // children, because it is added to one of them here.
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

// Cuts the ties through which the frame loop could still reach the component: phase lists,
// routines, start queue and delayed calls. It has to run before the component is freed, as those
// hold plain pointers.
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
            // Entries are marked and not erased, because RunInvokes may be stepping through this
            // vector by index. It removes the dead ones when its pass ends.
            for (auto& inv : w.invokes)
                if (inv.owner == b) inv.dead = true;
            b->invokes_ = 0;
        }
    }
    *c->handle() = nullptr;
}

// Each parent is placed before its descendants. DestroyObjectNow relies on that order when it
// frees the list backwards.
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
    // An object that is not found at its recorded slot is left alone.
    if (slot >= w.objects.size() || w.objects[slot].get() != go) return;
    if (slot != w.objects.size() - 1) {
        // Swapping with the last entry avoids shifting the vector, at the price of its order.
        // Freeing slot 1 of five moves the object from slot 4 to slot 1 and updates its slot_ to
        // match.
        std::swap(w.objects[slot], w.objects.back());
        w.objects[slot]->slot_ = slot;
    }
    w.objects.pop_back();
}

void Core::DestroyObjectNow(GameObject* go) {
    // A cleared handle marks an object that has already been torn down.
    if (!*go->handle()) return;
    if (!go->template_ && go->activeInHierarchy()) {
        // Leave the frame first, as a deactivation would, so OnDisable runs before OnDestroy.
        go->activeSelf_ = false;
        Deactivate(go);
    }
    // Collected after the deactivation, since an OnDisable may have changed the hierarchy.
    std::vector<GameObject*> subtree;
    CollectSubtree(go, subtree);
    for (GameObject* g : subtree) {
        for (size_t i = 0; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            // Only components that had their Awake get OnDestroy. All of these calls finish before
            // the first handle is cleared, so a callback can still reach the rest of the subtree.
            if (c->awoken_) c->OnDestroy();
        }
    }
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
        // Clearing enabled_ makes Refresh find the component no longer live, which takes it off
        // the lists and calls OnDisable ahead of OnDestroy.
        c->enabled_ = false;
        Refresh(c);
    }
    if (c->awoken_) c->OnDestroy();
    CleanupComponent(c);
    auto& list = go->components_;
    // The position is looked up only now, because the callbacks above may have changed the list.
    // Erasing the entry frees the component, so nothing may use it afterwards.
    auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
    if (it != list.end()) list.erase(it);
}

}  // namespace detail

using namespace detail;
using detail::Core;

// --- GameObject ---------------------------------------------------------------------------------

GameObject::GameObject() = default;
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) { return World::CreateObject(std::move(name)); }

void GameObject::layer(int l) {
    if (l < 0 || l > 31) {
        Log::Warning("layer {} of '{}' is outside 0 to 31; it stays {}", l, name_, layer_);
        return;
    }
    layer_ = l;
}

// One inactive ancestor is enough to make an object inactive. The answer is worked out by climbing
// to the root on each call, so it costs more the deeper the object sits.
bool GameObject::activeInHierarchy() const {
    if (template_) return false;
    for (const Transform* t = &transform_; t; t = t->parent_)
        if (!t->gameObject().activeSelf_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    // Only a change of the effective state matters. Under an inactive parent both values are
    // false, so the flag is stored and no callback runs; the parent's own activation picks it up
    // later.
    bool was = activeInHierarchy();
    activeSelf_ = active;
    bool now = activeInHierarchy();
    if (was == now) return;
    if (now)
        Core::Activate(this);
    else
        Core::Deactivate(this);
}

GameObject* GameObject::parent() const {
    return transform_.parent_ ? &transform_.parent_->gameObject() : nullptr;
}

Component* GameObject::AddComponent(const TypeInfo& type) {
    if (!type.create) {
        Log::Error("'{}' cannot be added to '{}': the type is abstract", type.name, name_);
        return nullptr;
    }
    auto owned = type.create();
    Component* c = owned.get();
    c->gameObject_ = this;
    c->type_ = &type;
    c->seq_ = ++W().nextSeq;
    if (type.isBehaviour) {
        auto* b = static_cast<Behaviour*>(c);
        b->phases_ = type.phases;
        b->order_ = type.order;
    }
    components_.push_back(std::move(owned));
    // On an inactive object the component stays unawoken, and Activate gives it its Awake when the
    // object first becomes active.
    if (activeInHierarchy()) {
        c->awoken_ = true;
        c->Awake();
        if (*c->handle()) Core::Refresh(c);
    }
    return c;
}

Component* GameObject::GetComponent(std::string_view typeName) const {
    // Compares with the component's own type name, so the name of a base type does not match. With
    // several of the same type the first one added is returned.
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
    Core::Refresh(this);
}

// --- World: objects -----------------------------------------------------------------------------

GameObject* World::CreateObject(std::string name, Transform* parent) {
    GameObject* go = Core::NewObject(std::move(name));
    Core::AttachToScene(go, parent);
    return go;
}

GameObject* Core::CloneOutside(const GameObject& original, RemapTable& table) {
    // The copy is built outside the scene, so none of its callbacks run while it is incomplete.
    // Tags, layer and placement are copied directly, and the table records which copy stands for
    // each original object, transform and component.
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
        if (!type.create) continue;
        auto owned = type.create();
        Component* c = owned.get();
        c->gameObject_ = copy;
        c->type_ = &type;
        c->seq_ = ++W().nextSeq;
        // The enabled flag is carried over but the awoken flag is not, so the copy gets its own
        // Awake once it is attached to the scene.
        c->enabled_ = src->enabled_;
        if (type.isBehaviour) {
            static_cast<Behaviour*>(c)->phases_ = type.phases;
            static_cast<Behaviour*>(c)->order_ = type.order;
        }
        void* from = type.self(src.get());
        void* to = type.self(c);
        // Only registered fields are copied. References among them still hold the original's
        // values until RemapHierarchy runs.
        for (auto& f : type.fields) f.copy(from, to);
        table.map[src.get()] = c;
        copy->components_.push_back(std::move(owned));
    }
    for (Transform* child : original.transform_.children_) {
        GameObject* cc = Core::CloneOutside(child->gameObject(), table);
        cc->transform_.parent_ = &copy->transform_;
        copy->transform_.children_.push_back(&cc->transform_);
    }
    return copy;
}

// A separate pass after cloning, because a field may refer to an object further down the tree that
// had no copy yet when the field was copied.
void Core::RemapHierarchy(GameObject* copy, const RemapTable& table) {
    for (auto& c : copy->components_) {
        void* self = c->type_->self(c.get());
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
    // Only the root of the copy is renamed, so paths below it still match the original's.
    copy->name_ = original.name_ + "(Clone)";
    if (parent && !original.template_) {
        // Keep the original's world placement under the new parent.
        Vec3 p = original.transform_.position();
        Quat r = original.transform_.rotation();
        // The parent is set just long enough for the world placement to be turned into local
        // values under it. It is cleared again because AttachToScene makes the real link,
        // including the entry in the parent's children.
        copy->transform_.parent_ = parent;
        copy->transform_.SetPositionAndRotation(p, r);
        copy->transform_.parent_ = nullptr;
    } else if (!original.template_ && original.transform_.parent_) {
        // The copy becomes a root, where local and world position and rotation are the same, so
        // the original's world values can be stored directly.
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
    if (auto* t = dynamic_cast<Transform*>(target)) {
        Log::Warning("the Transform of '{}' cannot be destroyed; destroy the object instead", t->name());
        return;
    }
    auto& w = W();
    // A delayed request keeps a Ref and a due time in game time: a delay of 2.5 asked for at time
    // 10 falls due at 12.5. If the target dies sooner, EndOfFrame drops the entry.
    if (delay > 0) {
        w.timedDestroys.push_back({Ref<Object>(target), w.time.time + delay});
        return;
    }
    if (auto* go = dynamic_cast<GameObject*>(target)) {
        // The flag keeps an object asked for twice from being queued twice. The object stays in
        // place until EndOfFrame, so the caller may go on using it for the rest of the frame.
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
        // LoadSceneNow looks at this flag on root objects only, so it has to be set on the root to
        // have an effect.
        go = &go->transform().root().gameObject();
    }
    go->survivesLoad_ = true;
}

namespace {
// Visits each object before its children, depth first. The visitor returns true to end the whole
// walk.
void Walk(Transform* t, const std::function<bool(GameObject*)>& f, bool& stop) {
    if (stop) return;
    if (f(&t->gameObject())) {
        stop = true;
        return;
    }
    const auto& kids = t->children();
    for (size_t i = 0; i < kids.size() && !stop; ++i) Walk(kids[i], f, stop);
}
void WalkScene(const std::function<bool(GameObject*)>& f) {
    bool stop = false;
    auto roots = W().roots;
    for (Transform* r : roots) Walk(r, f, stop);
}
}  // namespace

GameObject* World::Find(std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        std::string_view path = name;
        // In "/Level/Door" the leading slash is dropped, "Level" must match a root, and "Door" is
        // looked up below it. "/Level" alone can only match a root, while "Level" without a slash
        // searches the whole scene.
        if (path.front() == '/') path.remove_prefix(1);
        size_t cut = path.find('/');
        std::string_view first = path.substr(0, cut);
        for (Transform* r : W().roots) {
            if (r->gameObject().name() != first) continue;
            Transform* t = cut == std::string_view::npos ? r : r->Find(path.substr(cut + 1));
            if (t && t->gameObject().activeInHierarchy()) return &t->gameObject();
        }
        return nullptr;
    }
    GameObject* found = nullptr;
    WalkScene([&](GameObject* g) {
        if (g->name() == name && g->activeInHierarchy()) found = g;
        return found != nullptr;
    });
    return found;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    WalkScene([&](GameObject* g) {
        if (g->tag() == tag && g->activeInHierarchy()) out.push_back(g);
        return false;
    });
    return out;
}

// Inactive objects are included, unlike in the searches by name and tag.
std::vector<GameObject*> World::SceneObjects() {
    std::vector<GameObject*> out;
    out.reserve(W().objects.size());
    WalkScene([&](GameObject* g) {
        out.push_back(g);
        return false;
    });
    return out;
}

size_t World::ObjectCount() {
    size_t n = 0;
    for (auto& o : W().objects) n += !o->template_;
    return n;
}

std::string World::PathOf(const GameObject& go) {
    std::string path = go.name();
    for (const Transform* t = go.transform().parent(); t; t = t->parent()) path = t->name() + "/" + path;
    return path;
}

// --- scenes ---------------------------------------------------------------------------------

void World::LoadScene(std::string_view nameOrPath) {
    auto& w = W();
    // Only a note of the request. EndOfFrame does the loading, when no callbacks of the frame are
    // still to run on the old objects, and a later request in the same frame replaces this one.
    w.pendingScene = std::string(nameOrPath);
    w.sceneRequested = true;
}

bool World::LoadSceneNow(std::string_view nameOrPath) {
    auto& w = W();
    SceneLoader loader;
    // The new scene is built before the old one is touched, so a failed load leaves the current
    // scene as it was.
    auto loaded = loader.LoadScene(nameOrPath);
    if (!loaded) {
        for (auto& e : loader.errors()) Log::Error("{}", e);
        Log::Error("scene '{}' was not loaded", nameOrPath);
        return false;
    }
    // The old scene goes, except the objects kept across loads.
    auto roots = w.roots;
    // Goes over a copy of the root list, as each destruction removes an entry from the real one.
    for (Transform* r : roots)
        if (!r->gameObject().survivesLoad_) Core::DestroyObjectNow(&r->gameObject());
    w.sceneName = loaded->name;
    w.sceneSettings = loaded->settings;
    // Modules hear of the new scene once its name and settings are in place but before its objects
    // awake. The list is copied, here and in the other module loops, so a module may add or remove
    // modules during the call.
    for (EngineModule* m : std::vector<EngineModule*>(w.modules)) m->SceneLoaded();
    for (GameObject* root : loaded->roots) Core::AttachToScene(root, nullptr);
    return true;
}

const std::string& World::activeSceneName() { return W().sceneName; }
const Json& World::sceneSettings() { return W().sceneSettings; }

// --- the frame ----------------------------------------------------------------------------------

void Core::RunStarts() {
    auto& w = W();
    // Behaviours created by a Start start in the same pass.
    while (!w.startQueue.empty()) {
        // Taking the queue out leaves an empty one for behaviours enabled by these Starts, and the
        // outer loop then handles those too.
        auto queue = std::move(w.startQueue);
        w.startQueue.clear();
        for (Behaviour* b : queue) b->startQueued_ = false;
        for (size_t i = 0; i < queue.size(); ++i) {
            Behaviour* b = queue[i];
            if (!*b->handle() || b->started_) continue;
            if (!b->isActiveAndEnabled()) continue;  // queued again when it is next enabled
            // Set before the call, so that if Start disables and re-enables its behaviour, Enlist
            // puts it in the phase lists and not back in the queue.
            b->started_ = true;
            b->Start();
            if (*b->handle() && b->isActiveAndEnabled()) Core::Enlist(b);
        }
    }
}

// Runs as many whole steps as fit into the frame's time and leaves the rest for later. With a step
// of 0.02, fixed time at 1.00 and frame time at 1.05, it steps to 1.02 and 1.04, and the remaining
// 0.01 counts towards the next frame.
void Core::RunFixedSteps() {
    auto& w = W();
    auto& t = w.time;
    if (t.scale <= 0) return;
    // A tolerance keeps steps from slipping a frame through rounding of the accumulated time.
    while (t.fixedTime + t.fixedDelta <= t.frameTime + 1e-7) {
        t.fixedTime += t.fixedDelta;
        t.inFixed = true;
        // Callbacks within a step see the step's own time and length. The frame's values are put
        // back after the loop.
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
    // The count is taken once, so calls scheduled by a callback wait for the next pass.
    const size_t n = w.invokes.size();
    for (size_t i = 0; i < n; ++i) {
        if (w.invokes[i].dead || w.time.time + 1e-7 < w.invokes[i].due) continue;
        Invocation& inv = w.invokes[i];
        // The function is copied because running it may add entries and move the vector's storage.
        // For the same reason inv must not be used after the call.
        std::function<void()> fn = inv.fn;
        if (inv.rate > 0) {
            // Counting on from the due time and not from now keeps the rhythm. A call due at 1.0
            // with rate 0.5 that runs at 1.2 is next due at 1.5. Each entry runs at most once in a
            // pass, however late it is.
            inv.due += inv.rate;
        } else {
            inv.dead = true;
            --inv.owner->invokes_;
        }
        fn();
    }
    // Dead entries are removed only by the outermost pass, since erasing would shift the indices
    // of one still running.
    if (--w.invoking == 0) std::erase_if(w.invokes, [](const Invocation& i) { return i.dead; });
}

void Core::EndOfFrame() {
    auto& w = W();
    // Destroy without a delay only adds to the queue, so this list does not change during the
    // loop. The erase below uses the same tolerance and so drops exactly the entries handled here,
    // plus those whose target is gone.
    for (auto& td : w.timedDestroys)
        if (td.target && w.time.time + 1e-7 >= td.due) World::Destroy(td.target.get());
    std::erase_if(w.timedDestroys, [&](const TimedDestroy& td) { return !td.target || w.time.time + 1e-7 >= td.due; });
    // OnDestroy may destroy more; go on until nothing is left.
    while (!w.destroyQueue.empty()) {
        auto queue = std::move(w.destroyQueue);
        w.destroyQueue.clear();
        for (auto& r : queue) {
            Object* o = r.get();
            // An object may have gone earlier in this pass, for instance a child queued together
            // with its parent.
            if (!o) continue;
            if (auto* go = dynamic_cast<GameObject*>(o))
                Core::DestroyObjectNow(go);
            else if (auto* c = dynamic_cast<Component*>(o))
                Core::DestroyComponentNow(c);
        }
    }
    w.routines.Compact();
    if (w.sceneRequested) {
        // The request is cleared and the name moved out before loading, so a LoadScene called from
        // an Awake of the new scene is kept for the next frame and cannot overwrite the name in
        // use.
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
    // Written as a negation so that NaN is caught along with negative values.
    if (!(realDelta >= 0)) realDelta = 0;
    ++t.frameCount;
    t.unscaledDelta = realDelta;
    t.unscaledTime += realDelta;
    t.realtime += realDelta;
    // The cap is applied before the scale. A real delta of 0.5 with a cap of 0.1 and a scale of 2
    // advances the game by 0.2, while the unscaled clocks still move by 0.5.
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
    // Adding a module twice has no effect. The list holds plain pointers and does not own the
    // modules, so each must be removed before it is destroyed.
    if (std::find(m.begin(), m.end(), module) == m.end()) m.push_back(module);
}

// A module removed by another module's callback may still be called once more, because the loops
// run over a copy of the list.
void World::RemoveModule(EngineModule* module) { std::erase(W().modules, module); }

void World::UseRealClock(bool real) { W().time.realClock = real; }

void World::Reset() {
    auto& w = W();
    for (EngineModule* m : std::vector<EngineModule*>(w.modules)) m->Reset();
    // Scene objects get their OnDisable and OnDestroy; templates just go.
    auto roots = w.roots;
    for (Transform* r : roots) Core::DestroyObjectNow(&r->gameObject());
    // Templates and anything else left outside the scene have no lifecycle to run.
    Resources::UnloadAll();
    for (auto& o : w.objects) {
        // Handles are cleared before the objects are freed, so a Ref held elsewhere reads null
        // instead of pointing at freed memory.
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
    // The choice of clock is a setting of the host and not of the scene, so it outlives the reset
    // of the time state.
    bool realClock = w.time.realClock;
    w.time = TimeState{};
    w.time.realClock = realClock;
    // Numbering starts over, so a scene built the same way after a reset gets the same sequence
    // numbers and the same callback order.
    w.nextSeq = 0;
}

void World::SendTrigger(GameObject& to, Collider& other, MessagePhase phase) { Core::SendTrigger(to, other, phase); }
void World::SendCollision(GameObject& to, const Collision& col, MessagePhase phase) {
    Core::SendCollision(to, col, phase);
}

namespace {
// Physics messages reach every behaviour of an active object, enabled or not.
template <class F>
void EachBehaviour(GameObject& to, const std::vector<std::unique_ptr<Component>>& components, F&& f) {
    if (!to.activeInHierarchy()) return;
    // The size is read again on each turn, so a behaviour added by a message handler is reached in
    // the same round.
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (c->type().isBehaviour) f(*static_cast<Behaviour*>(c));
    }
}
}  // namespace

void Core::SendTrigger(GameObject& to, Collider& other, MessagePhase phase) {
    EachBehaviour(to, to.components_, [&](Behaviour& b) {
        switch (phase) {
            case MessagePhase::Enter: b.OnTriggerEnter(other); break;
            case MessagePhase::Stay: b.OnTriggerStay(other); break;
            case MessagePhase::Exit: b.OnTriggerExit(other); break;
        }
    });
}

void Core::SendCollision(GameObject& to, const Collision& col, MessagePhase phase) {
    EachBehaviour(to, to.components_, [&](Behaviour& b) {
        switch (phase) {
            case MessagePhase::Enter: b.OnCollisionEnter(col); break;
            case MessagePhase::Stay: b.OnCollisionStay(col); break;
            case MessagePhase::Exit: b.OnCollisionExit(col); break;
        }
    });
}

// --- state dump -------------------------------------------------------------------------------

Json World::DumpState() {
    Json objects = Json::array();
    // Takes in inactive objects but not templates. Placement is written as local values, so moving
    // a parent changes only the parent's entry.
    for (GameObject* go : SceneObjects()) {
        const Transform& t = go->transform();
        Json comps = Json::array();
        for (auto& c : go->components()) {
            Json jc = Json::object();
            jc["type"] = c->type().name;
            jc["enabled"] = c->enabled();
            const void* self = c->type().self(c.get());
            for (auto& f : c->type().fields) jc[f.name] = f.write(self);
            comps.push_back(std::move(jc));
        }
        objects.push_back({{"path", PathOf(*go)},
                           {"tag", go->tag()},
                           {"layer", go->layer()},
                           {"active", go->activeSelf()},
                           {"position", Codec<Vec3>::Write(t.localPosition())},
                           {"rotation", Codec<Quat>::Write(t.localRotation())},
                           {"scale", Codec<Vec3>::Write(t.localScale())},
                           {"components", std::move(comps)}});
    }
    Json classState = Json::object();
    // Fields that belong to a class and not to an instance are grouped by owner and then by name.
    for (auto& f : Registry::ClassFields()) classState[f.owner][f.name] = f.write();
    auto& t = W().time;
    return {{"scene", W().sceneName},
            {"frame", t.frameCount},
            {"time", t.time},
            {"objects", std::move(objects)},
            {"classState", std::move(classState)}};
}

uint64_t World::StateHash() {
    Json state = DumpState();
    state.erase("time");  // covered by the frame count; kept out so the hash only tracks the scene
    std::string s = state.dump();
    uint64_t h = 1469598103934665603ull;
    // Reading the bytes as unsigned keeps values above 127 from being sign-extended into the upper
    // bits. Each step mixes in one byte and multiplies, wrapping at 64 bits, so the order of
    // objects and fields affects the result.
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace engine
