#include "game/missions/Timer.h"

#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"

#include <fmt/format.h>

#include <algorithm>

using namespace engine;

void Timer::ShowText(bool show) {
    if (timerText) timerText->gameObject().SetActive(show);
}

void Timer::Start() {
    ShowText(false);
    int found = -1;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] != PlayerData::missionLevel) continue;
        ShowText(true);
        TimeRunOut.Subscribe(this, &Timer::OnTimeRunOut);
        found = int(i);
    }
    if (found >= 0) {
        if (size_t(found) < time.size())
            StartCountDown(time[size_t(found)]);
        else {
            Log::Error("Timer on '{}': level {} has no time limit (entry {} of time); the level is not timed", name(),
                       levels[size_t(found)], found);
            ShowText(false);
        }
    }
    MainConroller* level = MainConroller::Instance.get();
    if (level && level->taskController)
        level->taskController->MissionCompleted.Subscribe(this, &Timer::PlayerCompletedMission);
}

void Timer::StartCountDown(float seconds) {
    residualTime = seconds;
    UpdateText();
    StartCoroutine(CountDown());
}

Routine Timer::CountDown() {
    for (;;) {
        if (!(residualTime > 0)) {
            TimeRunOut.Invoke();
            co_return;
        }
        // Game time: the clock stands still while the game is paused.
        co_await WaitSeconds(1);
        residualTime -= 1;
        UpdateText();
    }
}

// Seven significant digits at most, so that 2.5 - 1 shows 1.5 and a whole number shows as 60.
void Timer::UpdateText() {
    if (timerText) timerText->text = fmt::format("{:.7g}", std::max(0.0f, residualTime));
}

void Timer::PlayerCompletedMission() { missionComplete = true; }

// A run-out after the mission was won only clears the clock away. Otherwise the level is lost
// on the "Time's up!" screen: the strength-lost screen would tell the player the wrong story,
// and it stays shut while a car knock-down holds it, which would let the time run out for nothing.
void Timer::OnTimeRunOut() {
    if (missionComplete) {
        gameObject().SetActive(false);
        return;
    }
    if (Control::control) Control::control->GameOverTime();
}

ENGINE_COMPONENT(Timer) {
    type.Field("timerText", &Timer::timerText)
        .Field("residualTime", &Timer::residualTime)
        .Field("levels", &Timer::levels)
        .Field("time", &Timer::time)
        .Field("missionComplete", &Timer::missionComplete)
        .Method("UpdateText", &Timer::UpdateText)
        .Method("PlayerCompletedMission", &Timer::PlayerCompletedMission)
        .Method("OnTimeRunOut", &Timer::OnTimeRunOut);
}
