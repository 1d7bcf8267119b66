// The town is one scene for every mission: its mission-only figures stand in it only in their
// own mission, and the level's title names the mission.
#include "engine/store/PlayerPrefs.h"
#include "game/level/SetInactiveOnLevel.h"
#include "game/missions/ItemType.h"
#include "game/npc/ManAI.h"
#include "game/perf/Hide.h"
#include "game/services/PlayerData.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace engine;

namespace {

class LevelBoundTown : public game_test::GameDataLevelTest {};

int Figures(ItemType kind) {
    int n = 0;
    for (GameObject* go : World::SceneObjects())
        if (auto* m = go->GetComponent<ManAI>(); m && m->itemType == kind) ++n;
    return n;
}

TEST_F(LevelBoundTown, EachBossAndRareFigureIsInTheTownOnlyInItsMission) {
    const std::vector<std::pair<ItemType, int>> onlyIn = {
        {ItemType::Zombi, 10}, {ItemType::Kingkong, 20}, {ItemType::Bicers, 28}, {ItemType::Godzila, 30}};
    for (int mission : {0, 10, 20, 28, 30}) {
        SCOPED_TRACE("mission " + std::to_string(mission));
        ASSERT_TRUE(LoadTown(mission));
        RunFrames(2, 0.02);
        for (auto [kind, level] : onlyIn) {
            if (level == mission) {
                EXPECT_GT(Figures(kind), 0) << int(kind);
            } else {
                EXPECT_EQ(Figures(kind), 0) << int(kind);
            }
        }
        // The hooligan of the sports field keeps out of King Kong's fight: switched off before the
        // men's Hide looks, so it never shows him; in other missions Hide owns him.
        GameObject* rules = World::Find("LevelRules");
        ASSERT_NE(rules, nullptr);
        GameObject* hooligan = rules->GetComponent<SetInactiveOnLevel>()->makeMeInactive.get();
        ASSERT_NE(hooligan, nullptr);
        const bool owned = std::any_of(Hide::men.begin(), Hide::men.end(),
                                       [&](const Ref<GameObject>& m) { return m.get() == hooligan; });
        EXPECT_EQ(owned, mission != 20);
        if (mission == 20) {
            EXPECT_FALSE(hooligan->activeSelf());
        }
        EXPECT_GT(Figures(ItemType::Dog), 0);  // everyone else walks every mission
        World::Reset();
        Registry::ResetClassState();
    }
}

}  // namespace
