/*
 * Passes the arrival of a collider with the chosen tag on to the task controller's
 * CompleteMission, whatever the current level; without a controller nothing happens.
 */
#include "game/missions/CheckQuestItem.h"

#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"

using namespace engine;

void CheckQuestItem::OnTriggerEnter(Collider& other) {
    if (other.tag() != tagName) return;
    if (MainConroller::Instance && MainConroller::Instance->taskController)
        MainConroller::Instance->taskController->CompleteMission();
}

ENGINE_COMPONENT(CheckQuestItem) { type.Field("tagName", &CheckQuestItem::tagName); }
