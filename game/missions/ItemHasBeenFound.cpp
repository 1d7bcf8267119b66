/*
 * Calls the task controller's CompleteMission when the player enters, but only while levelNumber
 * is the current mission level, so places belonging to other levels stay inert.
 */
#include "game/missions/ItemHasBeenFound.h"

#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/services/PlayerData.h"

using namespace engine;

void ItemHasBeenFound::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag("Player") || levelNumber != PlayerData::missionLevel) return;
    if (MainConroller::Instance && MainConroller::Instance->taskController)
        MainConroller::Instance->taskController->CompleteMission();
}

ENGINE_COMPONENT(ItemHasBeenFound) { type.Field("levelNumber", &ItemHasBeenFound::levelNumber); }
