/*
 * Destroys its own object at Start unless levelNumber equals the current mission; 0 matches the
 * free regime.
 */
#include "game/level/DestroyIfLevelDoesntMatch.h"

#include "game/services/PlayerData.h"

using namespace engine;

void DestroyIfLevelDoesntMatch::Start() {
    if (levelNumber != PlayerData::missionLevel) World::Destroy(&gameObject());
}

ENGINE_COMPONENT(DestroyIfLevelDoesntMatch) { type.Field("levelNumber", &DestroyIfLevelDoesntMatch::levelNumber); }
