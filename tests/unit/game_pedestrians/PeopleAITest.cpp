// The pedestrian with a navigation agent (PeopleAI), ticked every frame through the frame loop
// in a small level: its path, its random stops, its voice, kicks, a bazooka hit, and revival.
#include "engine/nav/Nav.h"
#include "engine/physics/Physics.h"
#include "tests/unit/game_pedestrians/PedestrianFixture.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace engine;
using namespace peds_test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

const Vec3 kP[4] = {{12, 0, 0}, {12, 0, 12}, {0, 0, 12}, {0, 0, 0}};

class People : public PedestrianTest {
protected:
    void SetUp() override {
        PedestrianTest::SetUp();
        Load("people.json");
        walker = World::Find("Walker")->GetComponent<PeopleAI>();
        agent = World::Find("Walker")->GetComponent<NavMeshAgent>();
        anim = World::Find("Walker")->GetComponent<Animator>();
        voice = World::Find("Walker")->GetComponent<AudioSource>();
        body = World::Find("Walker")->GetComponent<Rigidbody>();
        player().position(Vec3(30, 0, -60));  // far: more than 50 from anywhere on the path
    }
    Vec3 At() const { return walker->transform().position(); }
    int Switch() const { return anim->GetInteger("switch"); }
    // Runs ticks; before a tick that makes the random choice, the generator is seeded so that
    // the choice is `r`. `each` runs after every tick.
    template <class F>
    void RunChoosing(int ticks, int r, F&& each) {
        for (int i = 0; i < ticks; ++i) {
            if (!BoolOf(*walker, "push") && IntOf(*walker, "timeDelayRandom") == 299) SeedNextChoice(r);
            Tick();
            each();
        }
    }
    // The distinct targets in the order they were taken, starting with the first.
    std::vector<int> WalkTargets(int ticks, int r, std::vector<float>* reachedAt = nullptr) {
        std::vector<int> seen{walker->indexStart};
        Vec3 target = VecOf(*walker, "vTarget");
        RunChoosing(ticks, r, [&] {
            if (walker->indexStart != seen.back()) {
                seen.push_back(walker->indexStart);
                if (reachedAt) reachedAt->push_back(Vector3::Distance(target, At()));
                target = VecOf(*walker, "vTarget");
            }
        });
        return seen;
    }
    // Ticks until the bazooka-hit pedestrian has asked for its revival (tick 101 of its fall).
    void KnockDown() {
        Tick(5);
        walker->Push(3);
        Tick(101);
        ASSERT_EQ(Pending(*walker, "RegenerateChar"), 1);
    }

    PeopleAI* walker = nullptr;
    NavMeshAgent* agent = nullptr;
    Animator* anim = nullptr;
    AudioSource* voice = nullptr;
    Rigidbody* body = nullptr;
};

TEST_F(People, RegistersItsFieldsInOrderAndRegenerateCharByName) {
    const TypeInfo* t = Registry::Find("PeopleAI");
    ASSERT_NE(t, nullptr);
    EXPECT_THAT(FieldNames(*t),
                ElementsAre("on", "path", "points", "soundOnHit", "soundOnHit2", "regenerationTime", "indexStart",
                            "indexEnd", "myTransform", "animator", "audioSource", "health", "stateAI", "isKik",
                            "manItemType", "agent", "myPosition", "vTarget", "timeDelayRandom", "timerDelayStay",
                            "startTickDelay", "timerPush", "push"));
    EXPECT_NE(t->FindMethod("RegenerateChar"), nullptr);
    // Scene values before the start.
    EXPECT_EQ(walker->regenerationTime, 2);
    EXPECT_EQ(walker->indexStart, 1);
    EXPECT_TRUE(walker->isKik);
    EXPECT_EQ(walker->health, 3);
    EXPECT_TRUE(walker->on);
}

TEST_F(People, StatesAreReadByNameFromSceneData) {
    auto file = WriteFile("names.json", R"({"objects": [
        {"name": "A", "components": [{"type": "PeopleAI", "stateAI": "Stay", "manItemType": "Hippy"}]},
        {"name": "B", "components": [{"type": "PeopleAI", "stateAI": 3}]}]})");
    ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
    EXPECT_EQ(World::Find("A")->GetComponent<PeopleAI>()->stateAI, PeopleAI::StateAI::Stay);
    EXPECT_EQ(World::Find("A")->GetComponent<PeopleAI>()->manItemType, ItemType::Hippy);
    EXPECT_EQ(World::Find("B")->GetComponent<PeopleAI>()->stateAI, PeopleAI::StateAI::Push);
    auto bad = WriteFile("bad.json",
                         R"({"objects": [{"name": "A", "components": [{"type": "PeopleAI", "stateAI": "Run"}]}]})");
    EXPECT_FALSE(World::LoadSceneNow(bad.string()));
}

TEST_F(People, StartsForThePointNearItsSpotAndWalks) {
    Tick();
    EXPECT_EQ(walker->points.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(walker->points[size_t(i)], kP[i]);
    EXPECT_EQ(IntOf(*walker, "indexEnd"), 4);
    EXPECT_EQ(walker->indexStart, 2);  // point 2 is 4 away (planar); point 3 is 8 away
    EXPECT_EQ(VecOf(*walker, "vTarget"), kP[2]);
    EXPECT_EQ(VecOf(*walker, "myPosition"), Vec3(0, 0, 8));
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Forw);
    EXPECT_EQ(Switch(), 1);
    EXPECT_TRUE(agent->enabled());
    EXPECT_NEAR(Vector3::Distance(agent->destination(), kP[2]), 0, 0.3f);
    EXPECT_EQ(agent->speed, 4);  // its own scene value until the first random choice
    EXPECT_EQ(FieldOf(*walker, "myTransform"), Json({{"ref", "Walker"}}));
    Tick(20);
    EXPECT_GT(At().z, 8.5f);  // on its way to point 2
}

TEST_F(People, TheLaterOfTwoNearPointsIsTheFirstTarget) {
    World::Find("Path/P3")->transform().position(Vec3(0, 0, 6));
    walker->transform().position(Vec3(0, 0, 9.5f));  // 2.5 from point 2, 3.5 from point 3
    Tick();
    EXPECT_EQ(walker->indexStart, 3);
    EXPECT_EQ(VecOf(*walker, "vTarget"), Vec3(0, 0, 6));
}

TEST_F(People, WithNoPointNearItKeepsItsSceneIndex) {
    walker->transform().position(Vec3(6, 0, 6));  // 8.5 from every point
    Tick();
    EXPECT_EQ(walker->indexStart, 1);
    EXPECT_EQ(VecOf(*walker, "vTarget"), kP[1]);
}

TEST_F(People, ReadsThePathDepthFirstAtAnyDepth) {
    GameObject* a = GameObject::Create("P1a");
    a->transform().position(Vec3(20, 0, 12));
    a->transform().SetParent(&World::Find("Path/P1")->transform());
    GameObject* b = GameObject::Create("P1b");
    b->transform().position(Vec3(20, 0, 20));
    b->transform().SetParent(&a->transform());
    Tick();
    EXPECT_THAT(walker->points, ElementsAre(kP[0], kP[1], Vec3(20, 0, 12), Vec3(20, 0, 20), kP[2], kP[3]));
    EXPECT_EQ(IntOf(*walker, "indexEnd"), 6);
    EXPECT_EQ(walker->indexStart, 4);
}

TEST_F(People, WalkingForwardItVisitsThreeZeroOneTwo) {
    Tick();
    std::vector<float> reached;
    auto seen = WalkTargets(1500, 0, &reached);
    ASSERT_GE(seen.size(), 5u);
    EXPECT_THAT(std::vector<int>(seen.begin(), seen.begin() + 5), ElementsAre(2, 3, 0, 1, 2));
    for (float d : reached) EXPECT_LT(d, 3.0f);  // each point was taken within 3 of the last
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Forw);
    EXPECT_EQ(agent->speed, 2);  // the random choices set the walking speed
    EXPECT_FLOAT_EQ(anim->speed, 0.7f);
}

TEST_F(People, WalkingBackwardItVisitsOneZeroThreeTwo) {
    Tick();
    walker->stateAI = PeopleAI::StateAI::Back;
    std::vector<float> reached;
    auto seen = WalkTargets(1500, 1, &reached);
    ASSERT_GE(seen.size(), 5u);
    EXPECT_THAT(std::vector<int>(seen.begin(), seen.begin() + 5), ElementsAre(2, 1, 0, 3, 2));
    for (float d : reached) EXPECT_LT(d, 3.0f);
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Back);
}

TEST_F(People, ARandomChoiceTurnsItBack) {
    Tick();
    RunChoosing(299, 1, [] {});
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Back);
    EXPECT_EQ(IntOf(*walker, "timeDelayRandom"), 0);
    EXPECT_FALSE(BoolOf(*walker, "startTickDelay"));
    EXPECT_EQ(agent->speed, 2);
    EXPECT_FLOAT_EQ(anim->speed, 0.7f);
    EXPECT_EQ(Switch(), 1);
}

TEST_F(People, ARandomStopComesThirtyTicksAfterTheChoiceAndItStandsStill) {
    Tick();
    RunChoosing(299, 2, [] {});  // tick 300: the choice
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Forw);
    EXPECT_TRUE(BoolOf(*walker, "startTickDelay"));
    EXPECT_EQ(IntOf(*walker, "timerDelayStay"), 1);  // counted from the tick of the choice
    EXPECT_EQ(agent->speed, 2);
    Tick(29);  // tick 329
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Forw);
    EXPECT_EQ(IntOf(*walker, "timerDelayStay"), 30);
    EXPECT_FALSE(agent->isStopped());
    Tick();  // tick 330
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Stay);
    EXPECT_FALSE(BoolOf(*walker, "startTickDelay"));
    EXPECT_EQ(IntOf(*walker, "timerDelayStay"), 0);
    EXPECT_EQ(Switch(), 0);
    EXPECT_TRUE(agent->isStopped());
    EXPECT_FLOAT_EQ(anim->speed, 1);

    // Standing: it does not move nor take another point, and is silent with the player close.
    const Vec3 stood = At();
    const int index = walker->indexStart;
    for (int i = 0; i < 260; ++i) {
        player().position(At() + Vec3(0, 0, 4));
        Tick();
        ASSERT_EQ(walker->stateAI, PeopleAI::StateAI::Stay);
        EXPECT_EQ(voice->volume(), 0);
    }
    EXPECT_LT(Vector3::Distance(At(), stood), 1e-3f);
    EXPECT_EQ(walker->indexStart, index);

    // The next choice (tick 600) sets it walking again.
    RunChoosing(10, 0, [] {});
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Forw);
    EXPECT_EQ(Switch(), 1);
    EXPECT_FALSE(agent->isStopped());
    Tick(30);
    EXPECT_GT(Vector3::Distance(At(), stood), 0.5f);
}

TEST_F(People, ItsVoiceIsHeardWithinTenUnitsWhileItWalks) {
    Tick();
    player().position(At() + Vec3(0, 0, 9.5f));
    Tick();
    EXPECT_FLOAT_EQ(voice->volume(), 0.15f);
    EXPECT_FLOAT_EQ(voice->pitch(), 0.5f);
    player().position(At() + Vec3(0, 0, 10.5f));
    Tick();
    EXPECT_EQ(voice->volume(), 0);
    EXPECT_FLOAT_EQ(voice->pitch(), 0.5f);       // left as it was
    player().position(At() + Vec3(0, 9.9f, 0));  // in 3D
    Tick();
    EXPECT_FLOAT_EQ(voice->volume(), 0.15f);
}

TEST_F(People, AKickMakesItFleeAtARunAndCountsOnce) {
    Tick(10);
    Audio::ClearRequests();
    walker->Push(1);
    EXPECT_EQ(walker->health, 2);
    EXPECT_EQ(OneShots("scream_man", "Source"), 1);
    EXPECT_EQ(OneShots("m"), 0);  // not hit before
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Push);
    EXPECT_EQ(Switch(), 0);
    EXPECT_TRUE(agent->isStopped());
    EXPECT_EQ(tasks()->CurrentMankik(), 0);

    player().position(At() + Vec3(3, 0, 0));
    Tick();
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Forw);
    EXPECT_EQ(Switch(), 2);
    EXPECT_FALSE(agent->isStopped());
    EXPECT_FLOAT_EQ(agent->speed, 3.3f);
    EXPECT_FLOAT_EQ(anim->speed, 1);
    EXPECT_FLOAT_EQ(voice->volume(), 0.15f);
    EXPECT_FLOAT_EQ(voice->pitch(), 1.3f);
    EXPECT_EQ(tasks()->CurrentMankik(), 1);
    EXPECT_EQ(tasks()->CurrentMan(), 1);  // isKik: its kind, once
    EXPECT_FALSE(walker->isKik);

    // It runs on along its path, past the tick-300 choice, which a hit pedestrian does not make.
    std::vector<int> seen{walker->indexStart};
    float fastest = 0;
    for (int i = 0; i < 600; ++i) {
        Tick();
        if (walker->indexStart != seen.back()) seen.push_back(walker->indexStart);
        fastest = std::max(fastest, glm::length(agent->velocity()));
    }
    EXPECT_GE(seen.size(), 4u);
    EXPECT_THAT(std::vector<int>(seen.begin(), seen.begin() + 3), ElementsAre(2, 3, 0));
    EXPECT_NEAR(fastest, 3.3f, 0.05f);
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Forw);
    EXPECT_EQ(IntOf(*walker, "timeDelayRandom"), 10);  // stands still while hit
    EXPECT_FLOAT_EQ(agent->speed, 3.3f);
    EXPECT_EQ(tasks()->CurrentMankik(), 1);  // once for the kick, not once a tick
    EXPECT_EQ(tasks()->CurrentMan(), 1);
    EXPECT_EQ(OneShots("scream_man"), 1);
}

TEST_F(People, ASecondKickPlaysSoundOnHitThroughPlayAAndItFleesOn) {
    Tick(10);
    walker->Push(1);
    Tick(5);
    Audio::ClearRequests();
    walker->Push(1);
    EXPECT_EQ(walker->health, 1);
    EXPECT_EQ(OneShots("m", "Sour"), 1);  // PlayA("m")
    EXPECT_EQ(OneShots("scream_man"), 0);
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Push);
    Tick();
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Forw);
    EXPECT_EQ(Switch(), 2);
    EXPECT_FLOAT_EQ(agent->speed, 3.3f);
    EXPECT_EQ(tasks()->CurrentMankik(), 2);
    EXPECT_EQ(tasks()->CurrentMan(), 1);  // isKik counted only the first time
    Tick(100);
    EXPECT_EQ(tasks()->CurrentMankik(), 2);
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Forw);
}

TEST_F(People, OnlyKicksThatLeaveItAliveCountAsMankik) {
    Tick(10);
    for (int k = 0; k < 2; ++k) {
        walker->Push(1);
        Tick(3);
    }
    EXPECT_EQ(tasks()->CurrentMankik(), 2);
    walker->Push(1);  // the third kick knocks it down: not a kick that leaves it alive
    Tick(40);
    EXPECT_EQ(walker->health, 0);
    EXPECT_EQ(tasks()->CurrentMankik(), 2);
}

TEST_F(People, ABazookaHitTipsItOverMakesItAPhysicsBodyAndAsksForRevivalOnce) {
    Tick(10);
    Audio::ClearRequests();
    walker->Push(3);
    EXPECT_EQ(walker->health, 0);
    EXPECT_EQ(OneShots("scream_man"), 0);
    EXPECT_EQ(OneShots("m"), 0);
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Push);
    const float yaw = walker->transform().eulerAngles().y;

    for (int tick = 1; tick <= 29; ++tick) {
        player().position(At() + Vec3(0, 0, 3));
        Tick();
        ASSERT_EQ(IntOf(*walker, "timerPush"), tick);
        const float tilt = Vector3::Angle(walker->transform().up(), Vector3::up);
        EXPECT_NEAR(tilt, 5.0f * float(std::min(tick, 19)), 0.05f) << "tick " << tick;
        EXPECT_EQ(voice->volume(), 0);
        EXPECT_EQ(Switch(), 0);
        EXPECT_FALSE(agent->enabled());
        EXPECT_TRUE(body->isKinematic);
        EXPECT_TRUE(anim->enabled());
        EXPECT_EQ(tasks()->CurrentMan(), 0);
    }
    // Tipped about its own right axis, keeping its heading: lower x pitches it backwards, so its
    // head points the way it came from.
    const Vec3 up = walker->transform().up();
    EXPECT_NEAR(std::atan2(-up.x, -up.z) * Mathf::Rad2Deg, Mathf::DeltaAngle(0, yaw), 0.5f);

    Tick();  // tick 30
    EXPECT_FALSE(anim->enabled());
    EXPECT_FALSE(body->isKinematic);
    EXPECT_TRUE(body->useGravity);
    EXPECT_EQ(tasks()->CurrentMan(), 1);
    EXPECT_EQ(tasks()->CurrentMankik(), 0);
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Push);

    Tick(70);  // tick 100
    EXPECT_EQ(Pending(*walker, "RegenerateChar"), 0);
    Tick();  // tick 101
    EXPECT_EQ(Pending(*walker, "RegenerateChar"), 1);
    Tick(40);  // the request is repeated every tick, and merged
    EXPECT_EQ(Pending(*walker, "RegenerateChar"), 1);
    EXPECT_EQ(tasks()->CurrentMan(), 1);
    EXPECT_EQ(walker->health, 0);
    EXPECT_TRUE(BoolOf(*walker, "push"));
}

TEST_F(People, ItComesBackOnlyAfterRegenerationTimeAndWithThePlayerFarAway) {
    KnockDown();  // asked at tick 101 of its fall, for 2 seconds (100 ticks) later
    // The player keeps within 50 of the lying body (which physics may still roll).
    auto follow = [&](float d, int ticks) {
        for (int i = 0; i < ticks; ++i) {
            player().position(At() + Vec3(0, 0, d));
            Tick();
        }
    };
    follow(49.9f, 98);
    EXPECT_EQ(walker->health, 0);
    EXPECT_EQ(Pending(*walker, "RegenerateChar"), 1);
    follow(49.9f, 4);  // the attempt is put off by another regenerationTime
    EXPECT_EQ(walker->health, 0);
    EXPECT_TRUE(BoolOf(*walker, "push"));
    EXPECT_EQ(Pending(*walker, "RegenerateChar"), 1);

    follow(50.5f, 94);
    EXPECT_EQ(walker->health, 0);
    Tick(4);
    EXPECT_EQ(walker->health, 3);
    EXPECT_FALSE(BoolOf(*walker, "push"));
    EXPECT_EQ(IntOf(*walker, "timerPush"), 0);
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Forw);
    EXPECT_TRUE(agent->enabled());
    EXPECT_FALSE(agent->isStopped());
    EXPECT_FLOAT_EQ(agent->speed, 2);
    EXPECT_TRUE(anim->enabled());
    EXPECT_FLOAT_EQ(anim->speed, 0.7f);
    EXPECT_EQ(Switch(), 1);
    EXPECT_TRUE(body->isKinematic);
    EXPECT_EQ(Pending(*walker, "RegenerateChar"), 0);
    EXPECT_EQ(tasks()->CurrentMan(), 1);

    // It walks again, and can be kicked again.
    float walked = 0;
    for (int i = 0; i < 60; ++i) {
        const Vec3 from = At();
        Tick();
        walked += Vector3::Distance(At(), from);
    }
    EXPECT_GT(walked, 1.5f);  // at the walking speed of 2, once it has got going
    EXPECT_LT(walked, 2.45f);
    EXPECT_EQ(IntOf(*walker, "timerPush"), 0);
    walker->Push(1);
    EXPECT_EQ(walker->health, 2);
}

TEST_F(People, ARevivalRunsWhileItsObjectIsSwitchedOffAndActivatesIt) {
    KnockDown();
    // The distance activator switches it off: no ticks, object inactive.
    walker->on = false;
    walker->gameObject().SetActive(false);
    Tick(110);
    EXPECT_TRUE(walker->gameObject().activeSelf());
    EXPECT_EQ(walker->health, 3);
    EXPECT_FALSE(walker->on);  // not touched
    EXPECT_EQ(walker->stateAI, PeopleAI::StateAI::Forw);
    EXPECT_EQ(Switch(), 1);
    EXPECT_TRUE(agent->enabled());
}

TEST_F(People, WhileSwitchedOffItsTickCountersStandStill) {
    Tick(100);
    walker->on = false;
    Tick(500);
    EXPECT_EQ(IntOf(*walker, "timeDelayRandom"), 100);
    walker->on = true;
    Tick(5);
    EXPECT_EQ(IntOf(*walker, "timeDelayRandom"), 105);
}

TEST_F(People, ReactivatedItHeadsForItsTargetAgain) {
    Tick(20);
    walker->gameObject().SetActive(false);
    anim->SetInteger("switch", 0);
    walker->gameObject().SetActive(true);
    EXPECT_EQ(Switch(), 1);
    EXPECT_NEAR(Vector3::Distance(agent->destination(), walker->points[size_t(walker->indexStart)]), 0, 0.3f);

    // Standing or hit, it stays as it is.
    walker->Push(1);
    walker->gameObject().SetActive(false);
    walker->gameObject().SetActive(true);
    EXPECT_EQ(Switch(), 0);
}

TEST_F(People, WithoutAnAgentItDoesNothing) {
    GameObject* go = GameObject::Create("Bare");
    go->tag("Men");
    auto* bare = go->AddComponent<PeopleAI>();
    bare->path = &World::Find("Path")->transform();
    driver->people.push_back(bare);
    Tick(310);
    EXPECT_EQ(IntOf(*bare, "timeDelayRandom"), 0);
    bare->Push(3);
    Tick(150);
    EXPECT_EQ(IntOf(*bare, "timerPush"), 0);
    EXPECT_EQ(Pending(*bare, "RegenerateChar"), 0);
    EXPECT_EQ(go->transform().eulerAngles(), Vec3(0));
}

TEST_F(People, WithoutLevelControllerAnimatorVoiceOrBodyItStillWalksFleesFallsAndComesBack) {
    World::Destroy(World::Find("Level"));
    GameObject* go = GameObject::Create("Plain");
    go->transform().position(Vec3(12, 0, 4));
    go->AddComponent<NavMeshAgent>()->speed = 4;
    auto* plain = go->AddComponent<PeopleAI>();
    plain->path = &World::Find("Path")->transform();
    plain->regenerationTime = 1;
    driver->people.push_back(plain);
    Tick(2);
    ASSERT_EQ(MainConroller::Instance.get(), nullptr);
    EXPECT_EQ(plain->indexStart, 0);  // point 0 is 4 away
    Tick(320);
    plain->Push(1);
    Tick(20);
    EXPECT_EQ(plain->stateAI, PeopleAI::StateAI::Forw);
    EXPECT_FLOAT_EQ(go->GetComponent<NavMeshAgent>()->speed, 3.3f);
    plain->Push(3);
    Tick(101);
    EXPECT_EQ(Pending(*plain, "RegenerateChar"), 1);
    Tick(60);  // no player: nobody is near, so it comes back
    EXPECT_EQ(plain->health, 3);
    EXPECT_TRUE(go->GetComponent<NavMeshAgent>()->enabled());
}

}  // namespace
