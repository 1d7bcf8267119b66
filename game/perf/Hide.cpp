#include "game/perf/Hide.h"

using namespace engine;

namespace {
constexpr const char* kPlayerBody = "PLAYER";
constexpr const char* kMenTag = "Men";
}  // namespace

std::vector<Ref<GameObject>> Hide::men;

ENGINE_COMPONENT(Hide) {
    type.Field("distanceMin", &Hide::distanceMin).Field("target", &Hide::target).ClassField("men", &Hide::men);
}

void Hide::Start() {
    distanceMin = kDistanceMin;
    target = GameObject::Find(kPlayerBody);
    const std::vector<GameObject*> found = GameObject::FindGameObjectsWithTag(kMenTag);
    men.assign(found.begin(), found.end());
}

void Hide::Update() {
    // Men destroyed since the list was made: they are dropped from it.
    std::erase_if(men, [](const Ref<GameObject>& m) { return !m; });
    GameObject* body = target.get();
    if (!body) {
        target = GameObject::Find(kPlayerBody);
        for (const Ref<GameObject>& m : men) m->SetActive(false);
        return;
    }
    const Vec3 at = body->transform().position();
    for (const Ref<GameObject>& m : men) m->SetActive(Vector3::Distance(m->transform().position(), at) <= distanceMin);
}
