/*
 * When the body named "PLAYER" enters the trigger, this starts the dizzy timer if one is linked,
 * switches its own object off, counts one mushroom for the missions and schedules Regrow, which
 * switches the object on again.
 */
#include "game/player/ActivateDizzy.h"

#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/player/PlayerDizzyEffect.h"

using namespace engine;

void ActivateDizzy::OnTriggerEnter(Collider& other) {
    if (other.gameObject().name() != "PLAYER") return;
    if (dizzy) dizzy->TurnOnDizzyTimer(kDizzySeconds);
    gameObject().SetActive(false);
    MainConroller* level = MainConroller::Instance.get();
    if (level && level->taskController) level->taskController->IncrementItem(ItemType::Mushroom);
    Invoke("Regrow", kRegrowSeconds);
}

void ActivateDizzy::Regrow() { gameObject().SetActive(true); }

struct ActivateDizzyFields {
    static void Describe(TypeBuilder<ActivateDizzy>& type) {
        // Regrow is registered under the same string that Invoke passes.
        type.Field("dizzy", &ActivateDizzy::dizzy).Method("Regrow", &ActivateDizzy::Regrow);
    }
};

ENGINE_COMPONENT(ActivateDizzy) { ActivateDizzyFields::Describe(type); }
