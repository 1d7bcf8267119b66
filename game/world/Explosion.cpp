/*
 * Sets off a prop when the player touches it. OnTriggerEnter picks a particle effect from the
 * list, pays and counts, plays the effect at the prop and starts StopExposion, which waits for the
 * effect to end, switches it off and books the return. The block flag is set at the touch and
 * cleared in Regenerate, so a prop that does not regenerate goes off once.
 */
#include "game/world/Explosion.h"

#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/player/Control.h"
#include "game/services/AudioM.h"

#include <string>

using namespace engine;

void Explosion::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player") || block) return;
    // The last idle effect wins. With every effect still playing, the one started first (the one
    // that has played longest) is taken over, so that every explosion shows.
    ParticleSystem* idle = nullptr;
    // With effects at 0.4 s and 1.1 s and none idle, the second is taken; on a tie the earlier
    // entry stays.
    ParticleSystem* oldest = nullptr;
    for (auto& e : explosions) {
        if (!e) continue;
        if (!e->isPlaying())
            idle = e.get();
        else if (!oldest || e->time() > oldest->time())
            oldest = e.get();
    }
    // If the list yields nothing, currentExplosion keeps its previous value, which may be null;
    // the code below allows for that.
    if (idle)
        currentExplosion = idle;
    else if (oldest)
        currentExplosion = oldest;

    Control::AddScore(score);
    MainConroller* level = MainConroller::Instance.get();
    if (level) level->PopupMessage("+" + std::to_string(score), transform(), Vec3(0, 1, 0), Color::yellow);
    if (level && level->taskController) {
        level->taskController->IncrementItem(ItemType::Coin);
        level->taskController->IncrementItem(ItemType::FuelAutomat);
    }
    block = true;
    if (currentExplosion) {
        // StopExposion leaves the effect's object inactive, so it is switched on before Play.
        currentExplosion->gameObject().SetActive(true);
        currentExplosion->Play();
        currentExplosion->transform().position(transform().position());
    }
    StartCoroutine(StopExposion());
    AudioM::PlaySound(soundOnHit);
}

Routine Explosion::StopExposion() {
    if (fireParticles) World::Instantiate(*fireParticles, transform().position(), transform().rotation());
    // Without an effect the wait is 0 s, and the steps that retire the prop still follow.
    co_await WaitSeconds(currentExplosion ? currentExplosion->duration : 0);
    // The delay starts only after the effect has ended: a 2 s effect brings the prop back about
    // 242 s after the touch.
    if (regenerate) Invoke("Regenerate", kRegenerateDelay);
    if (currentExplosion) {
        currentExplosion->gameObject().SetActive(false);
        currentExplosion->Stop();
    }
    // Hiding comes last, once the effect is stopped and the return is booked, so that no step is
    // left to run on an inactive object.
    if (setInactiveAfterUse) gameObject().SetActive(false);
}

// Clearing block is what arms the prop again; activating it matters only if it was hidden after
// use.
void Explosion::Regenerate() {
    gameObject().SetActive(true);
    block = false;
}

struct ExplosionFields {
    static void Describe(TypeBuilder<Explosion>& type) {
        type.Field("score", &Explosion::score)
            .Field("regenerate", &Explosion::regenerate)
            .Field("setInactiveAfterUse", &Explosion::setInactiveAfterUse)
            .Field("soundOnHit", &Explosion::soundOnHit)
            .Field("block", &Explosion::block)
            .Field("explosions", &Explosion::explosions)
            .Field("currentExplosion", &Explosion::currentExplosion)
            .Field("fireParticles", &Explosion::fireParticles)
            .Method("Regenerate", &Explosion::Regenerate);
    }
};

ENGINE_COMPONENT(Explosion) { ExplosionFields::Describe(type); }
