#include "game/player/CharHit.h"

#include "engine/core/Resources.h"
#include "engine/physics/Physics.h"
#include "game/perf/Hide.h"
#include "game/player/Control.h"
#include "game/player/Respavn.h"

using namespace engine;

// Taken at creation too: a figure re-created where the brumblet stands is touched in the physics
// step of its creation, before its first frame, and must come back to this place, not the origin.
void CharHit::Awake() {
    reP = transform().position();
    reR = transform().eulerAngles();
}

void CharHit::Start() {
    reP = transform().position();
    reR = transform().eulerAngles();
}

void CharHit::OnTriggerEnter(Collider& other) {
    if (swapped_ || other.gameObject().name() != "PLAYER") return;
    const std::string downName = gameObject().name() + "1";
    GameObject* down = Resources::Load(downName);
    if (!down || !down->GetComponent<Respavn>()) {
        // Without its knocked-down copy the object could never come back, so it stays standing.
        if (down) Log::Error("CharHit on '{}': the template '{}' has no Respavn", name(), downName);
        return;
    }
    const Vec3 at = transform().position();
    const Quat facing = Quaternion::Euler(transform().eulerAngles());
    GameObject* copy = World::Instantiate(downName, at, facing);
    if (!copy) return;
    swapped_ = true;
    // Straight into the gold counter: the gold text shows it at the next frame, the save comes later.
    Control::score += kGold;
    res = copy->GetComponent<Respavn>();
    res->reP = reP;
    res->reR = reR;
    res->objname = gameObject().name();

    if (GameObject* splash = World::Instantiate("WhiteBlood", at + Vec3(0, kSplashHeight, 0), facing))
        splash->transform().SetParent(&copy->transform());

    for (Ref<GameObject>& man : Hide::men)
        if (man.get() == &gameObject()) man = copy;
    World::Destroy(&gameObject());
}

ENGINE_COMPONENT(CharHit) { type.Field("reP", &CharHit::reP).Field("reR", &CharHit::reR).Field("res", &CharHit::res); }
