// A man chasing the brumblet in the real town when a car knocks it out: while the brumblet is
// out (its body switched off, the stand-in lying in the road) he deals no damage; once it is back
// on its feet at its respawn place he takes the chase up again and hits it.
#include "engine/store/PlayerPrefs.h"
#include "game/level/Restart.h"
#include "game/npc/ManAI.h"
#include "game/perf/Hide.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"
#include "game/traffic/CarAI.h"
#include "game/traffic/CarHit.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <limits>

using namespace engine;

namespace {

constexpr double kDt = 0.02;

class MenKnockOutTown : public game_test::FreeRoamTownTest {
protected:
    static GameObject* StandIn() {
        for (GameObject* go : World::SceneObjects())
            if (go->name() == "PLAYER" && go->GetComponent<Restart>()) return go;
        return nullptr;
    }
    // The nearest man of the town that chases and hits, on the kerb beside the brumblet and
    // chasing it in Market Street 6 units south of where it started (and will be brought back),
    // and a car of the town coming down the street at it.
    ManAI* ChasingManAndCar(Vec3 start, GameObject*& car) {
        ManAI* man = nullptr;
        float best = std::numeric_limits<float>::infinity();
        for (const Ref<GameObject>& m : Hide::men) {
            auto* ai = m->GetComponent<ManAI>();
            const float d = Vector3::Distance(m->transform().position(), start);
            if (ai->isOn && ai->damage > 0 && ai->headButted < 3 && d < best) best = d, man = ai;
        }
        if (!man) return nullptr;
        const Vec3 knockAt = start + Vec3(0, 0, -6);
        rig->transform().position(knockAt);
        man->transform().position(knockAt + Vec3(0, 0, 2.2f));
        RunFrames(2, kDt);
        if (!man->gameObject().activeSelf()) return nullptr;
        man->SetState(2);
        GameObject* goal = World::CreateObject("CarGoal");
        goal->transform().position(knockAt + Vec3(-60, 0, 0));
        car = World::Instantiate("CarSedanRed", knockAt + Vec3(16, 0.22f, 0), Quaternion::Euler(0, -90, 0));
        if (car) car->GetComponent<CarAI>()->curNode = goal;
        return man;
    }
};

TEST_F(MenKnockOutTown, AManLeavesTheKnockedOutBrumbletAloneAndHitsItAgainWhenItIsBack) {
    const Vec3 start = rig->transform().position();
    GameObject* car = nullptr;
    ManAI* man = ChasingManAndCar(start, car);
    ASSERT_NE(man, nullptr);
    ASSERT_NE(car, nullptr);

    GameObject* standIn = nullptr;
    for (int f = 0; f < 300 && !standIn; ++f) {
        RunFrames(1, kDt);
        standIn = StandIn();
    }
    ASSERT_NE(standIn, nullptr) << "the car never knocked the brumblet out";
    ASSERT_FALSE(rig->activeSelf());

    // Out for 101 fixed steps: the man by the stand-in never hurts it.
    const int knocked = Control::Health();
    int outFrames = 0;
    while (!rig->activeSelf() && outFrames < 200) {
        RunFrames(1, kDt);
        ++outFrames;
        ASSERT_EQ(Control::Health(), knocked) << "hit while knocked out, " << outFrames << " frames in";
    }
    ASSERT_TRUE(rig->activeSelf()) << "the brumblet never came back";
    EXPECT_GT(outFrames, 90);
    EXPECT_EQ(StandIn(), nullptr);
    EXPECT_TRUE(man->isOn);
    EXPECT_TRUE(man->gameObject().activeSelf()) << "kept in sight: within 20 of the body";
    EXPECT_LT(Vector3::Distance(rig->transform().position(), start), 0.5f);

    // Back on its feet 6 units away: he comes after it and strikes.
    bool hit = false;
    for (int f = 0; f < 400 && !hit; ++f) {
        RunFrames(1, kDt);
        hit = Control::Health() < knocked;
    }
    EXPECT_TRUE(hit) << "he never attacked the brumblet again; man at "
                     << Vector3::Distance(man->transform().position(), rig->transform().position());
    EXPECT_EQ(man->state, 2);
}

// A car without a knock-out volume throws the brumblet as a ragdoll instead: it stays switched
// on, lying in the road with its legs off, and the man beside it leaves it alone all the same.
TEST_F(MenKnockOutTown, AManLeavesTheBrumbletThrownAsARagdollAlone) {
    const Vec3 start = rig->transform().position();
    GameObject* car = nullptr;
    ManAI* man = ChasingManAndCar(start, car);
    ASSERT_NE(man, nullptr);
    ASSERT_NE(car, nullptr);
    for (CarHit* volume : car->GetComponentsInChildren<CarHit>()) volume->enabled(false);
    auto* legs = rig->GetComponent<Char_TP>();
    ASSERT_NE(legs, nullptr);

    for (int f = 0; f < 300 && legs->enabled(); ++f) RunFrames(1, kDt);
    ASSERT_FALSE(legs->enabled()) << "the car never threw the brumblet";
    ASSERT_TRUE(rig->activeSelf()) << "thrown, not switched off";
    EXPECT_EQ(StandIn(), nullptr);

    // The car's two blows land in the contact's step; from then on nothing until it is up again,
    // though he keeps by its side as it rolls.
    const int thrown = Control::Health();
    int outFrames = 0;
    while (!legs->enabled() && outFrames < 2000) {
        const Vec3 body = rig->transform().position();
        man->transform().position(Vec3(body.x + 1.2f, man->transform().position().y, body.z));
        RunFrames(1, kDt);
        ++outFrames;
        ASSERT_EQ(Control::Health(), thrown)
            << "hit while thrown, " << outFrames << " frames in, man at "
            << Vector3::Distance(man->transform().position(), rig->transform().position());
    }
    ASSERT_TRUE(legs->enabled()) << "the brumblet never got up";
    EXPECT_TRUE(man->isOn);
    EXPECT_EQ(man->state, 2);
}

}  // namespace
