// The one rule that unlocks missions: winning the highest unlocked one opens the next, up to the last.
#include "game/services/PlayerData.h"

#include <gtest/gtest.h>

namespace {

// A table of mission and highest-unlocked pairs is run through PlayerData::UnlockNextMission,
// checking both its return value and the highest level it leaves behind. The function takes no
// arguments and works on static fields, so each row sets both before the call.
struct UnlockCase {
    const char* name;
    int mission, highest;
    bool unlocks;
    int highestAfter;
};

TEST(UnlockNextMission, OnlyTheHighestUnlockedMissionBelowTheLastOpensTheNext) {
    const UnlockCase table[] = {
        {"the highest one", 1, 1, true, 2},
        {"an old one played again", 5, 7, false, 7},
        {"the last one", PlayerData::kMissionCount, PlayerData::kMissionCount, false, PlayerData::kMissionCount},
        {"the one before the last", PlayerData::kMissionCount - 1, PlayerData::kMissionCount - 1, true,
         PlayerData::kMissionCount},
        {"the free regime", 0, 1, false, 1},
    };
    // These statics outlive the test, so the values found here are put back after the loop for
    // whatever runs next in the process.
    const int mission = PlayerData::missionLevel, highest = PlayerData::highestLevel;
    for (const UnlockCase& c : table) {
        SCOPED_TRACE(c.name);
        PlayerData::missionLevel = c.mission;
        PlayerData::highestLevel = c.highest;
        EXPECT_EQ(PlayerData::UnlockNextMission(), c.unlocks);
        EXPECT_EQ(PlayerData::highestLevel, c.highestAfter);
    }
    PlayerData::missionLevel = mission;
    PlayerData::highestLevel = highest;
}

}  // namespace
