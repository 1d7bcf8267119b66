// Finding objects: by name or path, by tag, and every object of the scene.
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

namespace {
// Visits parents before their children. When f returns true, stop is set in the shared flag, so
// each enclosing call leaves its loop too and the whole walk ends.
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
    // Walks a copy of the root list, so a callback that adds or removes roots cannot invalidate
    // this loop.
    auto roots = W().roots;
    for (Transform* r : roots) Walk(r, f, stop);
}
}  // namespace

GameObject* World::Find(std::string_view name) {
    // A slash ties the search to the roots: "/Town/House/Door" loses its leading slash, "Town"
    // must name a root, and "House/Door" is looked up below it. So "/Town" matches a root only,
    // while plain "Town" matches at any depth.
    if (name.find('/') != std::string_view::npos) {
        std::string_view path = name;
        if (path.front() == '/') path.remove_prefix(1);
        size_t cut = path.find('/');
        std::string_view first = path.substr(0, cut);
        for (Transform* r : W().roots) {
            // Roots may share a name; when one lacks the rest of the path or its match is
            // inactive, the next is tried.
            if (r->gameObject().name() != first) continue;
            Transform* t = cut == std::string_view::npos ? r : r->Find(path.substr(cut + 1));
            if (t && t->gameObject().activeInHierarchy()) return &t->gameObject();
        }
        return nullptr;
    }
    GameObject* found = nullptr;
    WalkScene([&](GameObject* g) {
        // An inactive namesake does not end the search.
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
    // Adds one for each object not marked template_, so objects still outside the scene are not
    // counted.
    for (auto& o : W().objects) n += !o->template_;
    return n;
}

std::string World::PathOf(const GameObject& go) {
    std::string path = go.name();
    // Climbs to the root, prepending each name: "Leaf", "Child/Leaf", "Root/Child/Leaf".
    for (const Transform* t = go.transform().parent(); t; t = t->parent()) path = t->name() + "/" + path;
    return path;
}

}  // namespace engine
