#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

#include <vector>

// The mission clock: on a timed level it counts down in whole seconds of game time and, when the
// time runs out before the mission is complete, loses the level; elsewhere it stays hidden.
class Timer : public engine::Behaviour {
public:
    engine::Ref<engine::Text> timerText;
    float residualTime = 0;
    std::vector<int> levels;
    std::vector<float> time;  // the limit in seconds of the level at the same index of `levels`
    bool missionComplete = false;
    engine::Event<> TimeRunOut;

    void StartCountDown(float seconds);
    void UpdateText();
    void PlayerCompletedMission();
    void OnTimeRunOut();

    void Start() override;

private:
    engine::Routine CountDown();
    void ShowText(bool show);
};
