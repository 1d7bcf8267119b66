// The level crossing of the real town, played through the keys. The brumblet waits at the kerb:
// the train comes with its horn, the barriers go down, a car and the walkers wait, the train
// passes and they go on. Or it stands still on the rails: the train knocks it flying, and once
// the flight has been seen the level is lost.
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/store/PlayerPrefs.h"
#include "game/level/MainConroller.h"
#include "game/npc/AI.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"
#include "game/traffic/CarAI.h"
#include "game/traffic/GizmoPoint.h"
#include "game/traffic/LevelCrossing.h"
#include "game/traffic/Train.h"
#include "tests/support/LevelFixture.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

using namespace engine;

namespace {

constexpr double kDt = 1.0 / 60;

class LevelCrossingScenario : public game_test::GameDataLevelTest {
protected:
    // The level with the brumblet set down at a point of the town before its first frame.
    void Load(float x, float z, int mission = 0) {
        ASSERT_TRUE(LoadTown(mission));
        rig_ = World::Find("LevelCore/FROBBIN");
        ASSERT_NE(rig_, nullptr);
        rig_->transform().position({x, rig_->transform().position().y, z});
        RunFrames(2, kDt);
    }

    void Key(KeyCode key, bool down) {
        bool& held = held_[int(key)];
        if (held == down) return;
        held = down;
        input->events.insert(
            {Time::frameCount() + 1, {down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, 0, {0, 0}, key}});
    }
    void ReleaseAll() {
        for (KeyCode k : {KeyCode::W, KeyCode::A, KeyCode::D}) Key(k, false);
    }

    // Steers with A and D and walks with W towards a point, as a player at the keys would; false
    // if it was not reached in time.
    bool WalkTo(float x, float z, double seconds) {
        const Vec3 from = rig_->transform().position();
        for (int f = 0; f < int(seconds / kDt); ++f) {
            const Vec3 p = rig_->transform().position();
            if (!rig_->activeSelf()) {
                ADD_FAILURE() << "a car knocked it out at " << p.x << " " << p.z;
                return false;
            }
            const Vec3 fwd = rig_->transform().forward();
            if (std::hypot(x - p.x, z - p.z) < 0.8f) {
                ReleaseAll();
                RunFrames(2, kDt);
                return true;
            }
            // Aims 3 ahead on the line from where it set out, so that it keeps to the line.
            const glm::vec2 a(from.x, from.z), b(x, z), here(p.x, p.z);
            const glm::vec2 line = b - a;
            const float along = glm::clamp(glm::dot(here - a, line) / glm::dot(line, line), 0.0f, 1.0f);
            const float ahead = std::min(1.0f, along + 3.0f / glm::length(line));
            const glm::vec2 aim = a + line * ahead;
            const float dx = aim.x - p.x, dz = aim.y - p.z;
            float error = std::atan2(dx, dz) - std::atan2(fwd.x, fwd.z);
            error = std::remainder(error, 2.0f * float(M_PI));
            const float deg = error * 180.0f / float(M_PI);
            Key(KeyCode::D, deg > 4);
            Key(KeyCode::A, deg < -4);
            Key(KeyCode::W, std::abs(deg) < 25 && !CarComing(p, z));
            RunFrames(1, kDt);
        }
        ReleaseAll();
        ADD_FAILURE() << "stuck at " << rig_->transform().position().x << " " << rig_->transform().position().z
                      << " time scale " << Time::timeScale() << " health " << Control::Health() << " pause "
                      << Control::Pause << " " << MainConroller::Instance->pause << " lose "
                      << (Control::control->LoseMenu && Control::control->LoseMenu->activeInHierarchy());
        return false;
    }

    // Before and on a street: whether a car is near where the brumblet would cross it.
    static bool CarComing(Vec3 p, float toZ) {
        for (float street : {-54.0f, -6.0f, 42.0f, 90.0f, 138.0f}) {
            if (std::abs(p.z - street) > 7.5f || std::abs(toZ - street) < 7.5f) continue;
            if ((street - p.z) * (toZ - p.z) < 0) continue;  // behind it
            for (CarAI* car : World::FindObjectsOfType<CarAI>()) {
                const Vec3 c = car->transform().position();
                if (std::hypot(c.x - p.x, c.z - street) < 16) return true;
            }
        }
        return false;
    }

    GameObject* rig_ = nullptr;
    bool held_[512] = {};
};

int Horns() {
    int n = 0;
    for (auto& r : Audio::Requests())
        if (r.clip == "train_horn" && r.kind == AudioRequest::Kind::PlayOneShot) ++n;
    return n;
}

// Each car of the train, where it is.
std::vector<Vec3> TrainCars(Train* train) {
    std::vector<Vec3> at{train->transform().position()};
    for (const auto& w : train->childs)
        if (w) at.push_back(w->transform().position());
    return at;
}

TEST_F(LevelCrossingScenario, AtTheKerbTheCarsWaitAndTheTrainPasses) {
    // On Main Street's west sidewalk north of North Road, facing the crossing.
    Load(18.5f, 148);
    LevelCrossing* crossing = World::FindObjectOfType<LevelCrossing>();
    Train* train = World::FindObjectOfType<Train>();
    ASSERT_NE(crossing, nullptr);
    ASSERT_NE(train, nullptr);
    EXPECT_TRUE(train->Running());
    EXPECT_FALSE(crossing->Closed());
    ASSERT_TRUE(WalkTo(18.5f, 158, 10));
    const Vec3 kerb = rig_->transform().position();

    // A car of the town's traffic comes up Main Street's northbound lane as the barriers go down.
    CarAI* car = nullptr;
    for (CarAI* c : World::FindObjectsOfType<CarAI>())
        if (!car && c->gameObject().activeInHierarchy() && c->speed > 0) car = c;
    ASSERT_NE(car, nullptr);
    const int hornsBefore = Horns();
    bool closedSeen = false, heldSeen = false, passed = false, walkerOnRails = false;
    float carNearestRails = 1e9f;
    for (int f = 0; f < int(40 / kDt) && !(passed && !crossing->Closed()); ++f) {
        if (crossing->Closed() && !closedSeen) {
            closedSeen = true;
            car->transform().position({26, car->transform().position().y, 140});
            car->transform().eulerAngles({0, 0, 0});
            car->curNode = World::Find("CarNetwork/C404");
            car->preNode = World::Find("CarNetwork/C094");
            ASSERT_NE(car->curNode.get(), nullptr);
        }
        RunFrames(1, kDt);
        // No walker is on the rails by the road while a car of the train is there.
        for (Vec3 c : TrainCars(train))
            if (std::abs(c.x - 24) < 10)
                for (AI* walker : World::FindObjectsOfType<AI>()) {
                    const Vec3 w = walker->transform().position();
                    if (std::abs(w.x - 24) < 8 && std::abs(w.z - 166) < 1.5f) walkerOnRails = true;
                }
        if (closedSeen && crossing->Closed()) {
            carNearestRails = std::min(carNearestRails, std::abs(car->transform().position().z - 166));
            heldSeen |= car->speed == 0 && car->DefSpeed() == 0;
        }
        // The whole train east of the road.
        if (closedSeen) {
            passed = true;
            for (Vec3 c : TrainCars(train)) passed &= c.x > 24 + 10;
        }
    }
    ASSERT_TRUE(closedSeen) << "the barriers never came down";
    EXPECT_TRUE(passed) << "the train never passed";
    EXPECT_FALSE(crossing->Closed()) << "the barriers are up again once it has gone";
    EXPECT_GT(Horns(), hornsBefore);
    EXPECT_TRUE(heldSeen) << "the car was held at the stop line";
    EXPECT_FALSE(walkerOnRails) << "walkers wait at the kerb";
    EXPECT_GT(carNearestRails, 5) << "it stopped short of the rails";
    EXPECT_EQ(Control::Health(), PlayerData::maxHealth) << "the brumblet at the kerb was never hit";
    EXPECT_LT(glm::distance(rig_->transform().position(), kerb), 1.0f);

    // The barriers up, the car drives over.
    RunFrames(int(4 / kDt), kDt);
    EXPECT_GT(car->transform().position().z, 170) << car->transform().position().z;
}

TEST_F(LevelCrossingScenario, StandingStillOnTheRailsTheTrainKnocksItFlyingThenTheLevelIsLost) {
    Load(18.5f, 148);
    Train* train = World::FindObjectOfType<Train>();
    ASSERT_NE(train, nullptr);
    // Up the west sidewalk, then off it onto the rails west of the road, and there it stands.
    ASSERT_TRUE(WalkTo(18.5f, 161, 10));
    ASSERT_TRUE(WalkTo(15.5f, 166, 10));
    ASSERT_EQ(Control::Health(), PlayerData::maxHealth) << "nothing hit it on the way";
    Char_TP* locomotion = rig_->GetComponent<Char_TP>();
    ASSERT_TRUE(locomotion->enabled());
    const Vec3 stood = rig_->transform().position();
    bool knocked = false;
    float stillFor = 0;
    for (int f = 0; f < int(40 / kDt) && !knocked; ++f) {
        RunFrames(1, kDt);
        knocked = !locomotion->enabled();
        if (!knocked) stillFor += float(kDt);
    }
    ASSERT_TRUE(knocked) << "the train ran through it: it is at " << train->transform().position().x
                         << ", the brumblet at " << stood.x << " " << stood.y << " " << stood.z;
    EXPECT_GT(stillFor, 2) << "it had stood still for seconds";
    EXPECT_EQ(Control::Health(), 0);

    // Knocked flying as a ragdoll; the lose screen waits until the flight has been seen, then
    // holds the game.
    Rigidbody* body = rig_->GetComponent<Rigidbody>();
    EXPECT_FALSE(body->isKinematic);
    EXPECT_TRUE(body->useGravity);
    ASSERT_NE(Control::control->LoseMenu.get(), nullptr);
    EXPECT_FALSE(Control::control->LoseMenu->activeInHierarchy()) << "not on the frame of the hit";
    const Vec3 hitAt = rig_->transform().position();
    float flown = 0;
    int f = 0;
    for (; f < 180 && !Control::control->LoseMenu->activeInHierarchy(); ++f) {
        RunFrames(1, kDt);
        flown = std::max(flown, glm::distance(rig_->transform().position(), hitAt));
    }
    EXPECT_TRUE(Control::control->LoseMenu->activeInHierarchy());
    EXPECT_GT(f * kDt, 1.0) << "the flight is seen for more than a second";
    EXPECT_GT(flown, 0.5f) << "it flew";
    EXPECT_EQ(Time::timeScale(), 0);
    RunFrames(60, kDt);
    EXPECT_TRUE(Control::control->LoseMenu->activeInHierarchy());
}

// Hard Hats sends the brumblet over the railway to the petrol station: the train runs slower there,
// and only there.
TEST_F(LevelCrossingScenario, TheTrainRunsSlowerOnHardHatsOnly) {
    for (int mission : {22, 21, 0}) {
        SCOPED_TRACE(mission);
        World::Reset();
        Load(18.5f, 148, mission);
        Train* train = World::FindObjectOfType<Train>();
        ASSERT_NE(train, nullptr);
        EXPECT_FLOAT_EQ(train->speed, mission == 22 ? 6 : 14);
        EXPECT_FLOAT_EQ(train->speedVagon, mission == 22 ? 0.5f : 1.5f);
    }
    PlayerData::missionLevel = 0;
}

}  // namespace
