#include "game/traffic/CarHit.h"

#include "game/level/Restart.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"
#include "game/traffic/CarAI.h"

using namespace engine;

namespace {
constexpr const char* kPlayerBody = "PLAYER";
constexpr const char* kSplash = "WhiteBlood";
}  // namespace

void CarHit::Awake() {
    hit = false;
    t = 0;
}

void CarHit::FixedUpdate() {
    if (!hit) return;
    if (t < kCoolDownLast) {
        ++t;
        return;
    }
    hit = false;
    t = 0;
}

void CarHit::OnTriggerEnter(Collider& other) {
    if (hit || other.gameObject().name() != kPlayerBody) return;
    KnockOut(other.gameObject());
}

void CarHit::KnockOut(GameObject& player) {
    // The stand-in of a brumblet already out is no brumblet to knock.
    if (player.GetComponent<Restart>()) return;
    Char_TP* locomotion = player.GetComponentInParent<Char_TP>();
    // Already down (flying from another knock): one knock at a time.
    if (locomotion && !locomotion->enabled()) return;

    // Both templates first, so that a missing one leaves the brumblet as it was.
    const std::string knockedName = player.name() + "1";
    GameObject* knocked = Resources::Load(knockedName);
    GameObject* splash = Resources::Load(kSplash);
    if (!knocked || !splash || !knocked->GetComponent<Restart>()) {
        Log::Error("CarHit on '{}': {}; the brumblet is not knocked out", World::PathOf(gameObject()),
                   !knocked  ? "no template '" + knockedName + "'"
                   : !splash ? std::string("no template '") + kSplash + "'"
                             : "template '" + knockedName + "' has no Restart");
        return;
    }

    if (AudioSource* source = GetComponent<AudioSource>()) source->PlayOneShot(deathA);

    const Vec3 at = player.transform().position();
    const Quat facing = Quaternion::Euler(player.transform().eulerAngles());
    GameObject* copy = World::Instantiate(knockedName, at, facing);
    if (!copy) return;
    copy->name(kPlayerBody);

    charTP = locomotion;
    rest = copy->GetComponent<Restart>();
    rest->reP = locomotion ? locomotion->reP : at;
    rest->reR = locomotion ? locomotion->reR : player.transform().eulerAngles();
    rest->objname = copy->name();

    if (GameObject* blood = World::Instantiate(kSplash, at, facing))
        blood->transform().SetParent(&copy->transform(), true);

    // The brumblet's own body is taken out of the scene with its rig, not destroyed: the camera,
    // the controls (the fire button's target, the bazooka) and the locomotion point into it, and
    // Restart brings it all back. A player object that is the whole of itself is destroyed.
    GameObject* rig = locomotion ? &locomotion->gameObject() : nullptr;
    if (rig && rig != &player)
        rig->SetActive(false);
    else
        World::Destroy(&player);
    hit = true;

    Control::AddHP(-kDamage, Control::Harm::RunOver);
    if (CarAI* car = GetComponentInParent<CarAI>()) car->StopAndGo(kCarWaits);
}

struct CarHitFields {
    static void Describe(TypeBuilder<CarHit>& type) {
        type.Field("hit", &CarHit::hit)
            .Field("t", &CarHit::t)
            .Field("rest", &CarHit::rest)
            .Field("charTP", &CarHit::charTP)
            .Field("deathA", &CarHit::deathA);
    }
};

ENGINE_COMPONENT(CarHit) { CarHitFields::Describe(type); }
