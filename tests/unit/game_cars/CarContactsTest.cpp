// The town's cars (their real templates) meeting each other and the brumblet through their
// volumes: queueing behind the car ahead, the random stops against another car with their
// cool-down, and the knock-out of the brumblet, after which it comes back whole.
#include "engine/anim/Anim.h"
#include "engine/core/Data.h"
#include "engine/store/PlayerPrefs.h"
#include "game/level/MainConroller.h"
#include "game/level/Restart.h"
#include "game/missions/TaskController.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"
#include "game/player/MainCam.h"
#include "game/services/PlayerData.h"
#include "game/traffic/CarAI.h"
#include "game/traffic/CarHit.h"
#include "game/traffic/CarColZad.h"
#include "game/traffic/CarTrigger.h"
#include "tests/support/LevelFixture.h"

#include <cmath>
#include <filesystem>
#include <string>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// One frame of 0.02 s is taken as one fixed step throughout, so frame counts convert directly: 50
// frames are 1 s, and 450 frames are 9 s.
constexpr double kDt = 0.02;

Json Vec(Vec3 v) { return Json::array({v.x, v.y, v.z}); }

// A car of the town's own template, driving at `target` (any object) with extra CarAI fields.
Json Car(const std::string& name, Vec3 at, float yaw, const std::string& target, Json fields = Json::object()) {
    // The extra fields are copied in after these two, so a field passed under the same key
    // replaces the default, `curNode` included.
    Json ai = {{"type", "CarAI"}, {"curNode", {{"ref", target}}}};
    for (auto it = fields.begin(); it != fields.end(); ++it) ai[it.key()] = it.value();
    return {{"name", name},
            {"template", "CarSedanRed"},
            {"position", Vec(at)},
            {"rotation", Json::array({0, yaw, 0})},
            {"components", Json::array({ai})}};
}

class CarContacts : public testing_support::RuntimeTest {
protected:
    // Both targets are added to the scene here, because the cars refer to "North" and "East" by
    // name. They lie 400 units out, so no car arrives during a test. The array is taken by value,
    // so the caller's copy stays as it was. A failed assertion ends this method but not the test
    // that called it.
    void Load(Json objects) {
        objects.push_back({{"name", "North"}, {"position", Vec({0, 0.22f, 400})}});
        objects.push_back({{"name", "East"}, {"position", Vec({400, 0.22f, 3})}});
        auto file = WriteFile("cars.json", Json{{"objects", objects}}.dump());
        ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
    }
    // The result of the lookup is used without a check, so the name must belong to an object in
    // the loaded scene.
    static CarAI* Ai(const std::string& name) { return World::Find(name)->GetComponent<CarAI>(); }
    static float Z(const std::string& name) { return World::Find(name)->transform().position().z; }
    // Rounding matters because the quotient of two doubles can fall just under a whole number, and
    // plain truncation would then lose a frame.
    void RunSeconds(double s) { RunFrames(int(std::lround(s / kDt)), kDt); }
};

TEST_F(CarContacts, ACarQueuesBehindTheCarAheadAndDrivesOnAtCitySpeedWhenItLeaves) {
    // The car ahead stands still; the one behind comes up at its highway speed.
    Load(Json::array({Car("Ahead", {0, 0.22f, 20}, 0, "North", {{"playerCloseToCar", true}}),
                      Car("Behind", {0, 0.22f, 0}, 0, "North")}));
    RunFrames(1, kDt);
    CarAI* behind = Ai("Behind");
    behind->UpdateSpeeds(false);
    // The last part of the test expects exactly the city speed. That would prove nothing if the
    // car had been driving at it from the start.
    ASSERT_GT(behind->speed, behind->citySpeed);

    RunSeconds(4);
    EXPECT_EQ(behind->speed, 0);
    EXPECT_EQ(behind->DefSpeed(), 0) << "held, not just slowed";
    // 2.05 is taken as the distance from a car's centre to either end. With the car ahead at z 20,
    // the gap is 15.9 minus the z of the car behind, so the two bounds below place that car
    // between 13.9 and 15.6.
    const float gap = (Z("Ahead") - 2.05f) - (Z("Behind") + 2.05f);
    EXPECT_GT(gap, 0.3f) << "it stopped short of the car ahead";
    EXPECT_LT(gap, 2.0f) << "and close behind it";
    const float held = Z("Behind");
    RunSeconds(2);
    EXPECT_EQ(Z("Behind"), held);

    // The car ahead drives off (its speed comes back 2 s after the hold is lifted).
    Ai("Ahead")->playerCloseToCar = false;
    // Two of these three seconds pass before the car ahead has its speed back, which leaves about
    // one second of driving for the checks below.
    RunSeconds(3);
    EXPECT_EQ(behind->speed, behind->citySpeed);
    EXPECT_GT(Z("Behind"), held + 1);
    // Twice 2.05, the distance between centres at which the two cars would touch.
    EXPECT_GT(Z("Ahead") - Z("Behind"), 4.1f);
}

TEST_F(CarContacts, AFrontRestingAgainstAnotherCarDrawsOnceEvery2Point5Seconds) {
    // A car standing across the nose of another: 9 s of contact make 4 draws, at 0, 2.5, 5 and
    // 7.5 s, and about half of them stop the car for 2 s.
    int draws = 0, stops = 0;
    for (int seed = 0; seed < 8; ++seed) {
        SCOPED_TRACE(seed);
        // Each seed builds the same two names again, so the previous scene has to go first or the
        // lookups could find the old cars.
        World::Reset();
        // Seeded before the scene is loaded, so a draw made during loading also comes from the
        // fixed sequence and the counts repeat from run to run.
        Random::InitState(uint32_t(seed));
        Load(Json::array({Car("Across", {0, 0.22f, 3}, 90, "East", {{"on", false}}),
                          Car("Nose", {0, 0.22f, 0}, 0, "North", {{"on", false}})}));
        CarTrigger* front = World::Find("Nose/FrontVolume")->GetComponent<CarTrigger>();
        ASSERT_NE(front, nullptr);
        CarAI* nose = Ai("Nose");
        bool was = false;
        int mine = 0;
        for (int f = 0; f < 450; ++f) {
            // Read before the frame runs, so that a drop to zero within this frame is counted
            // once, on the frame where it happens.
            float before = nose->speed;
            RunFrames(1, kDt);
            // A draw is counted by its effect, the cool-down going from off to on between two
            // frames. A cool-down that ended and began again within a single frame would be
            // missed.
            if (front->CoolingDown() && !was) ++mine;
            if (before != 0 && nose->speed == 0) ++stops;
            was = front->CoolingDown();
        }
        EXPECT_EQ(mine, 4);
        draws += mine;
    }
    // With 4 draws for each of 8 seeds there are 32 draws. Integer division gives bounds of 6 and
    // 25, so 7 to 24 stops pass: wide enough for chance, yet it rules out a car that stops at
    // nearly every draw or hardly ever.
    EXPECT_GT(stops, draws / 5);
    EXPECT_LT(stops, draws * 4 / 5);
}

// --- the brumblet knocked out -----------------------------------------------------------------------

class KnockOut : public game_test::GameDataLevelTest {
protected:
    // The data folder is shared by the whole process, so it is put back even when a test ends
    // early on a failed assertion. An empty path means it was never changed.
    void TearDown() override {
        if (!savedData_.empty()) Data::SetDir(savedData_);
        GameDataLevelTest::TearDown();
    }
    void Load() {
        rig_ = LoadLevelCore();
        ASSERT_NE(rig_, nullptr);
        start_ = rig_->transform().position();
    }
    // A car of the town 14 ahead of the brumblet, driving at it.
    CarAI* SendCar(const std::string& name, float x = 0, float z = 0) {
        // The target lies 40 units beyond the given spot, on the far side from the car. The car
        // therefore drives through the spot instead of stopping at it.
        GameObject* target = World::CreateObject(name + "Target");
        target->transform().position({x, 0.22f, z - 40});
        GameObject* car = World::Instantiate("CarSedanRed", Vec3(x, 0.22f, z + 14), Quaternion::Euler(0, 180, 0));
        car->name(name);
        CarAI* ai = car->GetComponent<CarAI>();
        // The target exists only in this test, so it is set on the new instance and not in the
        // template.
        ai->curNode = target;
        return ai;
    }
    // The data folder with one resource left out.
    void DataWithout(const std::string& resource) {
        // Kept from the first call, so a later call cannot store a reduced folder as the original.
        // The links below are made from this path, so just one resource is missing at a time.
        if (savedData_.empty()) savedData_ = Data::Dir();
        fs::path data = dir_ / ("data_without_" + resource);
        fs::create_directories(data / "resources");
        // Top-level folders are linked whole, but "resources" is a real folder filled entry by
        // entry, since that is what allows one file to be left out.
        for (auto& e : fs::directory_iterator(savedData_))
            if (e.path().filename() != "resources") fs::create_directory_symlink(e.path(), data / e.path().filename());
        for (auto& e : fs::directory_iterator(savedData_ / "resources"))
            if (e.path().filename() != resource + ".json")
                fs::create_symlink(e.path(), data / "resources" / e.path().filename());
        Data::SetDir(data);
    }
    // The brumblet's own body is named PLAYER too, so the `Restart` component is what tells the
    // copy apart. Null means nobody is knocked out at present.
    static GameObject* KnockedOutCopy() {
        for (GameObject* go : World::SceneObjects())
            if (go->name() == "PLAYER" && go->GetComponent<Restart>()) return go;
        return nullptr;
    }
    void RunSeconds(double s) { RunFrames(int(std::lround(s / kDt)), kDt); }
    GameObject* rig_ = nullptr;
    Vec3 start_{};
    fs::path savedData_;
};

TEST_F(KnockOut, ACarKnocksTheBrumbletOutOnceAndItComesBackWholeAtItsRespawnPlace) {
    Load();
    TaskController* tasks = MainConroller::Instance->taskController.get();
    // Turn and walk away first, so that the respawn place is not simply where it stands.
    input->events.insert({2, {InputEvent::Kind::KeyDown, 0, {0, 0}, KeyCode::D}});
    // Events are keyed by frame number: D is held from frame 2 to 30 and W from 31 to 100. The run
    // of 110 frames leaves ten after the last release.
    input->events.insert({30, {InputEvent::Kind::KeyUp, 0, {0, 0}, KeyCode::D}});
    input->events.insert({31, {InputEvent::Kind::KeyDown, 0, {0, 0}, KeyCode::W}});
    input->events.insert({100, {InputEvent::Kind::KeyUp, 0, {0, 0}, KeyCode::W}});
    RunFrames(110, kDt);
    const Vec3 hitAt = rig_->transform().position();
    // Without a real walk and a real turn, the later comparisons with the starting place and
    // rotation would pass even if nothing had been put back.
    ASSERT_GT(glm::distance(hitAt, start_), 4);
    ASSERT_GT(Quaternion::Angle(rig_->transform().rotation(), Quaternion::identity), 20.0f);

    CarAI* car = SendCar("Car", hitAt.x, hitAt.z);
    const int health = Control::Health();
    GameObject* copy = nullptr;
    for (int f = 0; f < 200 && !copy; ++f) {
        RunFrames(1, kDt);
        copy = KnockedOutCopy();
    }
    ASSERT_NE(copy, nullptr) << "the car never knocked the brumblet out";
    // One more frame gives a repeated knock the chance to show up as a second loss of health.
    RunFrames(1, kDt);
    EXPECT_EQ(Control::Health(), health - CarHit::kDamage) << "one knock, one damage";
    EXPECT_FALSE(rig_->activeSelf()) << "the brumblet is out";
    // The copy is expected at height 0, whatever the height of the rig at the moment of the hit.
    EXPECT_NEAR(glm::distance(copy->transform().position(), Vec3(hitAt.x, 0, hitAt.z)), 0, 0.1f);
    bool splash = false;
    for (Transform* child : copy->transform().children())
        splash |= child->gameObject().name().starts_with("WhiteBlood");
    EXPECT_TRUE(splash);
    EXPECT_EQ(car->speed, 0) << "the car waits";

    // 101 fixed steps later it is back on its feet where the level started it, whole.
    RunSeconds(2.2);
    // The 110 frames just run, plus the one after the copy appeared, exceed the 101 steps by ten.
    EXPECT_EQ(KnockedOutCopy(), nullptr);
    ASSERT_TRUE(rig_->activeInHierarchy());
    EXPECT_NEAR(glm::distance(rig_->transform().position(), start_), 0, 1e-3f);
    EXPECT_LT(Quaternion::Angle(rig_->transform().rotation(), Quaternion::identity), 0.5f);
    GameObject* body = World::Find("LevelCore/FROBBIN/PLAYER");
    ASSERT_NE(body, nullptr);
    Char_TP* locomotion = rig_->GetComponent<Char_TP>();
    EXPECT_TRUE(locomotion->enabled());
    // The locomotion has to drive the animator of the body now in the rig, not one left over from
    // before the knock.
    EXPECT_EQ(locomotion->plAnimator.get(), body->GetComponent<Animator>());
    ASSERT_NE(Control::control->bazooka.get(), nullptr);
    EXPECT_EQ(Control::control->bazooka->transform().parent()->parent()->gameObject().name(), "PLAYER");
    EXPECT_EQ(MainConroller::Instance->taskController.get(), tasks);
    // Coming back does not refill health; the damage of the knock stays.
    EXPECT_EQ(Control::Health(), health - CarHit::kDamage);
    EXPECT_EQ(Time::timeScale(), 1);

    // The controls walk it, and the camera follows it.
    const Vec3 back = rig_->transform().position();
    // Events are keyed by absolute frame number, so the key press is placed relative to the
    // current count.
    const int from = Time::frameCount() + 1;
    input->events.insert({from, {InputEvent::Kind::KeyDown, 0, {0, 0}, KeyCode::W}});
    input->events.insert({from + 60, {InputEvent::Kind::KeyUp, 0, {0, 0}, KeyCode::W}});
    RunFrames(70, kDt);
    // The rotation was checked to be back at identity, so walking forward shows up along z alone.
    EXPECT_GT(rig_->transform().position().z - back.z, 3);
    GameObject* camera = World::Find("LevelCore/CameraRig");
    ASSERT_NE(camera, nullptr);
    EXPECT_LT(glm::distance(camera->transform().position(), rig_->transform().position()), 15);
    EXPECT_EQ(log_.Count("CarHit"), 0) << testing::PrintToString(log_.Texts());
}

TEST_F(KnockOut, AMissingTemplateLogsOneLineAndLeavesTheBrumbletAsItWas) {
    for (const char* missing : {"PLAYER1", "WhiteBlood"}) {
        SCOPED_TRACE(missing);
        World::Reset();
        if (!savedData_.empty()) Data::SetDir(savedData_);
        // The log is emptied for each template, because the counts below expect exactly one line
        // per pass.
        log_.Clear();
        DataWithout(missing);
        Load();
        SendCar("Car");
        const int health = Control::Health();
        RunSeconds(3);
        EXPECT_EQ(KnockedOutCopy(), nullptr);
        EXPECT_TRUE(rig_->activeSelf());
        EXPECT_NE(World::Find("LevelCore/FROBBIN/PLAYER"), nullptr);
        EXPECT_EQ(Control::Health(), health);
        EXPECT_EQ(Time::timeScale(), 1) << "not knocked flying either";
        // Exactly one line shows two things: the car did reach the brumblet, and the message is
        // not repeated while they stay in contact.
        EXPECT_EQ(log_.Count("the brumblet is not knocked out"), 1) << testing::PrintToString(log_.Texts());
        EXPECT_EQ(log_.Count(std::string("no template '") + missing + "'"), 1);
    }
}

TEST_F(KnockOut, OnlyTheNamePLAYERIsKnockedDownAndTheSameCarRests52FixedStepsAfter) {
    Load();
    // Moved 30 to the side, the car's lane runs from z 14 towards negative z, meeting the body at
    // z 6 first and then the pair at z -6.
    CarAI* car = SendCar("Car", 30);
    CarHit* hit = car->gameObject().GetComponentInChildren<CarHit>();
    ASSERT_NE(hit, nullptr);
    // In the car's way: a body named almost like the brumblet's, then two named like it side by side.
    auto body = [](const std::string& name, Vec3 at) {
        GameObject* go = World::CreateObject(name);
        go->transform().position(at);
        go->AddComponent<BoxCollider>()->isTrigger = true;
        go->AddComponent<Rigidbody>()->isKinematic = true;
        // A `Ref` rather than a plain pointer, because the test later asks whether the object
        // still exists.
        return Ref<GameObject>(go);
    };
    // The trailing space would slip past a comparison by prefix or one that trims.
    Ref<GameObject> almost = body("PLAYER ", {30, 0.5f, 6});
    Ref<GameObject> first = body("PLAYER", {29.8f, 0.5f, -6});
    Ref<GameObject> second = body("PLAYER", {30.2f, 0.5f, -6});
    int steps = 0;
    for (int f = 0; f < 400 && !hit->CoolingDown(); ++f) {
        RunFrames(1, kDt);
        EXPECT_TRUE(almost) << "passed through";
    }
    ASSERT_TRUE(hit->CoolingDown());
    EXPECT_TRUE(almost);
    // Exactly one of the two must be gone; which one is left open, since the car reaches both at
    // the same z.
    EXPECT_NE(!first, !second) << "one knocked down, the other ignored during the rest";
    // Counting starts after the frame in which the cool-down was first seen, and the limit of 200
    // keeps the loop from running on if it never ends.
    while (hit->CoolingDown() && steps < 200) {
        RunFrames(1, kDt);
        ++steps;
    }
    EXPECT_EQ(steps, 52);
    EXPECT_TRUE(first || second) << "still standing inside: no new contact";
}

}  // namespace
