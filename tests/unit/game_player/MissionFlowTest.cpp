// The thirty missions through the level fixture: counters and targets, zones and their arrow,
// briefings, and the quest triggers.
#include "game/level/MainConroller.h"
#include "game/level/WinScreen.h"
#include "game/missions/CheckQuestItem.h"
#include "game/missions/ItemHasBeenFound.h"
#include "game/missions/TaskController.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"
#include "engine/physics/Physics.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

using namespace engine;
using game_test::LevelTest;

namespace {

class Missions : public LevelTest {
protected:
    // The mission number is set before the load, because the level picks its mission from it. The
    // load is checked with EXPECT since ASSERT cannot be used in a function that returns a value.
    TaskController* Start(int mission) {
        PlayerData::missionLevel = mission;
        EXPECT_TRUE(LoadLevel()) << testing::PrintToString(log_.Texts());
        RunFrames(1);
        auto* t = MainConroller::Instance->taskController.get();
        // The test's own listener counts how often the completion is raised, so a repeat shows up
        // as a second count.
        t->MissionCompleted.Subscribe([this] { ++completions; });
        return t;
    }
    int completions = 0;
};

// One row of the table: the mission number, the kind of deed it counts and how many of them
// complete it.
struct MissionCase {
    int level;
    ItemType kind;
    int target;
};

class EveryMission : public Missions, public testing::WithParamInterface<MissionCase> {};

// Mission 4 needs 5 lamps: four deeds leave the text at "4" with no completion, and the fifth
// completes it. With a target of 1 the loop does not run and the text must already be "0".
TEST_P(EveryMission, CompletesOnItsTargetAndAgainOnEveryLaterDeed) {
    const MissionCase& c = GetParam();
    TaskController* t = Start(c.level);
    for (int i = 1; i < c.target; ++i) t->IncrementItem(c.kind);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(t->progressText->text, std::to_string(c.target - 1 == 0 ? 0 : c.target - 1));
    t->IncrementItem(c.kind);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(t->progressText->text, std::to_string(c.target));
    // No latch: any later counted deed completes it again.
    t->IncrementItem(ItemType::Dog);
    // No row of the table counts dogs, so this deed leaves the mission's own count alone and still
    // raises the completion: the target is compared again after any deed.
    EXPECT_EQ(completions, 2);
}

// The same kind may recur with another target, as coins do with 15, 20, 10 and 30 in missions 1,
// 6, 16 and 26, so the mission number decides the target and not the kind.
INSTANTIATE_TEST_SUITE_P(Table, EveryMission,
                         testing::Values(MissionCase{1, ItemType::Coin, 15}, MissionCase{2, ItemType::Cat, 3},
                                         MissionCase{3, ItemType::Mushroom, 1}, MissionCase{4, ItemType::Lamp, 5},
                                         MissionCase{5, ItemType::Geek, 3}, MissionCase{6, ItemType::Coin, 20},
                                         MissionCase{7, ItemType::BazookaKill, 9}, MissionCase{8, ItemType::Hippy, 2},
                                         MissionCase{9, ItemType::Nadgrob, 30}, MissionCase{10, ItemType::Zombi, 1},
                                         MissionCase{11, ItemType::Bin, 10}, MissionCase{12, ItemType::Emo, 7},
                                         MissionCase{13, ItemType::Mushroom, 2}, MissionCase{14, ItemType::Geek, 2},
                                         MissionCase{15, ItemType::Hudrant, 5}, MissionCase{16, ItemType::Coin, 10},
                                         MissionCase{17, ItemType::BazookaFire, 10}, MissionCase{18, ItemType::Old, 15},
                                         MissionCase{19, ItemType::Klumba, 10}, MissionCase{20, ItemType::Kingkong, 1},
                                         MissionCase{21, ItemType::Zontik, 5}, MissionCase{22, ItemType::Worker, 5},
                                         MissionCase{23, ItemType::Mankik, 20}, MissionCase{24, ItemType::Mushroom, 3},
                                         MissionCase{25, ItemType::Pozarn, 5}, MissionCase{26, ItemType::Coin, 30},
                                         MissionCase{27, ItemType::Mankik, 30}, MissionCase{28, ItemType::Bicers, 3},
                                         MissionCase{29, ItemType::Svetofor, 10},
                                         MissionCase{30, ItemType::Godzila, 1}),
                         [](const testing::TestParamInfo<MissionCase>& i) {
                             // Names the test after its mission instead of its place in the table.
                             // Test names must be unique, so a mission can have only one row here.
                             return "Level" + std::to_string(i.param.level);
                         });

TEST_F(Missions, OtherDeedsOnlyRefreshTheProgressText) {
    TaskController* t = Start(21);
    t->IncrementItem(ItemType::Zontik);
    t->IncrementItem(ItemType::Coin);
    EXPECT_EQ(t->progressText->text, "1");  // the umbrella count, re-read on any deed
    EXPECT_EQ(completions, 0);
}

// Mission 0 is free play. Forty coins are more than the largest coin target in the table, 30, so a
// condition taken over from any coin mission would show up here.
TEST_F(Missions, TheFreeRegimeHasNoCondition) {
    TaskController* t = Start(0);
    for (int i = 0; i < 40; ++i) t->IncrementItem(ItemType::Coin);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(t->ID, 0);
}

// Mission 4 puts its zone at (50, 0, 50) with radius 10, and the collider that marks it sits on
// the task object itself, which is moved there.
TEST_F(Missions, AZoneMovesTheTrackerAndItsArrowHidesInside) {
    TaskController* t = Start(4);
    EXPECT_TRUE(Vector3::Equal(t->transform().position(), Vec3(50, 0, 50)));
    auto* zone = t->GetComponent<SphereCollider>();
    EXPECT_TRUE(zone->enabled());
    EXPECT_EQ(zone->radius, 10.0f);
    EXPECT_EQ(log_.Count("10"), 1);  // the radius goes to the log
    ASSERT_TRUE(t->arrow->gameObject().activeSelf());
    RunFrames(2);
    EXPECT_NEAR(t->arrow->eulerAngles().x, 60, 1e-3);
    GameObject* body = World::Find("Body");
    // Two units from the centre, well inside the radius of 10. The body is placed directly, so a
    // few frames must run before the zone can notice it.
    body->transform().position(Vec3(50, 0, 52));
    RunFrames(3);
    EXPECT_FALSE(t->arrow->gameObject().activeSelf());
    // Far outside the zone again: the arrow has to come back, so hiding it is not final.
    body->transform().position(Vec3(0, 0, -100));
    RunFrames(3);
    EXPECT_TRUE(t->arrow->gameObject().activeSelf());
}

// For a mission without a zone the collider is switched off, not just left at its old place, so it
// cannot react to the body.
TEST_F(Missions, WithoutAZoneTheArrowStaysHiddenAndTheBriefingShows) {
    TaskController* t = Start(7);
    EXPECT_FALSE(t->GetComponent<SphereCollider>()->enabled());
    EXPECT_FALSE(t->arrow->gameObject().activeSelf());
    Text* message = World::Find("HUD/Message")->GetComponent<Text>();
    EXPECT_EQ(message->text, "Mission 7");
    RunFrames(2);
    EXPECT_TRUE(message->gameObject().activeSelf());
}

TEST_F(Missions, AQuestTriggerCompletesTheMissionAtOnce) {
    TaskController* t = Start(12);
    // Set after the load, so that mission 12 is the highest open one and its completion has to
    // raise the value to 13.
    PlayerData::highestLevel = 12;
    GameObject* quest = World::CreateObject("Quest");
    quest->transform().position(Vec3(0, 0, 20));
    quest->AddComponent<SphereCollider>()->isTrigger = true;
    quest->GetComponent<SphereCollider>()->radius = 2;
    // The tag names who may set off the trigger; here it is the body, which is moved into the
    // sphere below.
    quest->AddComponent<CheckQuestItem>()->tagName = "Player";
    // Sounds requested while the level was starting are dropped, so an "event" clip found later
    // must come from the trigger.
    Audio::ClearRequests();
    World::Find("Body")->transform().position(Vec3(0, 0, 20));
    RunFrames(3);
    // At least one completion is asked for, not exactly one; the highest level still goes up by
    // one only.
    EXPECT_GE(completions, 1);
    EXPECT_EQ(PlayerData::highestLevel, 13);
    bool eventPlayed = false;
    for (auto& r : Audio::Requests()) eventPlayed |= r.clip == "event";
    EXPECT_TRUE(eventPlayed);
    EXPECT_TRUE(MainConroller::Instance->winMenu->gameObject().activeSelf());
    (void)t;
}

// Mission 3 needs a single mushroom, so one counted find completes it. The spot first belongs to
// level 4, and walking into it must then count nothing.
TEST_F(Missions, AFoundItemCountsOnlyInItsOwnLevel) {
    Start(3);
    GameObject* spot = World::CreateObject("Spot");
    spot->transform().position(Vec3(0, 0, 20));
    spot->AddComponent<SphereCollider>()->isTrigger = true;
    spot->AddComponent<ItemHasBeenFound>()->levelNumber = 4;
    World::Find("Body")->transform().position(Vec3(0, 0, 20));
    RunFrames(3);
    EXPECT_EQ(completions, 0);
    spot->GetComponent<ItemHasBeenFound>()->levelNumber = 3;
    // The body is still inside the sphere when the level number changes. It is taken out and
    // brought back so that the spot is entered afresh, this time with the matching number.
    World::Find("Body")->transform().position(Vec3(0, 0, -100));
    RunFrames(3);
    World::Find("Body")->transform().position(Vec3(0, 0, 20));
    RunFrames(3);
    EXPECT_EQ(completions, 1);
}

}  // namespace
