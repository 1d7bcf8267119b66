// The town's traffic, headless through the frame loop: cars queue at a red light behind one
// another instead of driving into each other, the loop vehicles go round the fountain, and the
// streets round a resting brumblet do not empty.
#include "engine/store/PlayerPrefs.h"
#include "game/services/PlayerData.h"
#include "game/traffic/CarAI.h"
#include "game/traffic/CarDriver1.h"
#include "tests/support/JsonFile.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace engine;

namespace {

constexpr double kDt = 0.02;

class TownTraffic : public game_test::GameDataLevelTest {
protected:
    void Load() {
        PlayerPrefs::SetInt("Help", 1);  // a returning player: the tutorial has been seen
        PlayerData::missionLevel = 0;
        ASSERT_TRUE(World::LoadSceneNow("suburbScene")) << testing::PrintToString(log_.Texts());
        RunFrames(1, kDt);
    }
    static Vec3 At(const std::string& name) { return World::Find(name)->transform().position(); }
};

TEST_F(TownTraffic, ThreeCarsQueueAtTheRedLightAndDriveOnInTurn) {
    Load();
    const Json landmarks =
        testing_support::ReadJsonFile(std::string(BRUMBLET_TEST_FIXTURES) + "/../../tools/town/landmarks.json");
    const Json& queue = landmarks["queue_at_red_light"];
    GameObject* light = World::Find("CarNetwork/" + queue["node"].get<std::string>());
    ASSERT_NE(light, nullptr);
    const Vec3 stop = light->transform().position();
    const std::string names[3] = {"RoamingTraffic/Queued0", "RoamingTraffic/Queued1", "RoamingTraffic/Queued2"};
    CarAI* cars[3];
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(World::Find(names[k]), nullptr) << names[k];
        cars[k] = World::Find(names[k])->GetComponent<CarAI>();
    }

    // They drive south (falling z) to the light; the first stops at it, the others close up behind.
    bool queued = false;
    float closest = 1e9f;
    for (int f = 0; f < 400 && !queued; ++f) {
        RunFrames(1, kDt);
        for (int k = 0; k < 2; ++k) closest = std::min(closest, At(names[k + 1]).z - At(names[k]).z);
        queued = cars[0]->speed == 0 && glm::distance(At(names[0]), stop) <= 3.5f && cars[1]->speed == 0 &&
                 cars[1]->DefSpeed() == 0 && cars[2]->speed == 0 && cars[2]->DefSpeed() == 0;
    }
    ASSERT_TRUE(queued) << "the three never stood in a queue";
    EXPECT_LT(At(names[0]).z, At(names[1]).z);
    EXPECT_LT(At(names[1]).z, At(names[2]).z);
    // Never closer than a car's length: each stopped behind the back of the one ahead.
    EXPECT_GT(closest, 4.7f);

    // Then each drives up to the light in its turn and on over the crossing.
    int reached[3] = {-1, -1, -1}, left[3] = {-1, -1, -1};
    for (int f = 0; f < 1500 && left[2] < 0; ++f) {
        RunFrames(1, kDt);
        for (int k = 0; k < 3; ++k) {
            const float d = glm::distance(At(names[k]), stop);
            if (reached[k] < 0 && d <= 3.5f) reached[k] = f;
            if (reached[k] >= 0 && left[k] < 0 && d > 5) left[k] = f;
        }
    }
    ASSERT_GE(left[2], 0) << "the last one never got over the light";
    EXPECT_LT(left[0], left[1]);
    EXPECT_LT(left[1], left[2]);
}

}  // namespace
