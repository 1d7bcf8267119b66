// The aggressive men through the frame loop: noticing the player on every 120th frame, chasing
// or running away screaming, the attack's cadence and hit window, dying, counting, vanishing and
// coming back, falling asleep and waking, and the way out of dead-end nodes.
#include "game/player/Char_TP.h"
#include "tests/unit/game_men/MenFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <set>

using namespace engine;
using namespace men_test;

namespace {

class Men : public TownTest {};

// --- noticing the player ---------------------------------------------------------------------

TEST_F(Men, APatrollingManFifteenUnitsAwayChasesOnTheNext120thFrameWithDogWalk) {
    auto at15 = Follow(Vec3(15, 0, 0));
    RunTo(119, at15);
    EXPECT_EQ(man->state, 0);
    EXPECT_FLOAT_EQ(agent->speed, 2.0f);
    EXPECT_FLOAT_EQ(anim->GetFloat("speed"), 1.1f);
    EXPECT_TRUE(Played("dog_walk").empty());
    // He has been walking towards his first node.
    EXPECT_EQ(man->curNode.get(), World::Find("Route/N0"));
    EXPECT_GT(ManAt().z, 1.0f);

    Step(at15);  // frame 120
    EXPECT_EQ(Frame(), 120);
    EXPECT_EQ(man->state, 2);
    EXPECT_FLOAT_EQ(agent->speed, 4.5f);
    EXPECT_FLOAT_EQ(anim->GetFloat("speed"), 1.1f);
    auto walk = Played("dog_walk", "Source");
    ASSERT_EQ(walk.size(), 1u);
    EXPECT_EQ(walk[0].frame, 120);
    EXPECT_TRUE(walk[0].oneShot);
    EXPECT_TRUE(Played("scream_man").empty());

    // Chasing: the target is the player's position less twice his own forward axis.
    Step();
    const Vec3 expected = player->position() - manObject->transform().forward() * 2.0f;
    EXPECT_LT(Vector3::Distance(man->target, expected), 0.3f);
}

TEST_F(Men, BeyondAgroDistanseHeKeepsPatrolling) {
    auto at25 = Follow(Vec3(25, 0, 0));
    RunTo(361, at25);
    EXPECT_EQ(man->state, 0);
    EXPECT_TRUE(Played("dog_walk").empty());

    // A longer detection range sees him at 25 on the next 120th frame.
    man->agroDistanse = 30;
    RunTo(479, at25);
    EXPECT_EQ(man->state, 0);
    Step(at25);
    EXPECT_EQ(man->state, 2);
}

TEST_F(Men, AHeadButtedManRunsAwayScreamingAtSpeedSixToASpotWithinSeventy) {
    man->headButted = 3;
    auto at15 = Follow(Vec3(15, 0, 0));
    RunTo(119, at15);
    EXPECT_EQ(man->state, 0);
    const Vec3 from = ManAt();
    Step(at15);  // frame 120
    EXPECT_EQ(man->state, 1);
    EXPECT_FLOAT_EQ(agent->speed, 6.0f);
    EXPECT_FLOAT_EQ(anim->GetFloat("speed"), 1.1f);
    auto scream = Played("scream_man", "soundManScream");
    ASSERT_EQ(scream.size(), 1u);
    EXPECT_EQ(scream[0].kind, AudioRequest::Kind::Play);
    EXPECT_FALSE(scream[0].oneShot);
    EXPECT_EQ(scream[0].frame, 120);
    // The patrol check still plays its "dog_walk" before the state change turns into fear.
    EXPECT_EQ(Played("dog_walk").size(), 1u);

    const Vec3 offset = man->target - from;
    EXPECT_LT(std::fabs(offset.y), 1e-3f);
    EXPECT_LE(std::fabs(offset.x), 70.0f + 0.1f);
    EXPECT_LE(std::fabs(offset.z), 70.0f + 0.1f);

    // He never chases: the player stays close and every 120th frame only makes him afraid again.
    RunTo(400, at15);
    EXPECT_EQ(man->state, 1);
    EXPECT_TRUE(man->canAttack);
    EXPECT_EQ(Control::health, 100);
    EXPECT_GT(Vector3::Distance(ManAt(), from), 3.0f);
}

TEST_F(Men, ADogThatTakesFrightBarksThroughTheSoundDogObject) {
    man->headButted = 5;
    man->typeName = "dog";
    RunTo(120, Follow(Vec3(0, 0, -10)));
    EXPECT_EQ(man->state, 1);
    auto bark = Played("dog_bark", "soundDog");
    ASSERT_EQ(bark.size(), 1u);
    EXPECT_EQ(bark[0].kind, AudioRequest::Kind::Play);
    EXPECT_TRUE(Played("scream_man").empty());
}

TEST_F(Men, RunningAwayPicksIntegerOffsetsFromMinusSeventyToSixtyNine) {
    Step(Follow(Vec3(0, 0, -50)));
    std::set<int> xs, zs;
    for (int i = 0; i < 2000; ++i) {
        const Vec3 from = ManAt();
        man->SetState(1);
        const Vec3 o = man->target - from;
        const int dx = int(std::lround(o.x)), dz = int(std::lround(o.z));
        ASSERT_NEAR(o.x, float(dx), 1e-3f);
        ASSERT_NEAR(o.z, float(dz), 1e-3f);
        ASSERT_NEAR(o.y, 0.0f, 1e-4f);
        xs.insert(dx);
        zs.insert(dz);
    }
    EXPECT_EQ(*xs.begin(), -70);
    EXPECT_EQ(*xs.rbegin(), 69);
    EXPECT_EQ(*zs.begin(), -70);
    EXPECT_EQ(*zs.rbegin(), 69);
    EXPECT_EQ(xs.size(), 140u);
    // Any other state number changes nothing.
    const Vec3 target = man->target;
    man->SetState(7);
    EXPECT_EQ(man->state, 1);
    EXPECT_EQ(man->target, target);
}

// --- giving up ------------------------------------------------------------------------------

// Outrun to one and a half times his detection range, a chaser goes back to his round, towards a
// node, and takes the chase up again only when the brumblet comes within agroDistanse.
TEST_F(Men, AnOutrunChaserGivesUpBeyondOneAndAHalfTimesHisRangeAndNoticesAgainWithinIt) {
    struct Case {
        float range, away;
        bool givesUp;
    };
    for (const Case c : {Case{20, 29, false}, Case{20, 31, true}, Case{28, 41, false}, Case{28, 43, true}}) {
        Reload();
        man->agroDistanse = c.range;
        man->SetState(2);
        RunTo(40, Follow(Vec3(0, 0, c.away)));
        EXPECT_EQ(man->state, c.givesUp ? 0 : 2) << c.range << " " << c.away;
        if (!c.givesUp) continue;
        EXPECT_FLOAT_EQ(agent->speed, 2.0f);
        ASSERT_NE(man->curNode.get(), nullptr);
        EXPECT_EQ(man->target, man->curNode->transform().position()) << "back to a node";
        // Still out of range on the next 120th frame: no chase.
        RunTo(120, Follow(Vec3(0, 0, c.range + 2)));
        EXPECT_EQ(man->state, 0);
        RunTo(240, Follow(Vec3(0, 0, c.range - 5)));
        EXPECT_EQ(man->state, 2) << "noticed again within range";
    }
}

// --- attacking -------------------------------------------------------------------------------

TEST_F(Men, AChasingManStartsAtMostOneAttackPerTenFramesAndNoneWhileOneRuns) {
    man->state = 2;
    auto close = Follow(Vec3(0, 0, 1.5f));
    std::vector<int> starts, ends, hits;
    int withAnimation = 0;
    bool attacking = false;
    int health = Control::health;
    for (int f = 1; f <= 1300; ++f) {
        Step(close);
        if (attacking && man->canAttack) {
            attacking = false;
            ends.push_back(Frame());
        } else if (!attacking && !man->canAttack) {
            attacking = true;
            starts.push_back(Frame());
            if (anim->IsPlaying("Attack") || anim->GetBool("Attack")) ++withAnimation;
        }
        if (attacking) {
            // Stopped and standing still while the blow is under way.
            ASSERT_TRUE(agent->isStopped()) << "frame " << Frame();
            ASSERT_FLOAT_EQ(anim->GetFloat("speed"), 0.0f) << "frame " << Frame();
        }
        if (Control::health != health) {
            hits.push_back(Frame());
            EXPECT_EQ(health - Control::health, 5) << "frame " << Frame();
            health = Control::health;
        }
        if (Control::health < 30) Control::health = health = 100;  // never let the level be lost
    }
    ASSERT_GE(starts.size(), 18u);
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i] % 10, 0) << starts[i];
        if (i > 0) {
            EXPECT_EQ(starts[i] - starts[i - 1], 60) << "attacks at " << starts[i - 1] << " and " << starts[i];
        }
    }
    // One hit per attack, 0.3 s (15 frames) after it began; each attack lasts a second.
    ASSERT_EQ(hits.size(), starts.size());
    for (size_t i = 0; i < hits.size(); ++i) EXPECT_NEAR(hits[i] - starts[i], 15, 1) << starts[i];
    for (size_t i = 0; i < ends.size(); ++i) EXPECT_NEAR(ends[i] - starts[i], 50, 1) << starts[i];
    // After each blow he chases again at chase speed.
    EXPECT_EQ(man->state, 2);
    // The animation plays for about half of the attacks, the damage for all of them.
    EXPECT_GT(withAnimation, 0);
    EXPECT_LT(withAnimation, int(starts.size()));
}

struct HitCase {
    const char* typeName;
    float atStart, after;  // the player's distance when the attack starts, and from then on
    bool lands;
};

TEST_F(Men, TheHitLandsOnlyIfThePlayerIsWithinTwoAndAHalfUnitsThreeTenthsOfASecondLater) {
    const HitCase cases[] = {
        {"man", 2.0f, 2.0f, true},  {"man", 2.0f, 2.8f, false},   {"man", 2.8f, 2.0f, true},
        {"man", 2.8f, 2.8f, false}, {"police", 2.0f, 2.0f, true}, {"police", 2.0f, 2.6f, false},
        {"dog", 1.0f, 1.0f, true},  {"dog", 1.0f, 5.0f, false},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(std::string(c.typeName) + " " + std::to_string(c.atStart) + " -> " + std::to_string(c.after));
        Reload();
        man->state = 2;
        man->typeName = c.typeName;
        // The player a little above him, so that turning to it could tilt him.
        const Vec3 dir = Vector3::Normalize(Vec3(1, 0.6f, 1));
        // Until the first attack begins (frame 10) the player keeps its distance.
        RunTo(10, Follow(dir * c.atStart));
        ASSERT_FALSE(man->canAttack);
        ASSERT_EQ(Frame(), 10);
        player->position(ManAt() + dir * c.after);
        const Vec3 standing = ManAt();
        RunSeconds(0.28);
        EXPECT_EQ(Control::health, 100);
        RunSeconds(0.04);
        EXPECT_EQ(Control::health, c.lands ? 95 : 100);
        EXPECT_LT(Vector3::Distance(ManAt(), standing), 1e-4f);  // the agent is stopped
        // He turned to the player about the vertical axis only.
        const Vec3 e = manObject->transform().eulerAngles();
        EXPECT_NEAR(std::fmod(e.x + 360.0f, 360.0f), 0, 0.01f);
        EXPECT_NEAR(std::fmod(e.z + 360.0f, 360.0f), 0, 0.01f);
        EXPECT_NEAR(e.y, 45, 3.0f);

        const bool police = std::string(c.typeName) == "police", dog = std::string(c.typeName) == "dog";
        auto kick = Played("kick", "soundKick");
        EXPECT_EQ(kick.size(), police && c.lands ? 1u : 0u);
        if (!kick.empty()) {
            EXPECT_EQ(kick[0].kind, AudioRequest::Kind::Play);
        }
        auto bite = Played("dog_bite", "Source");
        EXPECT_EQ(bite.size(), dog && c.lands ? 1u : 0u);

        // The rest of the second: chase again.
        RunSeconds(0.72);
        EXPECT_TRUE(man->canAttack);
        EXPECT_EQ(man->state, 2);
        EXPECT_FALSE(agent->isStopped());
    }
}

TEST_F(Men, TheOccasionalBarkWhileChasingComesOnlyOnTenthFrames) {
    man->state = 2;
    // Too far to attack, near enough not to sleep.
    RunTo(3000, Follow(Vec3(0, 0, 10)));
    auto barks = Played("dog_bark", "Source");
    EXPECT_GT(barks.size(), 3u);  // one in 25 of 300 chances
    EXPECT_LT(barks.size(), 30u);
    for (const auto& b : barks) EXPECT_EQ(b.frame % 10, 0) << b.frame;
    EXPECT_EQ(Control::health, 100);
}

// --- health, death and return ------------------------------------------------------------------

TEST_F(Men, HitsOfThreeShowSevenFourOneTenthsThenHeDiesCountsVanishesAndComesBack) {
    int counted = 0;
    tasks->ItemIncremented.Subscribe([&](ItemType t) {
        if (t == ItemType::Man) ++counted;
    });
    auto away = Follow(Vec3(0, 0, -40));
    Step(away);
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);
    const Vec3 full = World::Find("Man/Bar/Fill")->transform().localScale();
    EXPECT_EQ(full, Vec3(2, 1, 1));

    const float shown[] = {0.7f, 0.4f, 0.1f};
    for (float v : shown) {
        man->healthCurrent -= 3;  // as the player's attack does
        Step(away);
        EXPECT_NEAR(bar->value(), v, 1e-5f);
        EXPECT_NEAR(World::Find("Man/Bar/Fill")->transform().localScale().x, 2 * v, 1e-5f);
        EXPECT_TRUE(man->isOn);
    }
    EXPECT_EQ(log_.Count("smeeeert!"), 0);

    man->healthCurrent -= 3;
    Step(away);
    const double died = Time::timeAsDouble();
    EXPECT_FALSE(man->isOn);
    EXPECT_EQ(log_.Count("smeeeert!"), 1);
    EXPECT_EQ(tasks->CurrentMan(), 1);
    EXPECT_EQ(counted, 1);
    EXPECT_FLOAT_EQ(bar->value(), 0.0f);
    EXPECT_FALSE(agent->enabled());
    const Vec3 lying = ManAt();

    // The bar fades out; he stays where he fell, counted once, until he vanishes at 7 s.
    RunSeconds(0.6);
    EXPECT_LE(fill->color.a, 0.0f);
    EXPECT_LE(back->color.a, 0.0f);
    RunSeconds(6.2);
    EXPECT_TRUE(manObject->activeSelf());
    EXPECT_EQ(ManAt(), lying);
    RunSeconds(0.3);
    EXPECT_FALSE(manObject->activeSelf());
    EXPECT_EQ(log_.Count("smeeeert!"), 1);
    EXPECT_EQ(tasks->CurrentMan(), 1);
    EXPECT_EQ(counted, 1);

    // Back 240 s after the death (the delayed call runs although he is inactive).
    while (Time::timeAsDouble() < died + 239.7) World::Frame(0.25);
    EXPECT_FALSE(manObject->activeSelf());
    while (!manObject->activeSelf() && Time::timeAsDouble() < died + 250) World::Frame(0.25);
    ASSERT_TRUE(manObject->activeSelf());
    // Back in the frame whose delayed calls reach 240 s after the death.
    EXPECT_GE(Time::timeAsDouble(), died + 240 - 1e-3);
    EXPECT_LT(Time::timeAsDouble(), died + 240 + 0.25);
    EXPECT_TRUE(man->isOn);
    EXPECT_EQ(man->healthCurrent, 10);
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);
    EXPECT_EQ(World::Find("Man/Bar/Fill")->transform().localScale(), Vec3(2, 1, 1));
    EXPECT_TRUE(agent->enabled());
    EXPECT_FALSE(agent->isStopped());
    EXPECT_EQ(man->state, 0);
    EXPECT_EQ(ManAt(), lying);
    RunSeconds(0.6, kDt);
    EXPECT_GE(fill->color.a, 1.0f - 1e-5f);

    // Alive again: he walks on, and a second death counts a second time.
    Step(away);
    man->healthCurrent = 0;
    Step(away);
    EXPECT_EQ(log_.Count("smeeeert!"), 2);
    EXPECT_EQ(tasks->CurrentMan(), 2);
}

TEST_F(Men, ABazookaHitBelowZeroStillShowsAnEmptyBarAndCountsItsOwnKind) {
    man->itemType = ItemType::Dog;
    auto away = Follow(Vec3(0, 0, -40));
    Step(away);
    man->healthCurrent -= 100;
    Step(away);
    EXPECT_FALSE(man->isOn);
    EXPECT_FLOAT_EQ(bar->value(), 0.0f);
    EXPECT_EQ(tasks->CurrentDog(), 1);
    EXPECT_EQ(tasks->CurrentMan(), 0);
}

TEST_F(Men, ADeathDuringAnAttackStillEndsTheAttackAndHeStaysDown) {
    man->state = 2;
    RunTo(10, Follow(Vec3(0, 0, 1)));
    ASSERT_FALSE(man->canAttack);
    man->healthCurrent = 0;
    Step();
    EXPECT_FALSE(man->isOn);
    RunSeconds(1.2);
    EXPECT_TRUE(man->canAttack);
    EXPECT_FALSE(agent->enabled());
    EXPECT_TRUE(agent->isStopped());
    EXPECT_EQ(log_.Count("smeeeert!"), 1);
}

// --- sleep -----------------------------------------------------------------------------------

TEST_F(Men, HeFallsAsleepBeyondSeventyFiveOnA200thFrameAndWakesWithinSeventyOnA30th) {
    RunTo(199, Follow(Vec3(0, 0, -100)));
    EXPECT_FALSE(agent->isStopped());
    Step(Follow(Vec3(0, 0, -100)));  // frame 200
    EXPECT_TRUE(agent->isStopped());
    EXPECT_FLOAT_EQ(anim->GetFloat("speed"), 0.0f);
    const Vec3 asleep = ManAt();

    // In the gap between 70 and 75 nothing changes; a death while asleep waits for the waking.
    RunTo(249, Follow(Vec3(0, 0, -72)));
    man->healthCurrent = 0;
    RunTo(400, Follow(Vec3(0, 0, -72)));
    EXPECT_TRUE(agent->isStopped());
    EXPECT_EQ(ManAt(), asleep);
    EXPECT_EQ(log_.Count("smeeeert!"), 0);
    EXPECT_TRUE(man->isOn);

    man->healthCurrent = 10;
    man->state = 2;  // kept while asleep; waking puts him back on patrol
    RunTo(419, Follow(Vec3(0, 0, -60)));
    EXPECT_TRUE(agent->isStopped());
    Step(Follow(Vec3(0, 0, -60)));  // frame 420
    EXPECT_FALSE(agent->isStopped());
    EXPECT_EQ(man->state, 0);
    EXPECT_FLOAT_EQ(agent->speed, 2.0f);
    EXPECT_FLOAT_EQ(anim->GetFloat("speed"), 1.1f);

    // Awake at 72: the 200th frames leave him awake; beyond 75 he sleeps again at frame 800.
    RunTo(601, Follow(Vec3(0, 0, -72)));
    EXPECT_FALSE(agent->isStopped());
    RunTo(799, Follow(Vec3(0, 0, -80)));
    EXPECT_FALSE(agent->isStopped());
    Step(Follow(Vec3(0, 0, -80)));
    EXPECT_TRUE(agent->isStopped());
}

TEST_F(Men, AManKilledInHisSleepDiesOnTheFrameAfterHeWakes) {
    RunTo(200, Follow(Vec3(0, 0, -100)));
    ASSERT_TRUE(agent->isStopped());
    man->healthCurrent = -4;
    RunTo(239, Follow(Vec3(0, 0, -100)));
    EXPECT_EQ(log_.Count("smeeeert!"), 0);
    Step(Follow(Vec3(0, 0, -50)));  // frame 240: wakes, and stops there
    EXPECT_TRUE(man->isOn);
    EXPECT_EQ(log_.Count("smeeeert!"), 0);
    Step(Follow(Vec3(0, 0, -50)));
    EXPECT_FALSE(man->isOn);
    EXPECT_EQ(log_.Count("smeeeert!"), 1);
    EXPECT_EQ(tasks->CurrentMan(), 1);
}

// --- waypoints -------------------------------------------------------------------------------

class MenOnNodes : public TownTest {
protected:
    void SetUp() override {
        TownTest::SetUp();
        // Only the test's own nodes take part.
        World::Find("Route")->SetActive(false);
    }
    std::string Cur() const { return man->curNode ? man->curNode->name() : "-"; }
};

TEST_F(MenOnNodes, AtANodeHePicksOnlyOtherNodesAndSkipsEmptySlots) {
    // Three nodes within reach of each other, so that he picks again every frame.
    Waypoint* x = MakeNode("X", Vec3(0, 0, 0));
    Waypoint* a = MakeNode("A", Vec3(1, 0, 0));
    Waypoint* b = MakeNode("B", Vec3(0, 0, 1));
    Link(x, {nullptr, a, x, nullptr, b, x});
    Link(a, {x});
    Link(b, {nullptr, x, nullptr});
    man->curNode = &x->gameObject();
    std::vector<std::string> seq;
    for (int i = 0; i < 200; ++i) {
        Step(Follow(Vec3(0, 0, -40)));
        seq.push_back(Cur());
        ASSERT_EQ(man->target, man->curNode->transform().position());
    }
    int toA = 0, toB = 0;
    for (size_t i = 1; i < seq.size(); ++i) {
        if (seq[i - 1] == "X") {
            ASSERT_TRUE(seq[i] == "A" || seq[i] == "B") << i << " " << seq[i];
            (seq[i] == "A" ? toA : toB)++;
        } else {
            ASSERT_EQ(seq[i], "X") << i;
        }
    }
    EXPECT_GT(toA, 20);
    EXPECT_GT(toB, 20);
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << testing::PrintToString(log_.Texts());
}

TEST_F(MenOnNodes, AtADeadEndHeHeadsForTheNearestNodeThatLeadsOn) {
    struct Case {
        const char* name;
        std::vector<int> slots;  // -1 empty, 0 the dead end itself
    };
    const Case cases[] = {
        {"empty array", {}},
        {"only empty slots", {-1, -1, -1, -1}},
        {"only itself", {0}},
        {"itself and empty slots", {-1, 0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reload();
        World::Find("Route")->SetActive(false);
        Waypoint* end = MakeNode("End", Vec3(0, 0, 0));
        std::vector<Waypoint*> slots;
        for (int s : c.slots) slots.push_back(s == 0 ? end : nullptr);
        Link(end, slots);
        // Nearer candidates that do not count: a node that only lists itself, an untagged one and
        // an inactive one; then the nearest that leads on, and a farther one.
        Waypoint* stub = MakeNode("Stub", Vec3(4, 0, 0));
        Link(stub, {nullptr, stub});
        Waypoint* near = MakeNode("Near", Vec3(12, 0, 0));
        Waypoint* far = MakeNode("Far", Vec3(0, 0, -20));
        Waypoint* stray = MakeNode("Stray", Vec3(0, 0, 3), false);
        Waypoint* hidden = MakeNode("Hidden", Vec3(-2, 0, 0));
        Link(near, {far});
        Link(far, {near});
        Link(stray, {near});
        Link(hidden, {near});
        hidden->gameObject().SetActive(false);
        man->curNode = &end->gameObject();

        Step(Follow(Vec3(0, 0, 40)));  // he starts at the dead end: the first pick happens at once
        EXPECT_EQ(Cur(), "Near");
        EXPECT_EQ(man->target, Vec3(12, 0, 0));
        // He walks there and goes on along the network.
        RunSeconds(9, kDt);
        EXPECT_EQ(Cur(), "Far");
        EXPECT_EQ(man->target, Vec3(0, 0, -20));
        EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << testing::PrintToString(log_.Texts());
    }
}

TEST_F(MenOnNodes, WithoutANodeHeHeadsForTheNearestToo) {
    Waypoint* a = MakeNode("A", Vec3(-10, 0, 0));
    Waypoint* b = MakeNode("B", Vec3(10, 0, 10));
    Link(a, {b});
    Link(b, {a});
    man->curNode = nullptr;
    man->target = Vec3(0, 0, 0);
    Step(Follow(Vec3(0, 0, 40)));
    EXPECT_EQ(Cur(), "A");
    EXPECT_EQ(man->target, Vec3(-10, 0, 0));
}

TEST_F(MenOnNodes, WithNoNodeLeadingAnywhereHeStaysPutWithOneLogLine) {
    Waypoint* end = MakeNode("End", Vec3(0, 0, 0));
    Link(end, {nullptr, end});
    Waypoint* other = MakeNode("Other", Vec3(8, 0, 0));
    Link(other, {other});
    man->curNode = &end->gameObject();  // where he stands
    auto follow = Follow(Vec3(0, 0, 40));
    Step(follow);
    const Vec3 at = ManAt();
    EXPECT_LT(Vector3::Distance(man->target, at), 0.3f);
    RunTo(700, follow);
    EXPECT_LT(Vector3::Distance(ManAt(), at), 0.05f);
    EXPECT_EQ(Cur(), "End");
    EXPECT_EQ(log_.Count("no waypoint node leads anywhere"), 1) << testing::PrintToString(log_.Texts());

    // A node that leads on comes into the scene: he finds it on a later 120th frame.
    Waypoint* road = MakeNode("Road", Vec3(-10, 0, 0));
    Link(road, {other});
    RunTo(719, follow);
    EXPECT_EQ(Cur(), "End");
    Step(follow);  // frame 720
    EXPECT_EQ(Cur(), "Road");
    EXPECT_EQ(man->target, Vec3(-10, 0, 0));
    EXPECT_EQ(log_.Count("no waypoint node leads anywhere"), 1);
}

// --- missing references ------------------------------------------------------------------------

class MenAlone : public testing_support::RuntimeTest {};

TEST_F(MenAlone, AManWithNothingSetNeitherCrashesNorCounts) {
    LogCapture& log = log_;
    GameObject* go = GameObject::Create("Lone");
    go->tag("Bot");
    auto* m = go->AddComponent<ManAI>();
    m->state = 2;
    for (int i = 0; i < 400; ++i) World::Frame(kDt);
    EXPECT_TRUE(m->isOn);
    EXPECT_EQ(m->healthCurrent, 10);
    EXPECT_EQ(log.Count("has no NavMeshAgent"), 1);
    m->SetState(1);
    m->SetState(0);
    m->healthCurrent = 0;
    World::Frame(kDt);
    EXPECT_FALSE(m->isOn);
    EXPECT_EQ(log.Count("smeeeert!"), 1);
    for (int i = 0; i < 40; ++i) World::Frame(0.25);
    EXPECT_FALSE(go->activeSelf());
    for (int i = 0; i < 961; ++i) World::Frame(0.25);
    EXPECT_TRUE(go->activeSelf());
    EXPECT_TRUE(m->isOn);
}

TEST_F(Men, ASwitchedOffPlayerIsNotHitEvenMidAttackAndIsHitAgainWhenBack) {
    man->state = 2;
    // The first attack begins on frame 10; the player is switched off (knocked out) before the
    // hit would land, and stays off beside him for two seconds.
    RunTo(10, Follow(Vec3(0, 0, 1.5f)));
    ASSERT_FALSE(man->canAttack);
    player->gameObject().SetActive(false);
    for (int i = 0; i < 100; ++i) {
        Step();
        ASSERT_EQ(Control::health, 100) << "hit while switched off, frame " << Frame();
    }
    EXPECT_TRUE(man->canAttack) << "the cut attack ends as usual";
    EXPECT_EQ(man->state, 2);
    EXPECT_TRUE(man->isOn);

    // Back on its feet beside him: he strikes again, at the usual cadence.
    player->gameObject().SetActive(true);
    const int back = Frame();
    int hitAt = -1;
    for (int i = 0; i < 100 && hitAt < 0; ++i) {
        Step(Follow(Vec3(0, 0, 1.5f)));
        if (Control::health < 100) hitAt = Frame();
    }
    ASSERT_GE(hitAt, 0) << "never hit again";
    EXPECT_EQ(100 - Control::health, 5);
    EXPECT_LE(hitAt - back, 10 + 16);
}

TEST_F(Men, APlayerLyingThrownWithItsLegsOffIsNotHitEvenMidAttackAndIsHitAgainWhenUp) {
    // Thrown as a ragdoll the brumblet stays switched on; only its locomotion is off.
    auto* legs = player->gameObject().AddComponent<Char_TP>();
    man->state = 2;
    RunTo(10, Follow(Vec3(0, 0, 1.5f)));
    ASSERT_FALSE(man->canAttack);
    legs->enabled(false);
    for (int i = 0; i < 100; ++i) {
        Step(Follow(Vec3(0, 0, 1.5f)));
        ASSERT_EQ(Control::health, 100) << "hit while thrown, frame " << Frame();
    }
    EXPECT_TRUE(man->canAttack);
    EXPECT_EQ(man->state, 2);

    legs->enabled(true);
    int hitAt = -1;
    for (int i = 0; i < 100 && hitAt < 0; ++i) {
        Step(Follow(Vec3(0, 0, 1.5f)));
        if (Control::health < 100) hitAt = Frame();
    }
    EXPECT_GE(hitAt, 0) << "never hit again once up";
}

TEST_F(Men, APlayerThatIsGoneStopsTheChaseButNotTheMan) {
    man->state = 2;
    RunTo(5, Follow(Vec3(0, 0, 1)));
    World::Destroy(&player->gameObject());
    player = nullptr;
    for (int i = 0; i < 400; ++i) Step();
    EXPECT_TRUE(man->isOn);
    EXPECT_TRUE(man->canAttack);
    EXPECT_EQ(man->state, 2);
    man->healthCurrent = 0;
    Step();
    EXPECT_FALSE(man->isOn);
}

}  // namespace
