// The town's traffic, headless through the frame loop: cars queue at a red light behind one
// another instead of driving into each other, and the loop vehicles go round their country lane.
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
        ASSERT_TRUE(LoadTown(0));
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

// Distance on the ground from p to the closed polyline through pts.
float OffLoop(Vec3 p, const std::vector<Vec2>& pts) {
    float best = 1e9f;
    for (size_t k = 0; k < pts.size(); ++k) {
        const Vec2 a = pts[k], b = pts[(k + 1) % pts.size()], q(p.x, p.z);
        const float t = glm::clamp(glm::dot(q - a, b - a) / glm::dot(b - a, b - a), 0.0f, 1.0f);
        best = std::min(best, glm::length(q - (a + (b - a) * t)));
    }
    return best;
}

TEST_F(TownTraffic, TheLoopVehiclesGoRoundAndRoundTheirLaneInFallingOrder) {
    Load();
    const Json landmarks =
        testing_support::ReadJsonFile(std::string(BRUMBLET_TEST_FIXTURES) + "/../../tools/town/landmarks.json");
    std::vector<Vec2> pts;
    for (const Json& p : landmarks["loops"]["points"]) pts.emplace_back(p[0].get<float>(), p[1].get<float>());
    const float ground = landmarks["grid"]["heights"]["road_top"].get<float>();
    const int n = int(pts.size());
    ASSERT_GE(n, 4);

    struct Vehicle {
        std::string name;
        CarDriver1* driver = nullptr;
        GameObject* body = nullptr;
        int last = 0, passed = 0, wraps = 0;
        float off = 0, lift = 0;
    };
    std::vector<Vehicle> vehicles;
    for (const Json& v : landmarks["loops"]["vehicles"]) {
        Vehicle w{v.get<std::string>()};
        GameObject* leader = World::Find("Loops/" + w.name + "/" + w.name + "Driver");
        w.body = World::Find("Loops/" + w.name + "/" + w.name);
        ASSERT_NE(leader, nullptr) << w.name;
        ASSERT_NE(w.body, nullptr) << w.name;
        w.driver = leader->GetComponent<CarDriver1>();
        ASSERT_NE(w.driver, nullptr) << w.name;
        ASSERT_TRUE(w.driver->Driving()) << w.name;
        EXPECT_EQ(int(w.driver->path.size()), n) << w.name;
        // Five times the town's pace, so that a whole loop takes seconds, not minutes.
        w.driver->speedMove *= 5;
        w.last = w.driver->Index();
        vehicles.push_back(w);
    }
    ASSERT_EQ(vehicles.size(), 2u);

    float apart = 1e9f;
    for (int f = 0; f < 1400; ++f) {
        RunFrames(1, kDt);
        for (Vehicle& v : vehicles) {
            const int now = v.driver->Index();
            if (now != v.last) {
                // Each point in its turn, falling, and round from the first to the last again.
                const bool next = now == v.last - 1 || (v.last == -1 && now == n - 1);
                if (!next) ADD_FAILURE() << v.name << " went from point " << v.last << " to " << now;
                if (now == n - 1) ++v.wraps;
                if (now >= 0) ++v.passed;
                v.last = now;
            }
            const Vec3 at = v.body->transform().position();
            v.off = std::max(v.off, OffLoop(at, pts));
            v.lift = std::max(v.lift, std::fabs(at.y - ground));
        }
        apart = std::min(
            apart, glm::distance(vehicles[0].body->transform().position(), vehicles[1].body->transform().position()));
    }
    for (const Vehicle& v : vehicles) {
        SCOPED_TRACE(v.name);
        EXPECT_GE(v.wraps, 1) << "never came round to its first point again";
        EXPECT_GE(v.passed, n);
        // On its lane, on the ground (the points are at its own height, so it never climbs).
        EXPECT_LT(v.off, 1.5f);
        EXPECT_LT(v.lift, 0.05f);
    }
    // Half a loop apart: they meet only on the lane's two sides, passing each other.
    EXPECT_GT(apart, 2.5f);
}

}  // namespace
