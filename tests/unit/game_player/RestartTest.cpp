// The brumblet's re-creation after a knock-out: the stand-in counts its fixed steps and, on the
// 101st, brings the brumblet back at its respawn place, whole: camera, controls, HUD, counters and
// the mission go on with it.
#include "engine/anim/Anim.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UI.h"
#include "game/level/MainConroller.h"
#include "game/level/Restart.h"
#include "game/missions/TaskController.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace engine;

namespace {

constexpr double kDt = 0.02;

class RestartSteps : public testing_support::RuntimeTest {};

TEST_F(RestartSteps, TheObjectIsCreatedOnThe101stFixedStepWhateverTheFrameLength) {
    // Frames of one fixed step, frames shorter than a step (some with none) and longer ones.
    for (double dt : {0.02, 0.013, 0.05}) {
        SCOPED_TRACE(dt);
        World::Reset();
        GameObject* carrier = World::CreateObject("Carrier");
        auto* added = carrier->AddComponent<Restart>();
        added->objname = "PropBench";
        added->reP = {3, 1, 2};
        added->reR = {0, 90, 0};
        Ref<Restart> restart = added;
        int lastT = 0, frames = 0;
        GameObject* made = nullptr;
        for (int f = 0; f < 1000 && !made; ++f) {
            RunFrames(1, dt);
            made = World::Find("PropBench");
            ++frames;
            if (restart) {
                lastT = restart->t;
                if (lastT <= Restart::kSteps) {
                    EXPECT_EQ(made, nullptr) << "t " << lastT;
                }
            }
        }
        ASSERT_NE(made, nullptr);
        // The frame before showed at most 100 steps; the one that made it held the 101st.
        EXPECT_LE(lastT, Restart::kSteps);
        EXPECT_GE(lastT, Restart::kSteps + 1 - int(std::ceil(dt / 0.02)));
        EXPECT_NEAR(frames, 101 * 0.02 / dt, 1.5);
        RunFrames(1, dt);
        EXPECT_FALSE(restart) << "the carrier is gone";
        EXPECT_NEAR(glm::distance(made->transform().position(), Vec3(3, 1, 2)), 0, 1e-4f);
        EXPECT_NEAR(made->transform().eulerAngles().y, 90, 1e-3f);
        EXPECT_EQ(World::FindObjectsOfType<Restart>().size(), 0u);
    }
}

TEST_F(RestartSteps, AMissingTemplateLogsOneLineAndTheStandInStays) {
    GameObject* carrier = World::CreateObject("Carrier");
    carrier->AddComponent<Restart>()->objname = "NoSuchThing";
    RunFrames(300, kDt);
    EXPECT_NE(World::Find("Carrier"), nullptr);
    EXPECT_EQ(log_.Count("no template 'NoSuchThing'"), 1) << testing::PrintToString(log_.Texts());
}

// --- the brumblet in the level core ---------------------------------------------------------

class Recreation : public game_test::GameDataLevelTest {
protected:
    void Load() {
        rig = LoadLevelCore();
        ASSERT_NE(rig, nullptr);
        locomotion = rig->GetComponent<Char_TP>();
        ASSERT_NE(locomotion, nullptr);
        start = rig->transform().position();
    }
    void Hold(KeyCode key, int frames) {
        int f = Time::frameCount() + 1;
        input->events.insert({f, {InputEvent::Kind::KeyDown, 0, {0, 0}, key}});
        input->events.insert({f + frames, {InputEvent::Kind::KeyUp, 0, {0, 0}, key}});
        RunFrames(frames + 2, kDt);
    }
    // What a car's knock-out leaves: the rig switched off (or its body gone too) and the
    // knocked-out stand-in, named like the body, waiting to bring it back at the respawn place.
    Ref<Restart> KnockOut(bool bodyLost) {
        const Vec3 at = rig->transform().position();
        if (bodyLost) World::Destroy(World::Find("LevelCore/FROBBIN/PLAYER"));
        rig->SetActive(false);
        GameObject* copy = World::Instantiate("PLAYER1", at, Quaternion::identity);
        EXPECT_NE(copy, nullptr);
        if (!copy) return {};
        copy->name("PLAYER");
        Restart* restart = copy->GetComponent<Restart>();
        EXPECT_NE(restart, nullptr);
        if (!restart) return {};
        restart->reP = locomotion->reP;
        restart->reR = locomotion->reR;
        restart->objname = "PLAYER";
        return restart;
    }
    GameObject* rig = nullptr;
    Char_TP* locomotion = nullptr;
    Vec3 start{};
};

TEST_F(Recreation, TheBrumbletComesBackWholeAtItsRespawnPlaceAndPlaysOn) {
    for (bool bodyLost : {false, true}) {
        SCOPED_TRACE(bodyLost ? "its body gone: a new one from the template" : "its own body");
        World::Reset();
        Load();
        TaskController* tasks = MainConroller::Instance->taskController.get();
        // Off to the side and turned, so that the respawn place is not simply where it stands.
        Hold(KeyCode::D, 28);
        Hold(KeyCode::W, 70);
        ASSERT_GT(glm::distance(rig->transform().position(), start), 4);

        Ref<Restart> restart = KnockOut(bodyLost);
        ASSERT_TRUE(restart);
        const int health = Control::Health();
        RunFrames(100, kDt);
        EXPECT_FALSE(rig->activeSelf()) << "still out after 100 steps";
        RunFrames(2, kDt);
        EXPECT_FALSE(restart) << "the stand-in is gone";
        ASSERT_TRUE(rig->activeInHierarchy());
        EXPECT_NEAR(glm::distance(rig->transform().position(), start), 0, 1e-3f);
        EXPECT_LT(Quaternion::Angle(rig->transform().rotation(), Quaternion::identity), 0.5f);

        GameObject* body = World::Find("LevelCore/FROBBIN/PLAYER");
        ASSERT_NE(body, nullptr);
        int bodies = 0;
        for (GameObject* go : World::SceneObjects()) bodies += go->name() == "PLAYER";
        EXPECT_EQ(bodies, 1) << "one body, in the rig";
        EXPECT_TRUE(locomotion->enabled());
        EXPECT_EQ(locomotion->plAnimator.get(), body->GetComponent<Animator>());
        ASSERT_NE(Control::control->bazooka.get(), nullptr);
        EXPECT_TRUE(Control::control->bazooka->transform().IsChildOf(body->transform()));
        EXPECT_EQ(MainConroller::Instance->taskController.get(), tasks);
        EXPECT_EQ(Control::Health(), health);

        // The controls walk it onto the coin ahead: the gold and the mission count it, the HUD shows it.
        const int gold = Control::score;
        Text* amount = World::Find("LevelCore/HUD/Gold/Amount")->GetComponent<Text>();
        Hold(KeyCode::W, 40);
        EXPECT_GT(rig->transform().position().z - start.z, 3);
        EXPECT_EQ(Control::score, gold + 5);
        EXPECT_EQ(amount->text, std::to_string(Control::score));
        GameObject* camera = World::Find("LevelCore/CameraRig");
        ASSERT_NE(camera, nullptr);
        EXPECT_LT(glm::distance(camera->transform().position(), rig->transform().position()), 15);
        EXPECT_EQ(log_.Count("Restart"), 0) << testing::PrintToString(log_.Texts());
    }
}

}  // namespace
