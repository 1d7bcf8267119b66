// The town's aggressive men are shown only near the brumblet: beyond 20 they stand switched off
// where they were, and they come back and act again once within it; the pedestrians, tagged
// "Men" too, are left to their own activators.
#include "engine/store/PlayerPrefs.h"
#include "game/npc/ManAI.h"
#include "game/npc/PeopleAI.h"
#include "game/perf/Hide.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using namespace engine;

namespace {

class MenHideTown : public game_test::GameDataLevelTest {
protected:
    void SetUp() override {
        GameDataLevelTest::SetUp();
        ASSERT_TRUE(LoadTown(0));
        RunFrames(40, 1.0 / 60);  // past the pedestrian activators' first check
        body = World::Find("PLAYER");
        ASSERT_NE(body, nullptr);
    }
    float ToBody(GameObject* go) const {
        return Vector3::Distance(go->transform().position(), body->transform().position());
    }
    GameObject* body = nullptr;
};

TEST_F(MenHideTown, FarMenAreOffAndStillWhileThePedestriansNearbyWalk) {
    int men = 0;
    for (const Ref<GameObject>& m : Hide::men) {
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->CompareTag("Bot")) << m->name();
        EXPECT_EQ(m->activeSelf(), ToBody(m.get()) <= 20) << m->name();
        ++men;
    }
    EXPECT_GE(men, 10);  // the mission-only figures are gone in the free regime

    int walkers = 0;
    for (GameObject* go : World::SceneObjects()) {
        auto* p = go->GetComponent<PeopleAI>();
        if (!p || !go->CompareTag("Men")) continue;
        const Vec3 d = go->transform().position() - body->transform().position();
        if (std::hypot(d.x, d.z) > 58) continue;  // a little inside: they walk between checks
        EXPECT_TRUE(go->activeSelf()) << go->name() << " at " << ToBody(go);
        ++walkers;
    }
    EXPECT_GT(walkers, 5);  // the streets round the start are not emptied at 20

    GameObject* far = Hide::men.front().get();
    const Vec3 was = far->transform().position();
    RunFrames(120, 1.0 / 60);
    EXPECT_FALSE(far->activeSelf());
    EXPECT_EQ(far->transform().position(), was);
}

TEST_F(MenHideTown, AManBroughtWithinRangeComesBackAndMovesAgain) {
    GameObject* man = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (const Ref<GameObject>& m : Hide::men)
        if (ToBody(m.get()) < best && m->GetComponent<ManAI>()->isOn) best = ToBody(m.get()), man = m.get();
    ASSERT_NE(man, nullptr);
    ASSERT_GT(best, 20);
    ASSERT_FALSE(man->activeSelf());

    // Set the scene up: the man stands on the sidewalk a little ahead of the brumblet.
    man->transform().position(body->transform().position() + Vec3(0, 0, 12));
    RunFrames(2, 1.0 / 60);
    ASSERT_TRUE(man->activeSelf());
    const Vec3 back = man->transform().position();
    RunFrames(180, 1.0 / 60);
    EXPECT_TRUE(man->activeSelf());
    EXPECT_GT(Vector3::Distance(man->transform().position(), back), 0.5f);
}

TEST_F(MenHideTown, AManHiddenInTheMiddleOfAnAttackAttacksAgainWhenBack) {
    GameObject* man = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (const Ref<GameObject>& m : Hide::men) {
        auto* ai = m->GetComponent<ManAI>();
        if (ai->isOn && ai->damage > 0 && ai->headButted < 3 && ToBody(m.get()) < best)
            best = ToBody(m.get()), man = m.get();
    }
    ASSERT_NE(man, nullptr);
    auto* ai = man->GetComponent<ManAI>();
    const Vec3 home = man->transform().position();

    // Set the scene up: the man beside the brumblet, chasing it, until he strikes.
    man->transform().position(body->transform().position() + Vec3(0, 0, 1.5f));
    RunFrames(2, 1.0 / 60);
    ASSERT_TRUE(man->activeSelf());
    ai->SetState(2);
    for (int i = 0; i < 120 && ai->canAttack; ++i) RunFrames(1, 1.0 / 60);
    ASSERT_FALSE(ai->canAttack) << "he never struck";

    // Carried off in the middle of it: hidden, and kept away longer than an attack lasts.
    man->transform().position(home);
    RunFrames(90, 1.0 / 60);
    ASSERT_FALSE(man->activeSelf());

    // Back by the brumblet, he chases and hits it again.
    const int before = Control::Health();
    man->transform().position(body->transform().position() + Vec3(0, 0, 1.5f));
    bool struck = false;
    for (int i = 0; i < 300 && !struck; ++i) {
        RunFrames(1, 1.0 / 60);
        struck = Control::Health() < before;
    }
    EXPECT_TRUE(man->activeSelf());
    EXPECT_TRUE(struck) << "a man hidden mid-attack never attacked again";
    EXPECT_EQ(ai->state, 2);
}

}  // namespace
