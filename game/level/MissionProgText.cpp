/*
 * Puts the current mission's title into the mission text at Start, or switches its own object off
 * when the mission is 0. The titles come from the task controller, reached through
 * MainConroller::Instance.
 */
#include "game/level/MissionProgText.h"

#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/services/PlayerData.h"

using namespace engine;

void MissionProgText::Start() {
    const int level = PlayerData::missionLevel;
    if (level == 0) {
        gameObject().SetActive(false);
        return;
    }
    TaskController* tracker = MainConroller::Instance ? MainConroller::Instance->taskController.get() : nullptr;
    // Titles are indexed by the mission number itself; without a tracker or an entry, the text
    // stays as the scene set it.
    if (!tracker || level < 0 || level >= int(tracker->special_names.size())) return;
    if (mission) mission->text = tracker->special_names[size_t(level)];
}

ENGINE_COMPONENT(MissionProgText) {
    type.Field("text1", &MissionProgText::text1).Field("mission", &MissionProgText::mission);
}
