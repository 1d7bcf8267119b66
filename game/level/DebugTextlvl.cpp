/*
 * Writes the current mission number into a text once, when the scene starts.
 */
#include "game/level/DebugTextlvl.h"

#include "game/services/PlayerData.h"

using namespace engine;

void DebugTextlvl::Start() {
    if (text) text->text = std::to_string(PlayerData::missionLevel);
}

ENGINE_COMPONENT(DebugTextlvl) { type.Field("text", &DebugTextlvl::text); }
