// Trigger messages per fixed step: which pairs report, in what order, and how a pair ends.
#include "tests/unit/physics/PhysicsScene.h"

#include <gmock/gmock.h>

#include <functional>

using namespace engine;
using namespace physics_test;

namespace {

class Triggers : public PhysicsTest {};

// A mover of radius 0.5 crosses the 2-unit zone at the origin one unit per frame, from x = -3.
struct Crossing {
    const char* name;
    // Builds the zone and the mover; returns the object to move.
    std::function<GameObject*()> build;
    // Moves the mover to x before a frame.
    std::function<void(GameObject*, float x)> place;
    std::vector<std::string> perFrame;  // messages of frames at x = -3, -2, ..., 3
};

void Teleport(GameObject* go, float x) { go->transform().position(Vec3(x, 0, 0)); }

std::vector<Crossing> Crossings() {
    const std::vector<std::string> zoneAndMover = {"",
                                                   "",
                                                   "zone.Enter(mover) mover.Enter(zone)",
                                                   "zone.Stay(mover) mover.Stay(zone)",
                                                   "zone.Stay(mover) mover.Stay(zone)",
                                                   "zone.Exit(mover) mover.Exit(zone)",
                                                   ""};
    return {
        {"KinematicBody",
         [] {
             Record(Box("zone", Vec3(0), Vec3(2), true));
             GameObject* m = Sphere("mover", Vec3(-3, 0, 0), 0.5f);
             Body(m, true);
             Record(m);
             return m;
         },
         Teleport, zoneAndMover},
        {"DynamicBody",
         [] {
             Record(Box("zone", Vec3(0), Vec3(2), true));
             GameObject* m = Sphere("mover", Vec3(-3, 0, 0), 0.5f);
             Body(m, false, false)->velocity(Vec3(50, 0, 0));  // one unit a step
             Record(m);
             return m;
         },
         [](GameObject*, float) {}, zoneAndMover},
        {"CharacterMover",
         [] {
             Record(Box("zone", Vec3(0), Vec3(2), true));
             GameObject* m = GameObject::Create("mover");
             m->transform().position(Vec3(-3, 0, 0));
             auto* cc = m->AddComponent<CharacterController>();
             cc->height = 1;  // a ball of radius 0.5, like the others
             Record(m);
             return m;
         },
         [](GameObject* m, float x) {
             if (x > -3) m->GetComponent<CharacterController>()->Move(Vec3(1, 0, 0));
         },
         zoneAndMover},
        {"StaticColliderInsideAMovingTrigger",
         [] {
             Record(Box("mover", Vec3(0), Vec3(2)));  // solid, no body
             GameObject* zone = Sphere("zone", Vec3(-3, 0, 0), 0.5f, true);
             Body(zone, true);
             Record(zone);
             return zone;
         },
         Teleport,
         {"", "", "mover.Enter(zone) zone.Enter(mover)", "mover.Stay(zone) zone.Stay(mover)",
          "mover.Stay(zone) zone.Stay(mover)", "mover.Exit(zone) zone.Exit(mover)", ""}},
        {"BodyOnTheParent",
         [] {
             Record(Box("zone", Vec3(0), Vec3(2), true));
             GameObject* parent = GameObject::Create("parent");
             parent->transform().position(Vec3(-3, 0, 0));
             Body(parent, true);
             Record(parent);
             GameObject* child = Sphere("mover", Vec3(-3, 0, 0), 0.5f);
             child->transform().SetParent(&parent->transform());
             Record(child);
             return parent;
         },
         Teleport,
         {"", "", "zone.Enter(mover) mover.Enter(zone) parent.Enter(zone)",
          "zone.Stay(mover) mover.Stay(zone) parent.Stay(zone)", "zone.Stay(mover) mover.Stay(zone) parent.Stay(zone)",
          "zone.Exit(mover) mover.Exit(zone) parent.Exit(zone)", ""}},
        {"TwoStaticCollidersNeverReport",
         [] {
             Record(Box("zone", Vec3(0), Vec3(2), true));
             GameObject* m = Sphere("mover", Vec3(-3, 0, 0), 0.5f);
             Record(m);
             return m;
         },
         Teleport,
         {"", "", "", "", "", "", ""}},
    };
}

class TriggerCrossing : public Triggers, public ::testing::WithParamInterface<Crossing> {};

TEST_P(TriggerCrossing, ReportsEnterStayExitInTheStepsOfTheOverlap) {
    const Crossing& c = GetParam();
    GameObject* mover = c.build();
    std::vector<std::string> got;
    for (int i = 0; i < 7; ++i) {
        c.place(mover, float(i - 3));
        Step();
        got.push_back(Take());
    }
    EXPECT_THAT(got, ::testing::ElementsAreArray(c.perFrame));
}

INSTANTIATE_TEST_SUITE_P(Pairs, TriggerCrossing, ::testing::ValuesIn(Crossings()),
                         [](const auto& info) { return std::string(info.param.name); });

// How a pair that is inside ends when one side leaves the simulation without moving.
struct Ending {
    const char* name;
    std::function<void(GameObject* mover)> end;
    const char* atOnce;     // messages during the call itself
    const char* nextFrame;  // messages of the frame after it
};

TEST_F(Triggers, APairEndsWithExitWhenASideIsDisabledDeactivatedOrDestroyed) {
    const std::vector<Ending> endings = {
        {"collider disabled", [](GameObject* m) { m->GetComponent<SphereCollider>()->enabled(false); },
         "zone.Exit(mover) mover.Exit(zone)", ""},
        {"body's object deactivated", [](GameObject* m) { m->SetActive(false); }, "zone.Exit(mover)", ""},
        {"object destroyed", [](GameObject* m) { World::Destroy(m); }, "",
         "zone.Stay(mover) mover.Stay(zone) zone.Exit(mover)"},
        {"zone disabled", [](GameObject*) { World::Find("zone")->GetComponent<BoxCollider>()->enabled(false); },
         "zone.Exit(mover) mover.Exit(zone)", ""},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        World::Reset();
        Messages().clear();
        Record(Box("zone", Vec3(0), Vec3(2), true));
        GameObject* mover = Sphere("mover", Vec3(0), 0.5f);
        Body(mover, true);
        Record(mover);
        Step(2);
        EXPECT_EQ(Take(), "zone.Enter(mover) mover.Enter(zone) zone.Stay(mover) mover.Stay(zone)");
        e.end(mover);
        EXPECT_EQ(Take(), e.atOnce);
        Step();
        EXPECT_EQ(Take(), e.nextFrame);
        Step();
        EXPECT_EQ(Take(), "");
    }
}

TEST_F(Triggers, AReEnabledColliderEntersAgain) {
    Record(Box("zone", Vec3(0), Vec3(2), true));
    GameObject* mover = Sphere("mover", Vec3(0), 0.5f);
    Body(mover, true);
    Step();
    Take();
    mover->SetActive(false);
    EXPECT_EQ(Take(), "zone.Exit(mover)");
    mover->SetActive(true);
    Step();
    EXPECT_EQ(Take(), "zone.Enter(mover)");
}

TEST_F(Triggers, DisablingTheOtherSideInsideAnEnterHandlerEndsThePairOnce) {
    // The zone switches the mover off as soon as it comes in: the mover still gets its enter,
    // then the exit, and nothing stays behind.
    struct Switch : Behaviour {
        void OnTriggerEnter(Collider& other) override {
            Messages().push_back("switch");
            other.enabled(false);
        }
    };
    GameObject* zone = Box("zone", Vec3(0), Vec3(2), true);
    zone->AddComponent<Switch>();
    GameObject* mover = Sphere("mover", Vec3(0), 0.5f);
    Body(mover, true);
    Record(mover);
    Step();
    EXPECT_EQ(Take(), "switch mover.Enter(zone) mover.Exit(zone)");
    Step(2);
    EXPECT_EQ(Take(), "");
}

TEST_F(Triggers, ATriggerThatGrowsTakesInWhatIsAlreadyInside) {
    // A blast: a kinematic sphere trigger that grows from 0.5 to 10 at once.
    GameObject* blast = Sphere("blast", Vec3(0), 0.5f, true);
    Body(blast, true);
    Record(blast);
    Box("shed", Vec3(4, 0, 0), Vec3(1));                      // static, wholly inside the grown sphere
    Body(Sphere("bin", Vec3(0, 0, -6), 0.5f), false, false);  // dynamic, asleep-still
    Box("far", Vec3(30, 0, 0), Vec3(1));
    Step(3);
    EXPECT_EQ(Take(), "");
    blast->GetComponent<SphereCollider>()->radius = 10;
    EXPECT_EQ(Take(), "");  // takes effect at the next step
    Step();
    EXPECT_EQ(Take(), "blast.Enter(shed) blast.Enter(bin)");
    Step();
    EXPECT_EQ(Take(), "blast.Stay(shed) blast.Stay(bin)");
    blast->GetComponent<SphereCollider>()->radius = 1;
    Step();
    EXPECT_EQ(Take(), "blast.Exit(shed) blast.Exit(bin)");
}

TEST_F(Triggers, StayIsSentEveryFixedStepNotEveryFrame) {
    Record(Box("zone", Vec3(0), Vec3(2), true));
    Body(Sphere("mover", Vec3(0), 0.5f), true);
    RunFrames(1, 0.02);
    Take();
    RunFrames(1, 0.1);  // five steps in one frame
    EXPECT_EQ(Take(), "zone.Stay(mover) zone.Stay(mover) zone.Stay(mover) zone.Stay(mover) zone.Stay(mover)");
    Time::timeScale(0);
    RunFrames(3, 0.02);
    EXPECT_EQ(Take(), "");
}

TEST_F(Triggers, AddingABodyAtRunTimeMakesAStaticColliderReport) {
    Record(Box("zone", Vec3(0), Vec3(2), true));
    GameObject* prop = Sphere("prop", Vec3(0), 0.5f);
    Step(2);
    EXPECT_EQ(Take(), "");
    Body(prop, true);
    Step();
    EXPECT_EQ(Take(), "zone.Enter(prop)");
    World::Destroy(prop->GetComponent<Rigidbody>());  // put back: static again
    Step();                                           // the body goes at the end of this frame
    Take();
    Step();
    EXPECT_EQ(Take(), "zone.Exit(prop)");
}

// Whoever stands still for seconds, in control (a kinematic body with a mover and a trigger) or
// lying where it landed (a dynamic body gone to sleep), still hears a train car (a kinematic
// trigger moved by its transform) that runs into it.
struct Resting {
    const char* name;
    std::function<GameObject*()> build;
};

class RestingHearsAMovingTrigger : public Triggers, public ::testing::WithParamInterface<Resting> {};

TEST_P(RestingHearsAMovingTrigger, AfterSecondsStandingStill) {
    Ground();
    GameObject* still = GetParam().build();
    Record(still);
    // One car with a kinematic body of its own, one that is a bare collider moved by its transform.
    GameObject* car = Box("car", Vec3(-30, 1, 0), Vec3(2.7f, 2.6f, 9), true);
    Body(car, true, false);
    GameObject* bare = Box("bare", Vec3(-30, 1, 0), Vec3(2.7f, 2.6f, 9), true);
    Step(300);  // six seconds without moving
    Take();
    if (Rigidbody* rb = still->GetComponent<Rigidbody>(); !rb->isKinematic) {
        EXPECT_TRUE(rb->IsSleeping()) << "the dynamic body has gone to sleep";
    }
    std::string heard;
    for (int i = 0; i < 60; ++i) {
        for (GameObject* c : {car, bare}) c->transform().position(c->transform().position() + Vec3(0.5f, 0, 0));
        Step();
        heard += Take() + " ";
    }
    EXPECT_THAT(heard, ::testing::HasSubstr("still.Enter(car)"));
    EXPECT_THAT(heard, ::testing::HasSubstr("still.Enter(bare)"));
}

INSTANTIATE_TEST_SUITE_P(Bodies, RestingHearsAMovingTrigger,
                         ::testing::Values(Resting{"ControlledAnimal",
                                                   [] {
                                                       GameObject* go = Sphere("still", Vec3(0, 0.6f, 0), 0.65f, true);
                                                       Body(go, true, false);
                                                       auto* cc = go->AddComponent<CharacterController>();
                                                       cc->radius = 0.42f;
                                                       cc->height = 1.1f;
                                                       return go;
                                                   }},
                                           Resting{"SleepingDynamicBody",
                                                   [] {
                                                       GameObject* go = Sphere("still", Vec3(0, 0.6f, 0), 0.5f);
                                                       Body(go, false, true);
                                                       return go;
                                                   }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
