/*
 * Switches the listed men on and off by their distance to the player's body. Start looks up the
 * body and the tagged objects; Update drops destroyed entries, then passes each man to Show, which
 * records in hidden_ whom it switched off.
 */
#include "game/perf/Hide.h"

#include <algorithm>

using namespace engine;

namespace {
constexpr const char* kPlayerBody = "PLAYER";
}  // namespace

std::vector<Ref<GameObject>> Hide::men;
std::vector<Ref<GameObject>> Hide::hidden_;

ENGINE_COMPONENT(Hide) {
    type.Field("distanceMin", &Hide::distanceMin)
        .Field("target", &Hide::target)
        .Field("menTag", &Hide::menTag)
        .ClassField("men", &Hide::men);
}

void Hide::Start() {
    distanceMin = kDistanceMin;
    target = GameObject::Find(kPlayerBody);
    const std::vector<GameObject*> found = GameObject::FindGameObjectsWithTag(menTag);
    men.assign(found.begin(), found.end());
    hidden_.clear();
}

void Hide::Show(GameObject& m, bool shown) {
    auto mine = std::find_if(hidden_.begin(), hidden_.end(), [&](const Ref<GameObject>& h) { return h.get() == &m; });
    if (shown) {
        if (mine == hidden_.end()) return;
        hidden_.erase(mine);
        m.SetActive(true);
    } else if (m.activeSelf()) {
        // A man switched on elsewhere while still listed is not added twice, so the single erase
        // above is enough to forget him.
        if (mine == hidden_.end()) hidden_.emplace_back(&m);
        m.SetActive(false);
    }
}

void Hide::Update() {
    // Men destroyed since the list was made: they are dropped from it.
    std::erase_if(men, [](const Ref<GameObject>& m) { return !m; });
    std::erase_if(hidden_, [](const Ref<GameObject>& m) { return !m; });
    GameObject* body = target.get();
    if (!body) {
        // A body found here is measured against from the next frame on; this frame still hides
        // every man.
        target = GameObject::Find(kPlayerBody);
        for (const Ref<GameObject>& m : men) Show(*m, false);
        return;
    }
    const Vec3 at = body->transform().position();
    for (const Ref<GameObject>& m : men) Show(*m, Vector3::Distance(m->transform().position(), at) <= distanceMin);
}
