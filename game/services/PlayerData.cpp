#include "game/services/PlayerData.h"

#include "engine/store/PlayerPrefs.h"
#include "game/player/Control.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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
    // Only a store without any key is a new player's (the tutorial's own key aside, which says
    // nothing of progress): one that holds some has been damaged, and each key it lost starts
    // again from its own default while the rest is kept.
    if (PlayerPrefs::KeyCount() == int(PlayerPrefs::HasKey("Help"))) {
        LoadDefault();
        return;
    }
    struct Key {
        std::string_view name;
        int& field;
        int fallback, lo, hi;
    };
    const Key keys[] = {{"GoldCurrent", scores, 0, 0, kMaxGold},
                        {"PlayerLevel", playerLevel, 1, 0, kMaxPlayerLevel},
                        {"HigestLevel", highestLevel, 1, 0, kMissionCount},
                        {"MaxHealth", maxHealth, 100, 0, kMaxVital},
                        {"MaxEnegry", maxEnegry, 100, 0, kMaxVital},
                        {"MaxHunger", maxHunger, 100, 0, kMaxVital}};
    std::string clamped;
    std::vector<std::string_view> missing;
    for (const Key& k : keys) {
        if (!PlayerPrefs::HasKey(k.name)) {
            k.field = k.fallback;
            missing.push_back(k.name);
            continue;
        }
        // A stored value outside what the game can reach is put back in range.
        const int v = PlayerPrefs::GetInt(k.name);
        k.field = std::clamp(v, k.lo, k.hi);
        if (k.field != v) clamped += fmt::format("{}{} {} to {}", clamped.empty() ? "" : ", ", k.name, v, k.field);
    }
    if (!missing.empty()) PlayerPrefs::ReportMissing(missing, "those start from their defaults");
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
