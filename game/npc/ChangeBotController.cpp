/*
 * When the current mission matches levelNumber, sets the spawner's max_objects to 0, so its passes
 * still take objects back but add none.
 */
#include "game/npc/ChangeBotController.h"

#include "game/level/MainConroller.h"
#include "game/npc/BotController.h"
#include "game/services/PlayerData.h"

using namespace engine;

void ChangeBotController::Start() {
    if (levelNumber != PlayerData::missionLevel) return;
    MainConroller* level = MainConroller::Instance.get();
    if (level && level->botController) level->botController->max_objects = 0;
}

ENGINE_COMPONENT(ChangeBotController) { type.Field("levelNumber", &ChangeBotController::levelNumber); }
