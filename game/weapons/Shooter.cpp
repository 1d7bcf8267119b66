#include "game/weapons/Shooter.h"

#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/player/Control.h"
#include "game/services/AudioM.h"
#include "game/weapons/ProjectileLogic.h"

using namespace engine;

// A shot that leaves the object inactive starts no recharge, so the flag has to be cleared here or
// the weapon would stay locked.
void Shooter::OnEnable() { block = false; }

GameObject& Shooter::Carrier() {
    // The outermost body above the gun: the muzzle sits inside the carrier's own volumes.
    GameObject* carrier = &gameObject();
    for (Transform* t = &transform(); t; t = t->parent())
        if (t->gameObject().GetComponent<Rigidbody>()) carrier = &t->gameObject();
    return *carrier;
}

void Shooter::Shot() {
    // Not through the pause panel or a card, nor from a bazooka knocked out with the brumblet.
    if (block || Control::Pause || !gameObject().activeInHierarchy()) return;
    if (projectile) {
        Transform* muzzle = gunMuzzle ? &gunMuzzle->transform() : &transform();
        if (GameObject* rocket = World::Instantiate(*projectile, muzzle->position(), muzzle->rotation())) {
            if (auto* rb = rocket->GetComponent<Rigidbody>())
                rb->AddForce(transform().up() * power, ForceMode::VelocityChange);
            if (auto* logic = rocket->GetComponent<ProjectileLogic>()) logic->FiredBy(&Carrier());
        }
    }
    Control::AddAmmo(-1);
    AudioM::PlaySound(soundOnShot);
    block = true;
    // The last shot hides the bazooka at once; it is ready again when it is shown again.
    if (gameObject().activeInHierarchy()) StartCoroutine(RechargeWeapon());
    MainConroller* level = MainConroller::Instance.get();
    if (level && level->taskController)
        level->taskController->CurrentBazookaFire(level->taskController->CurrentBazookaFire() + 1);
}

Routine Shooter::RechargeWeapon() {
    co_await WaitSeconds(1);
    block = false;
}

struct ShooterFields {
    static void Describe(TypeBuilder<Shooter>& type) {
        type.Field("projectile", &Shooter::projectile)
            .Field("gunMuzzle", &Shooter::gunMuzzle)
            .Field("power", &Shooter::power)
            .Field("soundOnShot", &Shooter::soundOnShot)
            .Field("block", &Shooter::block)
            .Method("Shot", &Shooter::Shot);
    }
};

ENGINE_COMPONENT(Shooter) { ShooterFields::Describe(type); }
