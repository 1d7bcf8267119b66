// Objects of the one town scene sorted out by the mission being played, in a small scene.
#include "engine/ui/UI.h"
#include "game/level/DebugTextlvl.h"
#include "game/level/DestroyIfLevelDoesntMatch.h"
#include "game/level/SetInactiveOnLevel.h"
#include "game/services/PlayerData.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

using namespace engine;

namespace {

// --- level-bound objects ----------------------------------------------------------------------

class LevelBound : public testing_support::RuntimeTest {
protected:
    void Load(int mission) {
        World::Reset();
        // The mission must be set before the scene loads, because the level-bound components
        // compare their level number with it when they start up.
        PlayerData::missionLevel = mission;
        const auto file = WriteFile("bound.json", R"({"objects": [
            {"name": "Everywhere"},
            {"name": "Free", "components": [{"type": "DestroyIfLevelDoesntMatch", "levelNumber": 0}]},
            {"name": "Zombie", "components": [{"type": "DestroyIfLevelDoesntMatch", "levelNumber": 10}]},
            {"name": "Boss", "components": [{"type": "DestroyIfLevelDoesntMatch", "levelNumber": 20}]},
            {"name": "Hooligan"},
            {"name": "Rule", "components": [{"type": "SetInactiveOnLevel", "levelNumber": 7, "makeMeInactive": {"ref": "Hooligan"}}]},
            {"name": "Label", "components": [{"type": "Text", "text": "?"}, {"type": "DebugTextlvl", "text": {"ref": "Label"}}]}
        ]})");
        // A failed ASSERT returns from this helper only, so the caller carries on with its checks
        // even when the scene did not load.
        ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
        // The frames give the components time to act and removed objects time to leave the world
        // before anything is looked up.
        RunFrames(2);
    }
};

TEST_F(LevelBound, EachObjectStandsOnlyWhereItsLevelSays) {
    // Each flag says whether World::Find should still return that object once the scene has
    // settled.
    struct Case {
        int mission;
        bool free, zombie, boss, hooligan;
    };
    // Level number 0 is matched like the others and is no wildcard: Free stands in mission 0 and
    // is gone in 7, 10 and 20. Hooligan works the other way round, missing only in mission 7, the
    // number its rule names.
    for (const Case c : {Case{0, true, false, false, true}, Case{7, false, false, false, false},
                         Case{10, false, true, false, true}, Case{20, false, false, true, true}}) {
        Load(c.mission);
        SCOPED_TRACE(c.mission);
        EXPECT_NE(World::Find("Everywhere"), nullptr);
        EXPECT_EQ(World::Find("Free") != nullptr, c.free);
        EXPECT_EQ(World::Find("Zombie") != nullptr, c.zombie);
        EXPECT_EQ(World::Find("Boss") != nullptr, c.boss);
        EXPECT_EQ(World::Find("Hooligan") != nullptr, c.hooligan);
        // The label starts as "?", so the mission number can only have come from the component.
        EXPECT_EQ(World::Find("Label")->GetComponent<Text>()->text, std::to_string(c.mission));
    }
}

}  // namespace
