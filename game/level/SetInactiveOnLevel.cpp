/*
 * Switches makeMeInactive off at Start when the current mission equals levelNumber; in other
 * levels the object is left as it is.
 */
#include "game/level/SetInactiveOnLevel.h"

#include "game/services/PlayerData.h"

using namespace engine;

void SetInactiveOnLevel::Start() {
    if (levelNumber == PlayerData::missionLevel && makeMeInactive) makeMeInactive->SetActive(false);
}

ENGINE_COMPONENT(SetInactiveOnLevel) {
    type.Field("levelNumber", &SetInactiveOnLevel::levelNumber)
        .Field("makeMeInactive", &SetInactiveOnLevel::makeMeInactive);
}
