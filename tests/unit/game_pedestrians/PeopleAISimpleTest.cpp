// The light pedestrian (PeopleAISimple), ticked every frame through the frame loop: its walk end
// to end and back with sideways offsets, its slow turning, a kick, a bazooka fall, and revival
// while its object is inactive.
#include "engine/physics/Physics.h"
#include "tests/unit/game_pedestrians/PedestrianFixture.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace engine;
using namespace peds_test;
using ::testing::ElementsAre;

namespace {

// The points light.json is expected to give. They lie 4 apart along z, so one leg at speed 1 takes
// about 4 / 0.02 = 200 ticks.
const Vec3 kP[3] = {{0, 0, 0}, {0, 0, 4}, {0, 0, 8}};

// SetUp loads the scene but calls no Tick itself, so a test can still change rotation, speed of
// turning or player position before the pedestrian picks its first target.
class Light : public PedestrianTest {
protected:
    void SetUp() override {
        PedestrianTest::SetUp();
        Load("light.json");
        GameObject* go = World::Find("Stroller");
        ped = go->GetComponent<PeopleAISimple>();
        anim = go->GetComponent<Animator>();
        voice = go->GetComponent<AudioSource>();
        body = go->GetComponent<Rigidbody>();
        // From the path's start this is about 67 units and from its end about 74: beyond the 10 at
        // which the voice is heard and the 50 within which a revival is put off.
        player().position(Vec3(30, 0, -60));  // far away
    }
    Transform& T() const { return ped->gameObject().transform(); }
    Vec3 At() const { return T().position(); }
    int Switch() const { return anim->GetInteger("switch"); }
    // Knocks it down with a bazooka hit and ticks until it has gone (tick 101 of its fall).
    void FallAndVanish() {
        Tick(5);
        ped->Push(3);
        Tick(101);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(ped->gameObject().activeSelf());
        ASSERT_EQ(Pending(*ped, "RegenerateChar"), 1);
    }

    PeopleAISimple* ped = nullptr;
    Animator* anim = nullptr;
    AudioSource* voice = nullptr;
    Rigidbody* body = nullptr;
};

// One change of vTarget, with the right axis as it stood after that tick. The axis has to be kept
// with the target because the pedestrian goes on turning, and offsets are checked against it
// later.
struct Choice {
    int index;
    Vec3 target;
    Vec3 right;
};

TEST_F(Light, RegistersItsFieldsInOrderAndRegenerateCharByName) {
    const TypeInfo* t = Registry::Find("PeopleAISimple");
    ASSERT_NE(t, nullptr);
    EXPECT_THAT(FieldNames(*t),
                ElementsAre("on", "path", "points", "SoundOnHit", "soundOnHit2", "regenerationTime", "indexStart",
                            "speed", "smoothRot", "randPath", "indexEnd", "myTr", "animator", "audioSource", "stateAI",
                            "health", "vPosCur", "vTarget", "timerPush", "push"));
    // The delayed revival is queued under this name, the same one Pending searches for.
    EXPECT_NE(t->FindMethod("RegenerateChar"), nullptr);
    EXPECT_EQ(ped->SoundOnHit, "punch");
    EXPECT_FLOAT_EQ(ped->randPath, 1.3f);

    auto file = WriteFile("names.json", R"({"objects": [
        {"name": "A", "components": [{"type": "PeopleAISimple", "stateAI": "Back"}]}]})");
    ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
    EXPECT_EQ(World::Find("A")->GetComponent<PeopleAISimple>()->stateAI, PeopleAISimple::StateAI::Back);
}

TEST_F(Light, ItsFirstTargetIsThePointNearItWithoutOffset) {
    Tick();
    EXPECT_EQ(ped->points.size(), 3u);
    EXPECT_EQ(IntOf(*ped, "indexEnd"), 3);
    EXPECT_EQ(ped->indexStart, 0);
    // Exact equality holds because the first target carries no random offset. The pedestrian
    // starts at z = -1, so point 0 is 1 unit away.
    EXPECT_EQ(VecOf(*ped, "vTarget"), kP[0]);
    EXPECT_EQ(VecOf(*ped, "vPosCur"), Vec3(0, 0, -1));  // where the tick's step began
    EXPECT_EQ(ped->stateAI, PeopleAISimple::StateAI::Forw);
    EXPECT_EQ(Switch(), 1);
    EXPECT_FLOAT_EQ(anim->speed, 0.7f);
    EXPECT_NEAR(At().z, -1 + 0.02f, 1e-5f);  // speed 1 times the frame's 0.02 s
}

TEST_F(Light, ItWalksThePathEndToEndAndBackWithSidewaysOffsets) {
    Tick();
    std::vector<Choice> choices;
    Vec3 target = VecOf(*ped, "vTarget");
    Vec3 last = At();
    int steps = 0;
    // The seventh choice comes after roughly 1 + 4 + 4 + 4 + 4 = 17 units of path, about 850
    // ticks, plus the sideways parts. The limit of 1600 leaves room for those and still ends the
    // loop if the walk gets stuck.
    for (int i = 0; i < 1600 && choices.size() < 7; ++i) {
        Tick();
        const Vec3 now = VecOf(*ped, "vTarget");
        const float moved = Vector3::Distance(At(), last);
        // Compares targets, not indices: at either end of the path the index repeats and only the
        // offset is new.
        if (now != target) {
            choices.push_back({ped->indexStart, now, T().right()});
            target = now;
        } else if (!Vector3::Equal(At(), target) && moved > 0) {
            // Ticks that change the target, land on it or stand still are kept out of this check,
            // as their step need not be a full 0.02.
            EXPECT_NEAR(moved, 0.02f, 1e-4f);  // straight at speed 1
            ++steps;
        }
        last = At();
    }
    // Must stop the test on failure, since fixed entries of the list are read below.
    ASSERT_EQ(choices.size(), 7u);
    std::vector<int> order;
    for (auto& c : choices) order.push_back(c.index);
    // Reaching point 0 selects 1, then 2. At the far end 2 is chosen again with another offset
    // before the way back through 1 and 0, and the near end repeats 0 likewise.
    EXPECT_THAT(order, ElementsAre(1, 2, 2, 1, 0, 0, 1));
    float widest = 0;
    for (auto& c : choices) {
        const Vec3 off = c.target - kP[c.index];
        // The projection on the right axis is the sideways offset, and what remains must vanish.
        // For index 1, a target of (0.5, 0, 4) with right (1, 0, 0) gives s = 0.5 and no
        // remainder.
        const float s = Vector3::Dot(off, c.right);
        EXPECT_LE(std::fabs(s), 1.3f);
        EXPECT_LT(glm::length(off - c.right * s), 1e-4f);  // along its right axis only
        widest = std::max(widest, std::fabs(s));
    }
    // Without this, a walk that used no offsets at all would pass the limits above.
    EXPECT_GT(widest, 0.1f);
    EXPECT_NE(choices[1].target, choices[2].target);  // a fresh offset at the turn
    EXPECT_NE(choices[4].target, choices[5].target);
    EXPECT_GT(steps, 500);
}

TEST_F(Light, ItTurnsAtMostSmoothRotDegreesASecond) {
    T().rotation(Quaternion::Euler(0, 90, 0));  // facing +x; its path leads along +z
    const Quat start = T().rotation();
    Quat last = start;
    for (int i = 0; i < 200; ++i) {
        Tick();
        // The scene's rate is 1 degree a second, so 0.02 a tick; the small extra absorbs rounding
        // in the angle.
        EXPECT_LE(Quaternion::Angle(last, T().rotation()), 0.02f + 1e-3f);
        last = T().rotation();
    }
    // 200 ticks of 0.02 degrees make 4.
    EXPECT_NEAR(Quaternion::Angle(start, T().rotation()), 4.0f, 0.1f);
    // It walks sideways: its heading is almost square to where it looks.
    const Vec3 heading = VecOf(*ped, "vTarget") - At();
    // About 90 - 4 = 86 degrees is expected. Facing +x, its right axis runs along z, so the
    // sideways offsets hardly pull the heading off the path.
    EXPECT_GT(Vector3::Angle(T().forward(), Vec3(heading.x, 0, heading.z)), 80.0f);
}

TEST_F(Light, AQuickTurnerFacesItsHeading) {
    ped->smoothRot = 360;
    T().rotation(Quaternion::Euler(0, 90, 0));
    // At 360 degrees a second it turns 7.2 a tick and needs 13 ticks for the 90. In 30 ticks it
    // walks only 0.6, short of point 0, so its heading is still straight along +z.
    Tick(30);
    EXPECT_LT(Vector3::Angle(T().forward(), Vector3::forward), 1.0f);
}

TEST_F(Light, ItsVoiceIsHeardWithinTenUnitsWhileItWalks) {
    Tick();
    // Half a unit either side of the limit, because the pedestrian itself moves 0.02 during the
    // tick before the distance can be compared.
    player().position(At() + Vec3(9.5f, 0, 0));
    Tick();
    EXPECT_FLOAT_EQ(voice->volume(), 0.15f);
    EXPECT_FLOAT_EQ(voice->pitch(), 0.5f);
    player().position(At() + Vec3(10.5f, 0, 0));
    Tick();
    EXPECT_EQ(voice->volume(), 0);
}

TEST_F(Light, AKickMakesItRunOnWithoutMissionCounters) {
    // Point 0 is reached after about 50 ticks, so the kick lands while it is on its way to point
    // 1.
    Tick(60);
    Audio::ClearRequests();
    ped->Push(1);
    EXPECT_EQ(ped->health, 2);
    EXPECT_EQ(OneShots("scream_woman", "Source"), 1);
    EXPECT_EQ(ped->stateAI, PeopleAISimple::StateAI::Push);
    EXPECT_EQ(Switch(), 1);  // the hit itself leaves the animation alone

    player().position(At() + Vec3(3, 0, 0));
    const Vec3 hitAt = At();
    Tick();  // the tick after the hit: it does not move, and turns into a runner
    EXPECT_EQ(At(), hitAt);
    EXPECT_EQ(ped->stateAI, PeopleAISimple::StateAI::Forw);
    EXPECT_FLOAT_EQ(ped->speed, 3.3f);
    EXPECT_EQ(Switch(), 2);
    EXPECT_FLOAT_EQ(anim->speed, 1);
    EXPECT_FLOAT_EQ(voice->volume(), 0.15f);
    EXPECT_FLOAT_EQ(voice->pitch(), 1.3f);

    Vec3 last = At();
    int runs = 0;
    for (int i = 0; i < 300; ++i) {
        Tick();
        const float moved = Vector3::Distance(At(), last);
        // A full running step is 3.3 * 0.02 = 0.066. A leg of 4 units takes about 61 ticks, so
        // only a few of the 300 are cut short by a target.
        if (std::fabs(moved - 0.066f) < 1e-4f) ++runs;
        last = At();
    }
    EXPECT_GT(runs, 250);  // 3.3 units a second, but for the ticks it lands on a target
    EXPECT_EQ(tasks()->CurrentMan(), 0);
    EXPECT_EQ(tasks()->CurrentMankik(), 0);

    Audio::ClearRequests();
    ped->Push(1);
    EXPECT_EQ(ped->health, 1);
    EXPECT_EQ(OneShots("punch", "Source"), 1);  // PlaySound, not PlayA
    EXPECT_EQ(OneShots("scream_woman"), 0);
    Tick(2);
    EXPECT_FLOAT_EQ(ped->speed, 3.3f);
    EXPECT_EQ(ped->stateAI, PeopleAISimple::StateAI::Forw);
}

TEST_F(Light, ABazookaHitTipsItOverAndItVanishesAtTick101) {
    Tick(5);
    Audio::ClearRequests();
    ped->Push(3);
    EXPECT_EQ(ped->health, 0);
    EXPECT_EQ(OneShots("scream_woman"), 0);
    EXPECT_EQ(OneShots("punch"), 0);

    Vec3 last = At();
    for (int tick = 1; tick <= 15; ++tick) {
        // Keeps the player well inside hearing range, so that the silence checked below comes from
        // the fall and not from distance.
        player().position(At() + Vec3(3, 0, 0));
        const Vec3 forward = T().forward();
        Tick();
        ASSERT_EQ(IntOf(*ped, "timerPush"), tick);
        const float tilt = Vector3::Angle(T().up(), Vector3::up);
        // Tipping adds 3.6 degrees a tick for 14 ticks, up to 50.4, and tick 15 adds nothing.
        EXPECT_NEAR(tilt, 3.6f * float(std::min(tick, 14)), 0.05f) << "tick " << tick;
        if (tick <= 14) {
            // One unit a second along its forward axis, tilted by the tick's tipping.
            EXPECT_NEAR(Vector3::Distance(At(), last), 0.02f, 1e-4f) << "tick " << tick;
            // Tells a step along the tipped axis from a level one: by tick 14 the axis read before
            // the tick is already 46.8 degrees down, and a level step would give only about
            // 0.0137.
            EXPECT_GT(Vector3::Dot(At() - last, forward), 0.0195f);
        } else {
            EXPECT_EQ(At(), last);
        }
        EXPECT_EQ(voice->volume(), 0);
        EXPECT_EQ(Switch(), 0);
        EXPECT_TRUE(body->isKinematic);
        EXPECT_TRUE(anim->enabled());
        last = At();
    }
    EXPECT_EQ(tasks()->CurrentMan(), 0);
    Tick();  // tick 16
    // At tick 16 the fall passes from scripted tipping to physics: animator off, body no longer
    // kinematic, gravity on. The fallen man is counted at this tick too, not at the hit.
    EXPECT_FALSE(anim->enabled());
    EXPECT_FALSE(body->isKinematic);
    EXPECT_TRUE(body->useGravity);
    EXPECT_EQ(tasks()->CurrentMan(), 1);
    EXPECT_EQ(tasks()->CurrentMankik(), 0);

    Tick(84);  // tick 100
    EXPECT_TRUE(ped->gameObject().activeSelf());
    EXPECT_EQ(Pending(*ped, "RegenerateChar"), 0);
    Tick();  // tick 101
    EXPECT_FALSE(ped->gameObject().activeSelf());
    EXPECT_EQ(Pending(*ped, "RegenerateChar"), 1);
    Tick(40);  // still ticked while inactive; the repeated requests are merged
    // 101 + 40: the counter runs on because the driver looks at `on`, not at whether the object is
    // active.
    EXPECT_EQ(IntOf(*ped, "timerPush"), 141);
    EXPECT_EQ(Pending(*ped, "RegenerateChar"), 1);
    EXPECT_EQ(tasks()->CurrentMan(), 1);
}

TEST_F(Light, ItComesBackWhileInactiveAndWalksOnFromWhereItLies) {
    FallAndVanish();  // asked at tick 101, for 2 seconds (100 ticks) later
    const Vec3 lay = At();
    // 97 and then 4 more ticks bracket the 100 of the delay, so the test does not hang on the
    // exact frame in which the call fires.
    Tick(97);
    EXPECT_FALSE(ped->gameObject().activeSelf());
    Tick(4);
    EXPECT_TRUE(ped->gameObject().activeSelf());
    EXPECT_EQ(ped->health, 3);
    EXPECT_FLOAT_EQ(ped->speed, 1);
    EXPECT_EQ(ped->stateAI, PeopleAISimple::StateAI::Forw);
    EXPECT_FALSE(BoolOf(*ped, "push"));
    EXPECT_TRUE(anim->enabled());
    EXPECT_FLOAT_EQ(anim->speed, 0.7f);
    EXPECT_TRUE(body->isKinematic);
    EXPECT_EQ(Pending(*ped, "RegenerateChar"), 0);
    // After coming back it can walk at most the few ticks left of those four, 0.02 each.
    EXPECT_LT(Vector3::Distance(At(), lay), 0.2f);  // position not reset
    Tick();
    EXPECT_EQ(Switch(), 1);
    EXPECT_LT(IntOf(*ped, "timerPush"), 5);

    Vec3 last = At();
    Tick();
    EXPECT_NEAR(Vector3::Distance(At(), last), 0.02f, 1e-4f);  // speed 1 again
}

TEST_F(Light, ARevivalWithThePlayerNearIsPutOff) {
    FallAndVanish();
    // Puts the hidden body at a known spot, so that the distance to the player is exactly 58 - 8 =
    // 50.
    T().position(Vec3(0, 0, 8));
    player().position(Vec3(0, 0, 58));  // exactly 50 away: too near
    // Runs past the first attempt, due about 100 ticks after the request. Being refused, it must
    // leave one new request pending.
    Tick(110);
    EXPECT_FALSE(ped->gameObject().activeSelf());
    EXPECT_EQ(ped->health, 0);
    EXPECT_EQ(Pending(*ped, "RegenerateChar"), 1);
    player().position(Vec3(0, 0, 58.01f));
    // The second attempt falls near tick 200, inside 110 + 100 = 210, with the player now just
    // over 50 away.
    Tick(100);
    EXPECT_TRUE(ped->gameObject().activeSelf());
    EXPECT_EQ(ped->health, 3);
}

TEST_F(Light, WithoutLevelControllerAnimatorVoiceOrBodyItStillFallsAndComesBack) {
    World::Destroy(World::Find("Level"));
    GameObject* go = GameObject::Create("Plain");
    go->transform().position(Vec3(5, 0, 0));
    auto* plain = go->AddComponent<PeopleAISimple>();
    plain->regenerationTime = 1;
    // The driver ticks only what is in its lists, so a pedestrian made in code has to be added by
    // hand.
    driver->light.push_back(plain);
    Tick(10);
    EXPECT_EQ(plain->points.size(), 0u);  // no path: it stands
    EXPECT_EQ(go->transform().position(), Vec3(5, 0, 0));
    plain->Push(1);
    Tick(5);
    // Hits harder than the 2 health left by the kick, so it falls; the revival must still bring
    // health back to 3.
    plain->Push(3);
    Tick(101);
    EXPECT_FALSE(go->activeSelf());
    // A regenerationTime of 1 second is 50 ticks. The player stands about 65 units off, so the
    // first attempt succeeds.
    Tick(60);
    EXPECT_TRUE(go->activeSelf());
    EXPECT_EQ(plain->health, 3);
}

TEST_F(Light, WithoutAPathItWalksThePointsItWasGiven) {
    GameObject* go = GameObject::Create("Given");
    go->transform().position(Vec3(10, 0, 0));
    auto* given = go->AddComponent<PeopleAISimple>();
    given->points = {Vec3(10, 0, 0), Vec3(10, 0, 6)};
    // No sideways offset, which keeps the walk on the z axis direction and makes the final
    // position exact.
    given->randPath = 0;
    driver->light.push_back(given);
    Tick(60);
    EXPECT_EQ(IntOf(*given, "indexEnd"), 2);
    // It starts on point 0, so the first tick only moves the target on to point 1.
    EXPECT_EQ(given->indexStart, 1);
    EXPECT_NEAR(go->transform().position().z, 1.18f, 1e-3f);  // 59 ticks of 0.02 after point 0
}

}  // namespace
