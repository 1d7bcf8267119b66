/*
 * Copies the player's level, vitals and mission title into the panel's texts once per Show. Start
 * calls Show too, so a panel that begins active is filled without a button press; nothing
 * refreshes it in between.
 */
#include "game/level/StatisticBox.h"

#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"

#include <string>

using namespace engine;

namespace {
// A text left unassigned in the scene is skipped.
void Set(Ref<Text>& text, const std::string& value) {
    if (text) text->text = value;
}
}  // namespace

void StatisticBox::Start() { Show(); }

void StatisticBox::Show() {
    gameObject().SetActive(true);
    Set(level, std::to_string(PlayerData::playerLevel));
    Set(health, std::to_string(Control::Health()));
    Set(energy, std::to_string(Control::Energy()));
    Set(hunger, std::to_string(Control::Satiety()));
    std::string title;
    MainConroller* levelController = MainConroller::Instance.get();
    if (levelController && levelController->taskController) {
        const auto& names = levelController->taskController->special_names;
        const int id = PlayerData::missionLevel;
        // The level indexes the titles directly, level 0 included. Without a controller, or with a
        // level outside the list, title stays empty and still overwrites the one shown before.
        if (id >= 0 && size_t(id) < names.size()) title = names[size_t(id)];
    }
    Set(mission, title);
}

void StatisticBox::Close() { gameObject().SetActive(false); }

ENGINE_COMPONENT(StatisticBox) {
    type.Field("level", &StatisticBox::level)
        .Field("health", &StatisticBox::health)
        .Field("energy", &StatisticBox::energy)
        .Field("hunger", &StatisticBox::hunger)
        .Field("mission", &StatisticBox::mission)
        .Method("Show", &StatisticBox::Show)
        .Method("Close", &StatisticBox::Close);
}
