/*
 * Switches the camera's blur and the player's random turning as one effect. Awake looks both up,
 * Start subscribes to the mission's item counter, and a spell ends by its timer or by a health
 * pack. Either component may be missing; the other still works.
 */
#include "game/player/PlayerDizzyEffect.h"

#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/npc/RandomMovement.h"

using namespace engine;

void PlayerDizzyEffect::Awake() {
    if (mainCamera) blur = mainCamera->GetComponent<MotionBlur>();
    if (player) randMovement = player->GetComponent<RandomMovement>();
    if (!blur)
        Log::Warning("PlayerDizzyEffect on '{}': the main camera has no MotionBlur; a spell will not blur", name());
    if (!randMovement)
        Log::Warning("PlayerDizzyEffect on '{}': the player has no RandomMovement; a spell will not turn it", name());
}

void PlayerDizzyEffect::Start() {
    MainConroller* level = MainConroller::Instance.get();
    if (level && level->taskController)
        level->taskController->ItemIncremented.Subscribe(this, &PlayerDizzyEffect::HealthPackOffsDizzy);
}

void PlayerDizzyEffect::HealthPackOffsDizzy(ItemType kind) {
    if (kind == ItemType::HealthPack) TurnOnDizzy(false);
}

void PlayerDizzyEffect::TurnOnDizzy(bool enable) {
    if (blur) blur->enabled(enable);
    if (randMovement) randMovement->enabled(enable);
}

void PlayerDizzyEffect::TurnOnDizzyTimer(float seconds) { StartCoroutine(DizzyFor(seconds)); }

// A health pack does not stop this routine, which still switches off at its end. Spells of 5 s
// begun at 0 and at 3 both stop showing at 5, when the first one ends.
Routine PlayerDizzyEffect::DizzyFor(float seconds) {
    TurnOnDizzy(true);
    co_await WaitSeconds(seconds);
    TurnOnDizzy(false);
}

ENGINE_COMPONENT(PlayerDizzyEffect) {
    type.Field("mainCamera", &PlayerDizzyEffect::mainCamera)
        .Field("player", &PlayerDizzyEffect::player)
        .Field("blur", &PlayerDizzyEffect::blur)
        .Field("randMovement", &PlayerDizzyEffect::randMovement);
}
