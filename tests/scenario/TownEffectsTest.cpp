// The town's mushrooms, pee zones, knock-downs, start points and mission clock, played in the
// real town from a fresh save through the keys and the on-screen buttons only: the brumblet is
// never moved by hand, and no vital, counter or saved value is written.
#include "engine/render/Render.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UI.h"
#include "game/level/MainConroller.h"
#include "game/level/WinScreen.h"
#include "game/missions/TaskController.h"
#include "game/npc/RandomMovement.h"
#include "game/player/ActivateDizzy.h"
#include "game/player/CharHit.h"
#include "game/player/Control.h"
#include "game/player/Pee.h"
#include "game/player/PlayerDizzyEffect.h"
#include "game/player/PlayerStartPosition.h"
#include "game/player/Respavn.h"
#include "game/services/PlayerData.h"
#include "game/world/AddScores.h"
#include "tests/scenario/Steering.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace engine;

namespace {

using scenario::Steering;
// One frame, a fiftieth of a second: budgets written as 50 * 30 are thirty seconds of game time,
// and int(10 / kDt) is 500 frames.
constexpr double kDt = 0.02;

// Load has to run first in each test, since it fills the pointers below. A test may call it again
// for another mission: the pointers then move to the new scene, while completions goes on
// counting.
class Town : public game_test::GameDataLevelTest {
protected:
    // A fresh save's values, the mission unlocked as the menu would have offered it, and the
    // tutorial marked as seen.
    void Load(int mission) {
        PlayerPrefs::SetInt("Help", 1);
        PlayerPrefs::SetInt("GoldCurrent", 0);
        PlayerPrefs::SetInt("PlayerLevel", 1);
        // The free regime is mission 0, but the saved level never starts below 1. A win is later
        // told by this value rising: mission 16 starts at 16 and ends at 17.
        PlayerPrefs::SetInt("HigestLevel", std::max(mission, 1));
        PlayerPrefs::SetInt("MaxHealth", 100);
        PlayerPrefs::SetInt("MaxEnegry", 100);
        PlayerPrefs::SetInt("MaxHunger", 100);
        // The mission and the saved values are set before the scene loads, so that its objects
        // find them in place from their first frame.
        PlayerData::missionLevel = mission;
        ASSERT_TRUE(World::LoadSceneNow("suburbScene")) << testing::PrintToString(log_.Texts());
        RunFrames(2, kDt);
        ASSERT_NE(MainConroller::Instance, nullptr);
        frobbin = World::Find("LevelCore/FROBBIN");
        body = World::Find("PLAYER");
        tasks = MainConroller::Instance->taskController.get();
        ASSERT_TRUE(frobbin && body && tasks);
        // Subscribed anew on each load, because the task controller belongs to the scene just
        // loaded.
        tasks->MissionCompleted.Subscribe([this] { ++completions; });
    }
    // Needs the scripted input from SetUp. The walker gets the frame loop as a callback, so each
    // of its steps advances the game by the same kDt as the tests do.
    Steering Steer() {
        return Steering(*input, [this](int n) { RunFrames(n, kDt); });
    }
    // In screen pixels, the units in which the pointer script takes its taps.
    static Vec2 CentreOf(GameObject& go) { return go.GetComponent<RectTransform>()->screenRect().center(); }
    // Distance on the ground: height is left out, so an object's pivot above or below the
    // brumblet's does not count.
    static float Planar(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

    GameObject* frobbin = nullptr;
    GameObject* body = nullptr;
    TaskController* tasks = nullptr;
    int completions = 0;
};

// --- mushrooms ------------------------------------------------------------------------------

// The mushroom missions and how many mushrooms each asks for.
struct MushroomMission {
    int level, mushrooms;
};
// Lets googletest name the parameter in a failure report instead of printing its raw bytes.
std::ostream& operator<<(std::ostream& os, const MushroomMission& m) { return os << "mission " << m.level; }

class MushroomWalk : public Town, public testing::WithParamInterface<MushroomMission> {};

TEST_P(MushroomWalk, IsWonFromItsStartPointByWalkingToTheMushroomsWithTheKeys) {
    const MushroomMission m = GetParam();
    Load(m.level);
    // Both effects must be off after these 0.6 seconds, or finding them on later would prove
    // nothing about the mushrooms.
    RunFrames(30, kDt);
    auto* blur = World::Find("LevelCore/CameraRig/MainCamera")->GetComponent<MotionBlur>();
    auto* mover = frobbin->GetComponent<RandomMovement>();
    ASSERT_TRUE(blur && mover);
    EXPECT_FALSE(blur->enabled());
    EXPECT_FALSE(mover->enabled());

    Steering steer = Steer();
    int eaten = 0;
    // The bound only stops a mission that is never won. Mission 13 asks for two mushrooms and may
    // take five steps, but a win after the third would still fail the count below the loop.
    for (int step = 0; step < m.mushrooms + 3 && completions == 0; ++step) {
        // The nearest mushroom still growing; the walk ends when it is eaten.
        GameObject* next = nullptr;
        float best = std::numeric_limits<float>::infinity();
        for (ActivateDizzy* d : World::FindObjectsOfType<ActivateDizzy>()) {
            float dist = Planar(d->transform().position(), frobbin->transform().position());
            // The distance and its mushroom change together; on a tie the first one found stays.
            if (dist < best) best = dist, next = &d->gameObject();
        }
        ASSERT_NE(next, nullptr);
        ASSERT_LT(best, 40) << "the mushrooms grow near the mission's start";
        Ref<GameObject> target = next;
        // The walk has 3000 frames, a minute of game time. An eaten mushroom is recognised by
        // being switched off, so the condition reads its active flag.
        const bool got =
            steer.WalkTo(*frobbin, next->transform().position(), 0.05f, 60 * 50, [&] { return !target->activeSelf(); });
        ASSERT_TRUE(got) << "mushroom at " << next->transform().position().x << ", " << next->transform().position().z;
        ++eaten;
        EXPECT_EQ(tasks->CurrentMushroom(), eaten);
        // Eating one makes the brumblet dizzy, unless a health pack on the way has cured it since.
        EXPECT_TRUE(blur->enabled() || tasks->CurrentHealthPack() > 0);
        // The blur and the random movement are the two halves of the dizziness and must go on and
        // off together, cured or not.
        EXPECT_EQ(blur->enabled(), mover->enabled());
    }
    EXPECT_EQ(eaten, m.mushrooms);
    EXPECT_GE(completions, 1);
    // Load set the highest level to the mission itself, so winning mission 3 must leave 4.
    EXPECT_EQ(PlayerData::highestLevel, m.level + 1);
    EXPECT_TRUE(World::Find("LevelCore/HUD/WinMenu")->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Town, MushroomWalk,
                         testing::Values(MushroomMission{3, 1}, MushroomMission{13, 2}, MushroomMission{24, 3}),
                         [](const testing::TestParamInfo<MushroomMission>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // printed form "mission 3", with its space, would not do; this gives
                             // Mission3.
                             return "Mission" + std::to_string(info.param.level);
                         });

TEST_F(Town, MushroomsGrowInTheParkTheCemeteryTheWoodsAndTheGardens) {
    Load(0);
    struct Place {
        const char* what;
        // The y of these two holds the world's z. Each place is a square of 34 by 34 units and
        // none overlaps another, so a mushroom counts for one place at most.
        Vec2 min, max;  // x and z
        int atLeast;
    } places[] = {{"park", {-65, 49}, {-31, 83}, 3},  // three within one walk of the mushroom missions' start
                  {"cemetery", {79, 97}, {113, 131}, 1},
                  {"back gardens", {-65, 1}, {-31, 35}, 1}};
    int outOfTown = 0;
    std::vector<Vec3> at;
    for (ActivateDizzy* m : World::FindObjectsOfType<ActivateDizzy>()) {
        EXPECT_NE(m->dizzy, nullptr) << "every mushroom knows the dizzy spell";
        const Vec3 p = m->transform().position();
        at.push_back(p);
        // Past any one side is enough: x = 130 counts whatever z is. The three places lie wholly
        // inside these bounds, so a mushroom counted here is in none of them.
        if (p.x < -79 || p.x > 127 || p.z < -61 || p.z > 145) ++outOfTown;
    }
    for (const Place& q : places) {
        // The edges themselves do not count. A mushroom at x = -48, z = 66 is in the park, as -65
        // < -48 < -31 and 49 < 66 < 83.
        const auto n = std::count_if(at.begin(), at.end(), [&](Vec3 p) {
            return p.x > q.min.x && p.x < q.max.x && p.z > q.min.y && p.z < q.max.y;
        });
        EXPECT_GE(n, q.atLeast) << q.what;
    }
    EXPECT_GE(outOfTown, 1) << "at the edge of the woods";
}

// --- peeing in the free regime --------------------------------------------------------------

TEST_F(Town, APeeByAHydrantInTheFreeRegimePaysEntryZeroAndItsCardOffersNoNextMission) {
    Load(0);
    GameObject* zone = World::Find("PeeZones/PeeZone02");
    ASSERT_NE(zone, nullptr) << "pee zones stay in the free regime";
    Steering steer = Steer();
    GameObject* button = nullptr;
    // The name alone does not tell whose button it is, so the parent must be this very zone.
    for (GameObject* go : World::SceneObjects())
        if (go->name() == "PeeButton" && go->transform().parent() == &zone->transform()) button = go;
    ASSERT_NE(button, nullptr);
    // The walk ends as soon as the zone shows its button, which may be before its centre is
    // reached.
    ASSERT_TRUE(
        steer.WalkTo(*frobbin, zone->transform().position(), 0.5f, 50 * 30, [&] { return button->activeSelf(); }));
    // Read after the walk, so that anything picked up on the way is not taken for the reward.
    const int gold = Control::score;
    GameObject* face = button->transform().Find("Button") ? &button->transform().Find("Button")->gameObject() : nullptr;
    ASSERT_NE(face, nullptr);
    // The press falls on the next frame and the release two frames after it, so the four frames
    // run below cover the whole tap.
    input->Tap(Time::frameCount() + 1, CentreOf(*face));
    RunFrames(4, kDt);
    EXPECT_EQ(tasks->CurrentPee(), 1);
    EXPECT_TRUE(World::Find("LevelCore/FROBBIN/PLAYER/PeeStream")->activeSelf());
    // 125 frames, time for the pee to run its course and the win card to open.
    RunFrames(int(2.5 / kDt), kDt);
    EXPECT_EQ(completions, 1);
    // Rewards are indexed by mission number, and the free regime is 0.
    EXPECT_EQ(Control::score, gold + tasks->rewards[0]);
    WinScreen* win = MainConroller::Instance->winMenu.get();
    ASSERT_TRUE(win->gameObject().activeSelf());
    EXPECT_FALSE(win->nextButton->activeSelf()) << "the free regime has no next mission";
}

TEST_F(Town, PeeZonesAreGoneOnEveryMission) {
    Load(3);
    RunFrames(2, kDt);
    EXPECT_EQ(World::Find("PeeZones/PeeZone00"), nullptr);
    // Looked for by component too, so a zone under another name would also be found.
    EXPECT_EQ(World::FindObjectsOfType<Pee>().size(), 0u);
}

// --- knock-downs ----------------------------------------------------------------------------

TEST_F(Town, ASignBoardOnTheSquareFallsWhenRunIntoPays10AndStandsAgainTwoSecondsLater) {
    Load(0);
    GameObject* board = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (CharHit* c : World::FindObjectsOfType<CharHit>()) {
        float d = Planar(c->transform().position(), frobbin->transform().position());
        // Other props carry CharHit as well, hence the test on the name.
        if (c->gameObject().name() == "PropSignBoard" && d < best) best = d, board = &c->gameObject();
    }
    ASSERT_NE(board, nullptr);
    // The spot is copied now because the board itself will be gone after the fall; the Ref beside
    // it turns false when that happens.
    const Vec3 stood = board->transform().position();
    Ref<GameObject> standing = board;
    const int gold = Control::score;
    Steering steer = Steer();
    ASSERT_TRUE(steer.WalkTo(*frobbin, stood, 0.1f, 50 * 30, [&] { return !standing; }));
    EXPECT_EQ(Control::score, gold + 10);
    Respavn* copy = World::FindObjectOfType<Respavn>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->objname, "PropSignBoard");
    // Off the spot, or the board would fall again as soon as it stands.
    Ref<Respavn> down = copy;
    // At most 60 frames, 1.2 seconds, which is less than the copy's two, so it must still be there
    // afterwards. Whether the square is reached does not matter, and the result is not read.
    steer.WalkTo(*frobbin, Vec3(0, 0, 0), 0.5f, 60);
    ASSERT_TRUE(down);
    int lastStep = 0;
    // The counter is read before each frame, because the copy cannot be asked once it is gone. The
    // last value seen is 100, so the frame that removed it was the next step, the 101st.
    for (int f = 0; down && f < 200; ++f) {
        lastStep = down->t;
        RunFrames(1, kDt);
    }
    EXPECT_FALSE(down);
    EXPECT_EQ(lastStep, 100) << "it stands again on the copy's 101st physics step";
    bool back = false;
    // The board that stands again is a new object, so it is known by its name and by standing
    // within a thousandth of a unit of the old spot.
    for (CharHit* c : World::FindObjectsOfType<CharHit>())
        if (c->gameObject().name() == "PropSignBoard" && Planar(c->transform().position(), stood) < 1e-3f) back = true;
    EXPECT_TRUE(back);
    EXPECT_EQ(World::FindObjectOfType<Respavn>(), nullptr);
}

// --- start points ---------------------------------------------------------------------------

TEST_F(Town, EachMissionsStartPointPutsTheWholeBrumbletNearButOutsideItsZone) {
    Load(0);
    struct Start {
        int level;
        Vec3 at;
        float yaw;
    };
    // Plain copies of the start points, since every Load in the loop below replaces the scene they
    // come from.
    std::vector<Start> starts;
    for (PlayerStartPosition* s : World::FindObjectsOfType<PlayerStartPosition>())
        starts.push_back({s->levelNumber, s->transform().position(), s->transform().eulerAngles().y});
    ASSERT_GE(starts.size(), 8u);
    // The free regime has none: the brumblet stands where the level core puts it.
    EXPECT_LT(Planar(body->transform().position(), Vec3(0, 0, 0)), 0.01f);

    for (const Start& s : starts) {
        SCOPED_TRACE("mission " + std::to_string(s.level));
        Load(s.level);
        EXPECT_LT(Planar(body->transform().position(), s.at), 0.05f);
        RunFrames(30, kDt);
        // The difference is taken round the circle: 359.8 against 0.1 degrees is 0.3, not 359.7.
        EXPECT_NEAR(Mathf::DeltaAngle(frobbin->transform().eulerAngles().y, s.yaw), 0, 0.5f);
        // The body is still inside its root, and the camera rig stands on the root.
        EXPECT_EQ(body->transform().parent(), &frobbin->transform());
        EXPECT_LT(Planar(World::Find("LevelCore/CameraRig")->transform().position(), frobbin->transform().position()),
                  0.01f);
        EXPECT_NEAR(body->transform().position().y, 0, 0.3f) << "on the ground";
        // One radius per mission, by its number; a mission whose radius is zero has no zone to
        // stand outside of.
        const float radius = tasks->radiuses[size_t(s.level)];
        if (radius > 0) {
            EXPECT_GT(Planar(frobbin->transform().position(), tasks->transform().position()), radius);
        }
    }
}

TEST_F(Town, AMissionWithoutItsOwnStartPointStartsOnTheSquare) {
    Load(1);
    RunFrames(10, kDt);
    EXPECT_LT(Planar(body->transform().position(), Vec3(0, 0, 0)), 0.05f);
}

// --- the mission clock ------------------------------------------------------------------------

TEST_F(Town, TimedMission16IsLostStandingStill) {
    Load(16);
    Text* clock = World::Find("LevelCore/HUD/Clock/Face")->GetComponent<Text>();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->text, "60");
    // Half the limit, 1500 frames: the clock must have followed game time, and the lose menu must
    // still be closed.
    RunFrames(int(30 / kDt), kDt);
    EXPECT_EQ(clock->text, "30");
    GameObject* timesUp = Control::control->LoseMenu2.get();
    EXPECT_FALSE(timesUp->activeSelf());
    // 61 seconds in all, one past the limit, so the clock must also stop at 0 instead of running
    // below it.
    RunFrames(int(31 / kDt), kDt);
    EXPECT_EQ(clock->text, "0");
    EXPECT_TRUE(timesUp->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(PlayerData::highestLevel, 16);
}

TEST_F(Town, TimedMission16IsWonGoingStraightForTheCoins) {
    Load(16);
    Text* clock = World::Find("LevelCore/HUD/Clock/Face")->GetComponent<Text>();
    int f = Time::frameCount() + 1;
    // No key-up follows, so W stays held for the whole run.
    input->events.insert({f, {InputEvent::Kind::KeyDown, 0, {0, 0}, KeyCode::W}});
    int frames = 0;
    while (completions == 0 && frames < int(60 / kDt)) RunFrames(1, kDt), ++frames;
    EXPECT_EQ(completions, 1);
    EXPECT_LT(frames * kDt, 15) << "well inside the limit";
    // Agrees with the check above: less than 15 of the 60 seconds used leaves at least 45 on the
    // clock.
    EXPECT_GE(std::stoi(clock->text), 45);
    EXPECT_FALSE(Control::control->LoseMenu2->activeSelf());
    EXPECT_EQ(PlayerData::highestLevel, 17);
}

// The timed coin missions, walked with the keys from coin to nearest coin: each is won with time
// to spare. A coin the brumblet cannot reach in ten seconds (behind a fence, say) is given up.
class TimedCoins : public Town, public testing::WithParamInterface<int> {};

TEST_P(TimedCoins, AreWonWithTheKeysInsideTheirLimit) {
    const int level = GetParam();
    Load(level);
    Text* clock = World::Find("LevelCore/HUD/Clock/Face")->GetComponent<Text>();
    ASSERT_TRUE(clock->gameObject().activeSelf()) << "mission " << level << " is timed";
    // Taken from the clock itself, so the share left at the end is measured against each mission's
    // own limit.
    const float limit = std::stof(clock->text);
    Steering steer = Steer();
    std::vector<Ref<GameObject>> givenUp;
    while (completions == 0 && !Control::control->LoseMenu2->activeSelf()) {
        GameObject* next = nullptr;
        float best = std::numeric_limits<float>::infinity();
        for (AddScores* c : World::FindObjectsOfType<AddScores>()) {
            // Objects that add nothing or take points away are no coins to walk to.
            if (c->score <= 0) continue;
            if (std::any_of(givenUp.begin(), givenUp.end(),
                            [&](const Ref<GameObject>& g) { return g.get() == &c->gameObject(); }))
                continue;
            float d = Planar(c->transform().position(), frobbin->transform().position());
            if (d < best) best = d, next = &c->gameObject();
        }
        // Fails when every coin left has been given up while the mission is neither won nor lost.
        ASSERT_NE(next, nullptr);
        Ref<GameObject> coin = next;
        // The coin may be destroyed or just switched off, so the Ref is tested before it is used.
        // A win ends the walk too, whichever coin brought it.
        if (!steer.WalkTo(*frobbin, next->transform().position(), 0.05f, int(10 / kDt),
                          [&] { return !coin || !coin->activeSelf() || completions > 0; }))
            givenUp.push_back(coin);
    }
    EXPECT_EQ(completions, 1) << "mission " << level;
    const float left = std::stof(clock->text);
    // A quarter of the limit must remain: more than 15 seconds of mission 16's 60.
    EXPECT_GT(left, 0.25f * limit) << "won with " << left << " of " << limit << " s left";
}

INSTANTIATE_TEST_SUITE_P(Town, TimedCoins, testing::Values(6, 16, 26), [](const testing::TestParamInfo<int>& info) {
    return "Mission" + std::to_string(info.param);
});

}  // namespace
