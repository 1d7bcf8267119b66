#pragma once

#include "engine/core/Engine.h"

// The saved progress: gold, free-roam level, unlocked missions and the vitals' maxima.
class PlayerData : public engine::Behaviour {
public:
    static engine::Ref<PlayerData> instance;
    static int scores;
    static int playerLevel;
    static int missionLevel;
    static int highestLevel;
    static int maxHealth;
    static int maxEnegry;
    static int maxHunger;

    void Awake() override;

    void LoadData();
    void LoadDefault();
    void SaveData();
    void ClearData();
};
