#pragma once

#include "engine/core/Engine.h"

// The saved progress: gold, free-roam level, unlocked missions and the vitals' maxima.
class PlayerData : public engine::Behaviour {
public:
    // Missions are numbered 1 to kMissionCount; 0 is the free regime.
    static constexpr int kMissionCount = 30;

    static engine::Ref<PlayerData> instance;
    static int scores;
    static int playerLevel;
    static int missionLevel;
    static int highestLevel;
    static int maxHealth;
    static int maxEnegry;
    static int maxHunger;

    // What a save can hold: values read outside these are clamped into them with a warning, so
    // that nothing computed from them overflows.
    static constexpr int kMaxGold = 999'999'999;
    static constexpr int kMaxPlayerLevel = 10'000'000;
    static constexpr int kMaxVital = 1'000'000;

    void Awake() override;

    void LoadData();
    void LoadDefault();
    void SaveData();
    void ClearData();
    // Winning the highest unlocked mission unlocks the next one, up to the last; true when it did.
    static bool UnlockNextMission();
};
