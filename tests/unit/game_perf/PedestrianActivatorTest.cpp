// The two pedestrian activators through the frame loop: checks on every 31st frame by planar
// distance (60 units for Optimiser, 150 for OptimizerSimple), states kept between checks, and
// one UpdateC per frame for each pedestrian switched on, and for no other.
#include "tests/unit/game_perf/PerfFixture.h"

#include <gmock/gmock.h>

using namespace engine;
using namespace perf_test;

namespace {

class Pedestrians : public PerfTest {};

// --- ranges -----------------------------------------------------------------------------------

TEST_F(Pedestrians, AWalker61UnitsAwayIsSwitchedOffAtTheNextCheckWhateverTheHeightAndOneAt60StaysOn) {
    MakeGround(160);
    Transform* player = MakePlayer({0, 0, 0});
    auto* opt = MakeActivator<Optimiser>("Walkers", player);
    struct Case {
        float height;
        PeopleAI* at61;
        PeopleAI* at60;
    };
    std::vector<Case> cases;
    for (float h : {0.0f, 35.0f, -35.0f, 500.0f}) {
        const std::string tag = std::to_string(int(h));
        // 60 exactly on the ground plane: 36 across and 48 along.
        cases.push_back({h, MakeWalker(opt, "At61_" + tag, {61, h, 0}), MakeWalker(opt, "At60_" + tag, {-36, h, 48})});
    }
    RunTo(30);
    for (const Case& c : cases) {
        EXPECT_TRUE(c.at61->on) << c.height;
        EXPECT_TRUE(c.at61->gameObject().activeSelf()) << c.height;
        EXPECT_EQ(Ticks(c.at61), 30) << c.height;
    }
    Step();  // frame 31: the first check
    for (const Case& c : cases) {
        EXPECT_FALSE(c.at61->on) << c.height;
        EXPECT_FALSE(c.at61->gameObject().activeSelf()) << c.height;
        EXPECT_EQ(Ticks(c.at61), 30) << c.height;  // switched off before the frame's ticks
        EXPECT_TRUE(c.at60->on) << c.height;
        EXPECT_TRUE(c.at60->gameObject().activeSelf()) << c.height;
        EXPECT_EQ(Ticks(c.at60), 31) << c.height;
    }
    RunTo(100);
    for (const Case& c : cases) {
        EXPECT_FALSE(c.at61->on);
        EXPECT_EQ(Ticks(c.at61), 30);
        EXPECT_TRUE(c.at60->on);
        EXPECT_EQ(Ticks(c.at60), 100);
    }
}

TEST_F(Pedestrians, ALightPedestrian151UnitsAwayIsSwitchedOffAndOneAt150StaysOn) {
    Transform* player = MakePlayer({10, 3, 10});
    auto* opt = MakeActivator<OptimizerSimple>("Lights", player);
    PeopleAISimple* at151 = MakeLight(opt, "At151", {10, -40, 161});
    PeopleAISimple* at150 = MakeLight(opt, "At150", {10 + 90, 70, 10 - 120});  // 90 and 120: 150
    PeopleAISimple* at149 = MakeLight(opt, "At149", {-139, 0, 10});
    // Beyond the walkers' 60 this activator still keeps them.
    PeopleAISimple* at100 = MakeLight(opt, "At100", {110, 0, 10});
    RunTo(30);
    for (auto* p : {at151, at150, at149, at100}) EXPECT_TRUE(p->on) << p->name();
    Step();
    EXPECT_EQ(Frame(), 31);
    EXPECT_FALSE(at151->on);
    EXPECT_FALSE(at151->gameObject().activeSelf());
    for (auto* p : {at150, at149, at100}) {
        EXPECT_TRUE(p->on) << p->name();
        EXPECT_TRUE(p->gameObject().activeSelf()) << p->name();
    }
}

TEST_F(Pedestrians, ChecksRunOnEvery31stFrameAndTheStateIsKeptInBetween) {
    MakeGround(160);
    Transform* player = MakePlayer({0, 0, 0});
    auto* opt = MakeActivator<Optimiser>("Walkers", player);
    PeopleAI* ped = MakeWalker(opt, "Ped", {50, 0, 0});
    RunTo(31);
    EXPECT_TRUE(ped->on);
    EXPECT_EQ(FieldOf(opt, "timerCheckDist").get<int>(), 0);

    // Out of range from frame 32: it stays on and ticking until the check of frame 62.
    ped->transform().position(Vec3(70, 0, 0));
    RunTo(61);
    EXPECT_TRUE(ped->on);
    EXPECT_TRUE(ped->gameObject().activeSelf());
    EXPECT_EQ(Ticks(ped), 61);
    EXPECT_EQ(FieldOf(opt, "timerCheckDist").get<int>(), 30);
    Step();
    EXPECT_EQ(Frame(), 62);
    EXPECT_FALSE(ped->on);
    EXPECT_FALSE(ped->gameObject().activeSelf());
    EXPECT_EQ(Ticks(ped), 61);

    // Back in range from frame 63: it stays off, without ticks, until the check of frame 93.
    ped->transform().position(Vec3(0, 0, 59.5f));
    RunTo(92);
    EXPECT_FALSE(ped->on);
    EXPECT_FALSE(ped->gameObject().activeSelf());
    EXPECT_EQ(Ticks(ped), 61);
    Step();
    EXPECT_EQ(Frame(), 93);
    EXPECT_TRUE(ped->on);
    EXPECT_TRUE(ped->gameObject().activeSelf());
    EXPECT_EQ(Ticks(ped), 62);  // ticked in the frame it was switched on

    // A pedestrian put under the activator after its set-up is not owned: never ticked.
    PeopleAI* late = MakeWalker(opt, "Late", {5, 0, 0});
    RunTo(123);
    EXPECT_EQ(Ticks(late), 0);
    EXPECT_EQ(FieldOf(opt, "peopleAI").size(), 1u);
}

TEST_F(Pedestrians, TheLightActivatorChecksOnTheSame31FrameCadence) {
    Transform* player = MakePlayer({0, 0, 0});
    auto* opt = MakeActivator<OptimizerSimple>("Lights", player);
    PeopleAISimple* p = MakeLight(opt, "P", {100, 0, 0});
    RunTo(31);
    p->transform().position(Vec3(0, 0, -160));
    RunTo(61);
    EXPECT_TRUE(p->on);
    Step();
    EXPECT_FALSE(p->on);
    EXPECT_FALSE(p->gameObject().activeSelf());
}

// --- ticks ------------------------------------------------------------------------------------

TEST_F(Pedestrians, UpdateCRunsOncePerFrameOnlyOnPedestriansSwitchedOn) {
    MakeGround(160);
    Transform* player = MakePlayer({0, 0, 0});
    auto* opt = MakeActivator<Optimiser>("Walkers", player);
    PeopleAI* near1 = MakeWalker(opt, "Near1", {10, 0, 0});
    PeopleAI* near2 = MakeWalker(opt, "Near2", {0, 0, -30});
    PeopleAI* far = MakeWalker(opt, "Far", {0, 0, 70});
    for (int f = 1; f <= 45; ++f) {
        Step();
        EXPECT_EQ(Ticks(near1), f);
        EXPECT_EQ(Ticks(near2), f);
        EXPECT_EQ(Ticks(far), std::min(f, 30));
    }

    // Whoever clears `on` between checks stops the ticks, though the object stays active; the next
    // check puts the in-range pedestrian back on.
    near2->on = false;
    RunTo(61);
    EXPECT_EQ(Ticks(near2), 45);
    EXPECT_TRUE(near2->gameObject().activeSelf());
    EXPECT_EQ(Ticks(near1), 61);
    Step();  // frame 62: check
    EXPECT_TRUE(near2->on);
    EXPECT_EQ(Ticks(near2), 46);
}

TEST_F(Pedestrians, AFlagSetByAnotherPartBetweenChecksIsTakenUpAtTheNextCheck) {
    // Between checks the activator looks only at the pedestrians it found
    // switched on at the last check, so a far one switched on by hand waits for the next check,
    // which then treats it by its distance.
    MakeGround(160);
    Transform* player = MakePlayer({0, 0, 0});
    auto* opt = MakeActivator<Optimiser>("Walkers", player);
    PeopleAI* far = MakeWalker(opt, "Far", {0, 0, 70});
    PeopleAI* near = MakeWalker(opt, "Near", {0, 0, 10});
    RunTo(31);
    EXPECT_FALSE(far->on);
    near->on = false;
    RunTo(40);
    far->on = true;
    far->gameObject().SetActive(true);
    near->on = true;  // cleared and set again between checks: it goes on ticking
    RunTo(61);
    EXPECT_EQ(Ticks(far), 30);
    EXPECT_EQ(Ticks(near), 52);  // frames 41 to 61 ticked
    Step();                      // frame 62: the check switches the far one off again
    EXPECT_FALSE(far->on);
    EXPECT_FALSE(far->gameObject().activeSelf());
    EXPECT_EQ(Ticks(near), 53);
}

TEST_F(Pedestrians, TheLightPedestrianMovesOneStepPerFrameWhileOnAndStandsStillWhileOff) {
    Transform* player = MakePlayer({0, 0, 0});
    auto* opt = MakeActivator<OptimizerSimple>("Lights", player);
    const Vec3 far{-400, 0, 0};
    PeopleAISimple* near = MakeLight(opt, "Near", {100, 0, 0}, &far);
    PeopleAISimple* away = MakeLight(opt, "Away", {0, 0, 200}, &far);
    const Vec3 nearStart = near->transform().position();
    const Vec3 awayStart = away->transform().position();
    RunTo(30);
    // 1 unit/s for 30 frames of 0.02 s.
    EXPECT_NEAR(Vector3::Distance(near->transform().position(), nearStart), 0.6f, 1e-3f);
    EXPECT_NEAR(Vector3::Distance(away->transform().position(), awayStart), 0.6f, 1e-3f);
    Step();  // frame 31: Away is switched off before the ticks
    const Vec3 parked = away->transform().position();
    EXPECT_FALSE(away->on);
    EXPECT_NEAR(Vector3::Distance(parked, awayStart), 0.6f, 1e-3f);
    RunTo(100);
    EXPECT_NEAR(Vector3::Distance(near->transform().position(), nearStart), 2.0f, 1e-3f);
    EXPECT_EQ(away->transform().position(), parked);

    // A light pedestrian whose object is inactive while its `on` is set (as after its fall) is
    // still ticked, and a check in range leaves its object as it is.
    near->gameObject().SetActive(false);
    const Vec3 before = near->transform().position();
    RunTo(130);
    EXPECT_TRUE(near->on);
    EXPECT_FALSE(near->gameObject().activeSelf());
    EXPECT_NEAR(Vector3::Distance(near->transform().position(), before), 0.6f, 1e-3f);
}

TEST_F(Pedestrians, TheFrameCountingActivatorsKeepCheckingWhilePaused) {
    MakeGround(160);
    Transform* player = MakePlayer({0, 0, 0});
    auto* opt = MakeActivator<Optimiser>("Walkers", player);
    auto* light = MakeActivator<OptimizerSimple>("Lights", player);
    PeopleAI* walker = MakeWalker(opt, "W", {70, 0, 0});
    PeopleAISimple* l = MakeLight(light, "L", {0, 0, 170});
    Time::timeScale(0);
    RunTo(30);
    EXPECT_TRUE(walker->on);
    EXPECT_TRUE(l->on);
    Step();
    EXPECT_FALSE(walker->on);
    EXPECT_FALSE(l->on);
    EXPECT_EQ(Ticks(walker), 30);  // ticks go on too: they count frames
}

TEST_F(Pedestrians, SetUpOwnsThePedestriansOnItsObjectAndActiveDescendantsInHierarchyOrder) {
    Transform* player = MakePlayer({0, 0, 0});
    auto* opt = MakeActivator<OptimizerSimple>("Lights", player);
    // One on the activator's own object, one two levels down, one under an inactive group.
    PeopleAISimple* own = opt->gameObject().AddComponent<PeopleAISimple>();
    GameObject* group = GameObject::Create("Group");
    group->transform().SetParent(&opt->transform());
    PeopleAISimple* deep = MakeLight(group->GetComponent<Transform>(), "Deep", {5, 0, 0});
    GameObject* hidden = GameObject::Create("Hidden");
    hidden->transform().SetParent(&opt->transform());
    PeopleAISimple* inHidden = MakeLight(hidden->GetComponent<Transform>(), "InHidden", {5, 0, 0});
    hidden->SetActive(false);
    PeopleAISimple* last = MakeLight(opt, "Last", {6, 0, 0});
    Step();
    const Json goS = FieldOf(opt, "goS");
    ASSERT_EQ(goS.size(), 3u);
    EXPECT_EQ(goS[0], RefToJson(&own->gameObject()));
    EXPECT_EQ(goS[1], RefToJson(&deep->gameObject()));
    EXPECT_EQ(goS[2], RefToJson(&last->gameObject()));
    const Json childs = FieldOf(opt, "childs");
    ASSERT_EQ(childs.size(), 3u);
    EXPECT_EQ(childs[1], RefToJson(&deep->transform()));
    EXPECT_EQ(FieldOf(opt, "peopleAI")[2], RefToJson(last));
    (void)inHidden;
}

// --- destroyed pedestrians (skipped and dropped) ----------------------------

TEST_F(Pedestrians, ADestroyedPedestrianIsDroppedAndTheOthersGoOn) {
    MakeGround(160);
    Transform* player = MakePlayer({0, 0, 0});
    auto* opt = MakeActivator<Optimiser>("Walkers", player);
    PeopleAI* a = MakeWalker(opt, "A", {10, 0, 0});
    PeopleAI* b = MakeWalker(opt, "B", {20, 0, 0});
    PeopleAI* c = MakeWalker(opt, "C", {90, 0, 0});
    RunTo(10);
    World::Destroy(&b->gameObject());
    RunTo(40);
    EXPECT_EQ(Ticks(a), 40);
    EXPECT_FALSE(c->on);
    const Json list = FieldOf(opt, "peopleAI");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], RefToJson(a));
    EXPECT_EQ(list[1], RefToJson(c));
    EXPECT_EQ(FieldOf(opt, "goS").size(), 2u);
    EXPECT_EQ(FieldOf(opt, "childs").size(), 2u);

    // A pedestrian component destroyed on a living object is dropped the same way, and so is one
    // destroyed while switched off.
    World::Destroy(static_cast<Component*>(a));
    World::Destroy(&c->gameObject());
    RunTo(70);
    EXPECT_EQ(FieldOf(opt, "peopleAI").size(), 0u);
}

TEST_F(Pedestrians, WithoutAPlayerTheStatesStayAndTheSwitchedOnAreStillTicked) {
    auto* opt = MakeActivator<OptimizerSimple>("Lights", nullptr);
    PeopleAISimple* p = MakeLight(opt, "P", {1000, 0, 0});
    RunTo(70);
    EXPECT_TRUE(p->on);
    EXPECT_TRUE(p->gameObject().activeSelf());
    EXPECT_EQ(log_.Count("no player is set"), 1);
}

}  // namespace
