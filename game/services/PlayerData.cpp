#include "game/services/PlayerData.h"

#include "engine/store/PlayerPrefs.h"
#include "game/player/Control.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

using namespace engine;

Ref<PlayerData> PlayerData::instance;
int PlayerData::scores = 0;
int PlayerData::playerLevel = 0;
int PlayerData::missionLevel = 0;
int PlayerData::highestLevel = 0;
int PlayerData::maxHealth = 0;
int PlayerData::maxEnegry = 0;
int PlayerData::maxHunger = 0;

void PlayerData::Awake() {
    if (!instance) {
        World::DontDestroyOnLoad(&transform().root().gameObject());
        instance = this;
        LoadData();
    } else if (instance.get() != this) {
        // The copy a reloaded scene brings along.
        World::Destroy(&gameObject());
    }
}

void PlayerData::LoadData() {
    if (!PlayerPrefs::HasKey("GoldCurrent")) {
        LoadDefault();
        return;
    }
    std::string clamped;
    // A missing key reads 0; a stored value outside what the game can reach is put back in range.
    auto read = [&clamped](const char* key, int lo, int hi) {
        const int v = PlayerPrefs::GetInt(key);
        if (!PlayerPrefs::HasKey(key) || (v >= lo && v <= hi)) return v;
        const int in = std::clamp(v, lo, hi);
        clamped += fmt::format("{}{} {} to {}", clamped.empty() ? "" : ", ", key, v, in);
        return in;
    };
    scores = read("GoldCurrent", 0, kMaxGold);
    playerLevel = read("PlayerLevel", 0, kMaxPlayerLevel);
    highestLevel = read("HigestLevel", 0, 30);
    maxHealth = read("MaxHealth", 0, kMaxVital);
    maxEnegry = read("MaxEnegry", 0, kMaxVital);
    maxHunger = read("MaxHunger", 0, kMaxVital);
    if (!clamped.empty()) Log::Warning("saved progress out of range, clamped: {}", clamped);
    // The live gold counter follows the save until a level's controller takes it over, so that a
    // save made before that never writes a stale 0 over the stored gold.
    Control::score = scores;
}

void PlayerData::LoadDefault() {
    scores = 0;
    playerLevel = 1;
    highestLevel = 1;
    maxHealth = maxEnegry = maxHunger = 100;
    Control::score = scores;
    SaveData();
}

void PlayerData::SaveData() {
    scores = Control::score;
    PlayerPrefs::SetInt("GoldCurrent", scores);
    PlayerPrefs::SetInt("PlayerLevel", playerLevel);
    PlayerPrefs::SetInt("HigestLevel", highestLevel);
    PlayerPrefs::SetInt("MaxHealth", maxHealth);
    PlayerPrefs::SetInt("MaxEnegry", maxEnegry);
    PlayerPrefs::SetInt("MaxHunger", maxHunger);
    PlayerPrefs::Save();
}

bool PlayerData::UnlockNextMission() {
    if (missionLevel >= kMissionCount || missionLevel != highestLevel) return false;
    highestLevel = missionLevel + 1;
    return true;
}

void PlayerData::ClearData() {
    PlayerPrefs::DeleteAll();
    // Erasing is meant to last even if the game is killed before its next save.
    PlayerPrefs::Save();
}

ENGINE_COMPONENT(PlayerData) {
    type.Method("LoadData", &PlayerData::LoadData)
        .Method("LoadDefault", &PlayerData::LoadDefault)
        .Method("SaveData", &PlayerData::SaveData)
        .Method("ClearData", &PlayerData::ClearData)
        .ClassField("instance", &PlayerData::instance)
        .ClassField("scores", &PlayerData::scores)
        .ClassField("playerLevel", &PlayerData::playerLevel)
        .ClassField("missionLevel", &PlayerData::missionLevel)
        .ClassField("highestLevel", &PlayerData::highestLevel)
        .ClassField("maxHealth", &PlayerData::maxHealth)
        .ClassField("maxEnegry", &PlayerData::maxEnegry)
        .ClassField("maxHunger", &PlayerData::maxHunger);
}
