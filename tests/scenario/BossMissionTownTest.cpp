// The boss missions in the real town as a player meets them: the briefing says what helps, and
// the rocket box it names lies near where the level starts; close up, the boss's health bar
// stays on the screen.
#include "engine/store/PlayerPrefs.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/npc/HealthIndicator.h"
#include "game/services/PlayerData.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <limits>

using namespace engine;

namespace {

constexpr double kDt = 0.02;

class BossMissionTown : public game_test::GameDataLevelTest {
protected:
    void Play(int mission) {
        ASSERT_TRUE(LoadTown(mission));
        RunFrames(40, kDt);
        rig = World::Find("LevelCore/FROBBIN");
        ASSERT_NE(rig, nullptr);
    }
    GameObject* rig = nullptr;
};

float NearestRocketBox(Vec3 from) {
    float best = std::numeric_limits<float>::infinity();
    for (GameObject* go : World::SceneObjects())
        if (go->name() == "AmmoBoxes")
            for (Transform* box : go->transform().children())
                best = std::min(best, Vector3::Distance(box->position(), from));
    return best;
}

struct BriefingCase {
    int mission;
    float boxWithin;  // metres from the level's start
};

class BossBriefing : public BossMissionTown, public testing::WithParamInterface<BriefingCase> {};

TEST_P(BossBriefing, NamesTheRocketBoxThatLiesNearTheStart) {
    const BriefingCase c = GetParam();
    Play(c.mission);
    const std::string& briefing = MainConroller::Instance->taskController->descriptions[size_t(c.mission)];
    EXPECT_THAT(briefing, testing::HasSubstr("rocket"));
    EXPECT_THAT(briefing, testing::Not(testing::HasSubstr("past Oak Street")));
    EXPECT_LT(NearestRocketBox(rig->transform().position()), c.boxWithin);
}

INSTANTIATE_TEST_SUITE_P(Bosses, BossBriefing, testing::Values(BriefingCase{20, 25}, BriefingCase{30, 60}),
                         [](const auto& info) { return "Mission" + std::to_string(info.param.mission); });

TEST_F(BossMissionTown, KingKongsBarStaysOnTheScreenCloseUp) {
    Play(20);
    GameObject* kong = nullptr;
    for (GameObject* go : World::SceneObjects())
        if (go->name() == "Kingkong001") kong = go;
    ASSERT_NE(kong, nullptr);
    // The brumblet squares up to him, two metres off; near him, he is switched on.
    const Vec3 at = kong->transform().position() + kong->transform().forward() * 2.0f;
    const Vec3 d = kong->transform().position() - at;
    rig->transform().position(at + Vec3(0, 0.2f, 0));
    rig->transform().eulerAngles({0, std::atan2(d.x, d.z) * 180.0f / float(M_PI), 0});
    RunFrames(5, kDt);
    ASSERT_TRUE(kong->activeInHierarchy());
    auto* bar = kong->GetComponentInChildren<HealthIndicator>();
    ASSERT_NE(bar, nullptr);
    for (int i = 0; i < 30; ++i) {
        RunFrames(1, kDt);
        const Vec3 v = Camera::main()->WorldToViewportPoint(bar->transform().position());
        ASSERT_GT(v.z, 0) << "frame " << i;
        ASSERT_GE(v.y, 0) << "frame " << i;
        ASSERT_LE(v.y, 0.95f) << "frame " << i << ": the bar is off the top of the screen";
    }
}

}  // namespace
