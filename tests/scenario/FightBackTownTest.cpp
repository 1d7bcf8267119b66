// A man, a dog and a policeman of the real town come after the brumblet and strike it; the
// brumblet stands where it is and kicks back with the attack key, and beats each of them.
#include "engine/store/PlayerPrefs.h"
#include "game/npc/ManAI.h"
#include "game/perf/Hide.h"
#include "game/player/Control.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <limits>

using namespace engine;

namespace {

constexpr double kDt = 0.02;

class FightBackTown : public game_test::FreeRoamTownTest, public testing::WithParamInterface<const char*> {
protected:
    // The nearest of a kind that chases and hits.
    ManAI* Nearest(const std::string& kind) const {
        ManAI* best = nullptr;
        float bestDistance = std::numeric_limits<float>::infinity();
        for (const Ref<GameObject>& m : Hide::men) {
            auto* ai = m ? m->GetComponent<ManAI>() : nullptr;
            if (!ai || !ai->isOn || ai->typeName != kind || ai->damage <= 0 || ai->headButted >= 3) continue;
            const float d = Vector3::Distance(m->transform().position(), rig->transform().position());
            if (d < bestDistance) bestDistance = d, best = ai;
        }
        return best;
    }
    void Kick() {
        const int frame = Time::frameCount() + 1;
        input->events.insert({frame, {InputEvent::Kind::KeyDown, 0, {0, 0}, KeyCode::F}});
        input->events.insert({frame + 2, {InputEvent::Kind::KeyUp, 0, {0, 0}, KeyCode::F}});
    }
};

TEST_P(FightBackTown, KicksFromWhereTheBrumbletStandsBeatWhatStrikesIt) {
    ManAI* man = Nearest(GetParam());
    ASSERT_NE(man, nullptr) << "no " << GetParam() << " in the town";
    // He is brought along the kerb 4 units from the brumblet, and set on it.
    man->transform().position(rig->transform().position() + Vec3(0, -0.56f, -4));
    RunFrames(2, kDt);
    ASSERT_TRUE(man->gameObject().activeSelf());
    man->SetState(2);

    const int full = Control::Health();
    for (int f = 0; f < 600 && Control::Health() == full; ++f) RunFrames(1, kDt);
    ASSERT_LT(Control::Health(), full) << "he never struck";

    // Kicks once a second (the attack's cool-down), not a step taken.
    float nearest = std::numeric_limits<float>::infinity();
    int kicks = 0;
    while (man->isOn && Control::Health() > 0 && kicks < 30) {
        nearest = std::min(nearest, Vector3::Distance(man->transform().position(), rig->transform().position()));
        Kick();
        ++kicks;
        RunFrames(55, kDt);
    }
    EXPECT_FALSE(man->isOn) << kicks << " kicks did not beat the " << GetParam() << "; health " << man->healthCurrent
                            << "/" << man->health;
    EXPECT_GT(Control::Health(), 0);
    // Each kick takes 2: no kick missed.
    EXPECT_EQ(kicks, (man->health + 1) / 2);
    // He never came into the brumblet's touch: the kicks reached him where he stands to strike.
    EXPECT_GT(nearest, 1.3f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FightBackTown, testing::Values("man", "dog", "police"));

}  // namespace
