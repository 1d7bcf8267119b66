/*
 * Runs the level scene from its start to the moment it is left. Awake publishes Instance and
 * prepares the pool and the bots; Start subscribes ShowWinMenu to the task controller's
 * MissionCompleted event, which leads to the reward, the save and the win card. The scene-changing
 * methods share PlayerData::missionLevel, which outlives the scene and tells the next one which
 * mission it plays.
 */
#include "game/level/MainConroller.h"

#include "game/level/URLsManager.h"
#include "game/level/WinScreen.h"
#include "game/missions/TaskController.h"
#include "game/npc/BotController.h"
#include "game/player/Control.h"
#include "game/services/GMAdsManager.h"
#include "game/services/InGamePopup.h"
#include "game/services/MonoPull.h"
#include "game/services/PlayerData.h"

using namespace engine;

Ref<MainConroller> MainConroller::Instance;

namespace {
void ShowInterstitial() {
    if (GMAdsManager::Instance) GMAdsManager::Instance->ShowInterstitial();
}
void Save() {
    if (PlayerData::instance) PlayerData::instance->SaveData();
}
void Unpause() {
    if (Control::control) Control::control->SetPause(false);
}
}  // namespace

// Instance is set here and not in Start, because other components, such as MissionProgText, read
// it in their own Start.
void MainConroller::Awake() {
    Instance = this;
    if (pull) pull->Init();
    if (botController) botController->Init(player ? &player->transform() : nullptr);
}

void MainConroller::Start() {
    ShowInterstitial();
    if (taskController) taskController->MissionCompleted.Subscribe(this, &MainConroller::ShowWinMenu);
}

// Mirrors the subscription made in Start, so that the event does not keep a handler on a destroyed
// object.
void MainConroller::OnDestroy() {
    if (taskController) taskController->MissionCompleted.Unsubscribe(this, &MainConroller::ShowWinMenu);
}

void MainConroller::PopupMessage(const std::string& message, Transform& target, Vec3 popupPosition, Color color) {
    if (!pull) return;
    // With no copy to be had from the pool, the message is dropped.
    GameObject* go = pull->Pop("Popup");
    if (!go) return;
    auto* popup = go->GetComponent<InGamePopup>();
    if (!popup) {
        Log::Error("the pool's \"Popup\" copies have no InGamePopup");
        return;
    }
    // Show comes before the shift below, which adds the offset to the position the popup has by
    // then.
    popup->Show(target.position(), color, message, 0);
    // The offset is along the target's own axes.
    go->transform().position(go->transform().position() + target.TransformDirection(popupPosition));
}

void MainConroller::ShowWinMenu() {
    // The tracker raises its event for every deed counted after the target too (a pedestrian
    // still falling while the card shows); one run of a level pays and shows its card once.
    if (won_) return;
    // Set before any of the work below, so that an event raised again meanwhile is already turned
    // away.
    won_ = true;
    StartCoroutine(DelayedAd());
    if (Control::control) Control::control->SetPause(true);
    PlayerData::UnlockNextMission();
    int reward = 0;
    if (taskController) {
        const auto& rewards = taskController->rewards;
        // The mission number is the index itself, with no shift: mission 3 is paid rewards[3], and
        // entry 0 belongs to the free regime. A number outside the list logs an error and pays 0,
        // but the card is still shown.
        int level = PlayerData::missionLevel;
        if (level >= 0 && level < int(rewards.size()))
            reward = rewards[size_t(level)];
        else
            Log::Error("no reward for level {}", level);
    }
    Control::AddScore(reward);
    // Saved after both the unlock and the score, so that the two are in place when the save is
    // made.
    Save();
    if (winMenu) winMenu->Show(reward);
}

void MainConroller::Pause() {
    Time::timeScale(0);
    pause = true;
}

void MainConroller::Play() {
    Time::timeScale(1);
    pause = false;
}

// Plays the same mission again: missionLevel is left alone. Play puts the time scale back to 1
// before the load, so that the new scene does not depend on this one having been paused.
void MainConroller::Restart() {
    ShowInterstitial();
    Save();
    Unpause();
    Play();
    World::LoadScene("suburbScene");
}

void MainConroller::Menu() {
    Save();
    Unpause();
    Play();
    World::LoadScene("menu");
}

void MainConroller::NextLevel() {
    Unpause();
    Play();
    // Raised before the load, since the level's components read the number in their Start: after
    // mission 4, the same scene comes up as mission 5.
    PlayerData::missionLevel += 1;
    Save();
    World::LoadScene("suburbScene");
}

void MainConroller::LoadLast() {
    PlayerData::missionLevel = PlayerData::highestLevel;
    World::LoadScene("suburbScene");
}

void MainConroller::OpenGameURL() {
    if (URLsManager::instance) URLsManager::instance->OpenGameURL();
}

void MainConroller::OpenFreeGamesURL() {
    if (URLsManager::instance) URLsManager::instance->OpenFreeGamesURL();
}

// Waits two seconds of real time, so the wait also ends while the game's time scale is 0. The
// elapsed time is added up frame by frame, and the ad follows on the first frame at or past 2.
Routine MainConroller::DelayedAd() {
    float elapsed = 0;
    while (elapsed < 2.0f) {
        elapsed += Time::unscaledDeltaTime();
        co_await NextFrame();
    }
    ShowInterstitial();
}

ENGINE_COMPONENT(MainConroller) {
    type.Field("taskController", &MainConroller::taskController)
        .Field("botController", &MainConroller::botController)
        .Field("player", &MainConroller::player)
        .Field("pull", &MainConroller::pull)
        .Field("winMenu", &MainConroller::winMenu)
        .Field("pause", &MainConroller::pause)
        .Method("ShowWinMenu", &MainConroller::ShowWinMenu)
        .Method("Pause", &MainConroller::Pause)
        .Method("Play", &MainConroller::Play)
        .Method("Restart", &MainConroller::Restart)
        .Method("Menu", &MainConroller::Menu)
        .Method("NextLevel", &MainConroller::NextLevel)
        .Method("LoadLast", &MainConroller::LoadLast)
        .Method("OpenGameURL", &MainConroller::OpenGameURL)
        .Method("OpenFreeGamesURL", &MainConroller::OpenFreeGamesURL)
        .Routine("DelayedAd", &MainConroller::DelayedAd)
        .ClassField("Instance", &MainConroller::Instance);
}
