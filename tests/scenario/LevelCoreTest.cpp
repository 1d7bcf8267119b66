// The level core (services, cameras, the brumblet, its HUD and the mission tracker) in a small
// scene over a ground, run headless through the frame loop with scripted keys and pointer.
#include "engine/core/BuildSettings.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UI.h"
#include "game/level/MainConroller.h"
#include "game/level/URLsManager.h"
#include "game/missions/TaskController.h"
#include "game/missions/TextManager.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"
#include "game/services/GMAdsManager.h"
#include "game/services/PlayerData.h"
#include "game/weapons/ProjectileLogic.h"
#include "tests/support/Registered.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace engine;

namespace {

// Seconds per frame: 50 frames make one second of play.
constexpr double kDt = 0.02;

using testing_support::Plays;

// The signed shortest turn in degrees, for yaws from 0 to 360. From 350 to 10: -340 + 540 = 200,
// less 180 gives 20; from 10 to 350: 880 leaves 160, which gives -20.
float YawDelta(float from, float to) { return std::fmod(to - from + 540.0f, 360.0f) - 180.0f; }

// The level data writes a line break as a backslash and an n. Turning each pair into a real break
// gives the text as the message shows it. The search goes on from the replaced spot, which cannot
// match again.
std::string Briefing(const TaskController& tasks, int level) {
    std::string text = tasks.descriptions[size_t(level)];
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at)) text.replace(at, 2, "\n");
    return text;
}

class LevelCore : public game_test::GameDataLevelTest {
protected:
    // Checks the statics that the helpers below follow without a null check of their own, so it
    // must come before them in a test.
    void Load(int mission) {
        ASSERT_NE(LoadLevelCore(mission), nullptr);
        ASSERT_NE(Control::control, nullptr);
        ASSERT_NE(MainConroller::Instance, nullptr);
    }
    // Held from the frame after the current one, for `frames` frames.
    void Hold(KeyCode key, int frames) {
        // At frame 30 with 50 frames, the key goes down in frame 31 and up in 81, so it counts as
        // held in 31 to 80. The events must be queued before those frames are run.
        int f = Time::frameCount() + 1;
        input->events.insert({f, {InputEvent::Kind::KeyDown, 0, {0, 0}, key}});
        input->events.insert({f + frames, {InputEvent::Kind::KeyUp, 0, {0, 0}, key}});
    }
    void Tap(Vec2 screen) { input->Tap(Time::frameCount() + 1, screen); }
    // Where an on-screen control is before the GUI camera: screen pixels, and depth in z.
    static Vec3 InGuiView(const std::string& control) {
        GameObject* go = World::Find("LevelCore/GUI/Panel/" + control);
        EXPECT_NE(go, nullptr) << control;
        // A missing control fails the test but still returns a point, so the rest of the test can
        // run.
        if (!go) return {0, 0, 0};
        return Control::control->GUICam->WorldToScreenPoint(go->transform().position());
    }
    static Vec2 OnScreen(const std::string& control) { return Vec2(InGuiView(control)); }
    static GameObject& Player() { return *World::Find("LevelCore/FROBBIN"); }
    static TaskController& Tasks() { return *MainConroller::Instance->taskController; }
};

TEST_F(LevelCore, TheKeysWalkTheBrumbletForwardAndTurnIt) {
    Load(0);
    RunFrames(30, kDt);  // settles on the ground
    auto* locomotion = Player().GetComponent<Char_TP>();
    Transform& t = Player().transform();
    const Vec3 start = t.position();

    // 50 held frames are 1 s, so the way walked should equal speedMove. Running 55 takes in the
    // release as well.
    Hold(KeyCode::W, 50);
    RunFrames(55, kDt);
    Vec3 moved = t.position() - start;
    EXPECT_NEAR(moved.z, locomotion->speedMove * 50 * kDt, 0.15);
    EXPECT_NEAR(moved.x, 0, 0.05);
    EXPECT_NEAR(moved.y, 0, 0.05) << "the brumblet keeps to the ground";
    // On the way it ran through a coin, which paid once although two of its colliders touched it.
    EXPECT_EQ(Tasks().CurrentCoins(), 1);
    EXPECT_EQ(Control::score, 5);
    // The camera rig follows and the camera looks on from behind.
    Transform& camera = Camera::main()->transform();
    EXPECT_LT(camera.position().z, t.position().z);
    EXPECT_GT(camera.position().y, t.position().y);

    struct Turn {
        KeyCode key;
        float sign;
    };
    // 25 frames are 0.5 s, so each turn should be half of speedRotation. YawDelta is needed since
    // the angle may wrap between 0 and 360 on the way.
    for (Turn turn : {Turn{KeyCode::A, -1}, Turn{KeyCode::D, 1}}) {
        SCOPED_TRACE(turn.sign < 0 ? "A" : "D");
        float yaw = t.eulerAngles().y;
        Hold(turn.key, 25);
        RunFrames(30, kDt);
        EXPECT_NEAR(YawDelta(yaw, t.eulerAngles().y), turn.sign * locomotion->speedRotation * 25 * kDt, 1.0);
    }
}

TEST_F(LevelCore, TheAttackButtonStrikesAndSpendsEnergyUnlessALoseScreenCoversIt) {
    Load(0);
    RunFrames(30, kDt);
    // The click area lies over the round button that is drawn.
    auto* area = World::Find("LevelCore/GUI/Panel/attack_btn/Click/Area")->GetComponent<RectTransform>();
    Vec2 click = area->screenRect().center();
    EXPECT_LT(glm::length(click - OnScreen("attack_btn")), 2.0f);

    // A known energy makes the cost visible: a strike takes 10, from 50 to 40.
    Control::energy = 50;
    Control::control->timer = 0;
    Tap(click);
    RunFrames(4, kDt);
    EXPECT_EQ(Control::energy, 40);
    EXPECT_TRUE(Player().GetComponent<Char_TP>()->playerAttacks);
    EXPECT_EQ(Plays("kick"), 1);

    // A lose screen covers the button: a tap there does not strike.
    RunFrames(60, kDt);
    Control::control->GameOverTime();
    ASSERT_TRUE(Control::control->LoseMenu2->activeInHierarchy());
    // Filled up again, so that a strike would show as 40. The kick count runs on from the first
    // tap and must stay at 1.
    Control::energy = 50;
    Tap(click);
    RunFrames(4, kDt);
    EXPECT_EQ(Control::energy, 50);
    EXPECT_EQ(Plays("kick"), 1);
}

TEST_F(LevelCore, TheJumpAndHornButtonsWorkWhileTheBrumbletStandsStill) {
    Load(0);
    RunFrames(30, kDt);
    Control::energy = 50;
    Control::control->timer = 0;
    // Taken while standing, as the height to compare the jump with.
    float ground = Player().transform().position().y;
    // A press of one frame on each.
    input->Down(Time::frameCount() + 1, OnScreen("jump_btn"));
    input->Up(Time::frameCount() + 2, OnScreen("jump_btn"));
    RunFrames(6, kDt);
    EXPECT_EQ(Control::energy, 40);
    EXPECT_GT(Player().transform().position().y, ground + 0.2f) << "the brumblet is in the air";

    RunFrames(40, kDt);
    // Drops the sounds requested so far, so the count and the volumes below belong to the horn
    // press.
    Audio::ClearRequests();
    input->Down(Time::frameCount() + 1, OnScreen("toot_btn"));
    input->Up(Time::frameCount() + 2, OnScreen("toot_btn"));
    RunFrames(3, kDt);
    ASSERT_EQ(Plays("toot"), 1);
    // The horn has a source of its own: the footsteps, silent while standing, do not mute it.
    for (auto& r : Audio::Requests())
        if (r.clip == "toot") {
            EXPECT_GT(r.volume * r.volumeScale, 0.5f);
        }
}

TEST_F(LevelCore, ThePauseButtonOpensThePauseMenuAndResumeClosesIt) {
    Load(0);
    RunFrames(30, kDt);
    const Camera& gui = *Control::control->GUICam;
    // The menu buttons are hidden by their depth: the GUI camera draws nothing beyond its far
    // plane. That is why the checks compare z with the planes and not an active flag.
    EXPECT_GT(InGuiView("resume_btn").z, gui.farClipPlane) << "hidden behind the far plane while playing";

    Tap(OnScreen("pause_btn"));
    RunFrames(4, kDt);
    ASSERT_TRUE(Control::Pause);
    // Game time stands still, yet frames go on and still handle input; otherwise the resume tap
    // below could not end the pause.
    EXPECT_EQ(Time::timeScale(), 0.0f);
    for (const char* control : {"resume_btn", "quit_btn"}) {
        float depth = InGuiView(control).z;
        EXPECT_GT(depth, gui.nearClipPlane) << control;
        EXPECT_LT(depth, gui.farClipPlane) << control;
    }

    Tap(OnScreen("resume_btn"));
    RunFrames(4, kDt);
    EXPECT_FALSE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_GT(InGuiView("resume_btn").z, gui.farClipPlane);
    EXPECT_GT(InGuiView("quit_btn").z, gui.farClipPlane);
}

// What stops the game: the pause panel, a win card, a lose card. Under each, the attack button,
// the attack and jump keys and the fire key do nothing, and the brumblet stays where it stands.
TEST_F(LevelCore, NothingOfTheGameActsUnderThePausePanelOrACard) {
    enum class Cover { PausePanel, WinCard, LoseCard };
    for (Cover cover : {Cover::PausePanel, Cover::WinCard, Cover::LoseCard}) {
        SCOPED_TRACE(int(cover));
        World::Reset();
        Registry::ResetClassState();
        Load(1);
        RunFrames(30, kDt);
        Vec2 attack = World::Find("LevelCore/GUI/Panel/attack_btn/Click/Area")
                          ->GetComponent<RectTransform>()
                          ->screenRect()
                          .center();
        switch (cover) {
            case Cover::PausePanel:
                Hold(KeyCode::Escape, 1);
                RunFrames(3, kDt);
                break;
            case Cover::WinCard: MainConroller::Instance->ShowWinMenu(); break;
            case Cover::LoseCard: Control::control->GameOverTime(); break;
        }
        RunFrames(2, kDt);
        ASSERT_TRUE(Control::Pause);
        Control::AddAmmo(3);
        const int energy = Control::energy;
        const Vec3 at = Player().transform().position();
        Audio::ClearRequests();
        for (int i = 0; i < 3; ++i) {
            Tap(attack);
            RunFrames(5, kDt);
        }
        for (KeyCode key : {KeyCode::F, KeyCode::Return, KeyCode::E, KeyCode::Space, KeyCode::Space, KeyCode::Space}) {
            Hold(key, 2);
            RunFrames(4, kDt);
        }
        EXPECT_EQ(Control::energy, energy);
        EXPECT_EQ(Control::bazookaAmmo, 3);
        EXPECT_FALSE(Player().GetComponent<Char_TP>()->playerAttacks);
        EXPECT_EQ(Plays("kick"), 0);
        EXPECT_NEAR(Player().transform().position().y, at.y, 1e-4) << "no jump while the game stands";
    }
}

// Knocked out by a car, the brumblet is off the field: the attack button does nothing until it
// is back, and then strikes with its cool-down.
TEST_F(LevelCore, TheAttackButtonWaitsForAKnockedOutBrumblet) {
    Load(1);
    RunFrames(30, kDt);
    Vec2 attack =
        World::Find("LevelCore/GUI/Panel/attack_btn/Click/Area")->GetComponent<RectTransform>()->screenRect().center();
    GameObject& rig = Player();
    Control::energy = 50;
    Control::control->timer = 0;
    rig.SetActive(false);  // as a car's knock-out leaves it while the stand-in lies
    log_.Clear();
    Tap(attack);
    RunFrames(4, kDt);
    EXPECT_EQ(Control::energy, 50);
    EXPECT_THAT(log_.Texts(LogLevel::Warning), testing::IsEmpty());
    rig.SetActive(true);
    Control::control->timer = 0;
    Tap(attack);
    RunFrames(4, kDt);
    EXPECT_EQ(Control::energy, 40);
    EXPECT_TRUE(rig.GetComponent<Char_TP>()->playerAttacks);
}

// A knock-out in the attack's cool-down switches the rig off and cuts the cool-down short: back
// on its feet the brumblet walks and strikes again.
TEST_F(LevelCore, AKnockOutInTheAttacksCoolDownLeavesTheBrumbletFreeToWalkAndStrike) {
    Load(0);
    RunFrames(30, kDt);
    GameObject& rig = Player();
    auto* locomotion = rig.GetComponent<Char_TP>();
    Control::energy = 50;
    Control::control->timer = 0;
    Hold(KeyCode::F, 2);
    RunFrames(5, kDt);
    ASSERT_EQ(Control::energy, 40);
    ASSERT_TRUE(locomotion->playerAttacks);
    rig.SetActive(false);  // as a car's knock-out leaves it while the stand-in lies
    RunFrames(100, kDt);
    rig.SetActive(true);

    const Vec3 back = rig.transform().position();
    Hold(KeyCode::W, 30);
    RunFrames(35, kDt);
    EXPECT_GT(Vector3::Distance(rig.transform().position(), back), 2.0f) << "frozen after the knock-out";
    Control::energy = 50;
    Control::control->timer = 0;
    Hold(KeyCode::F, 2);
    RunFrames(5, kDt);
    EXPECT_EQ(Control::energy, 40) << "no strike after the knock-out";
}

// The level core has no layer rule between the brumblet and its rockets: the muzzle sits inside
// the brumblet's own volumes, which set nothing off.
TEST_F(LevelCore, TheFirstRocketFliesClearOfTheBrumbletThatFiredIt) {
    Load(0);
    RunFrames(30, kDt);
    // Away from the coin that lies ahead, over open ground.
    Player().transform().eulerAngles(Vec3(0, 180, 0));
    Control::AddAmmo(2);
    RunFrames(2, kDt);
    Hold(KeyCode::E, 2);
    RunFrames(3, kDt);
    auto rockets = World::FindObjectsOfType<ProjectileLogic>();
    ASSERT_EQ(rockets.size(), 1u);
    EXPECT_EQ(Control::bazookaAmmo, 1);
    Ref<ProjectileLogic> rocket = rockets[0];
    RunFrames(10, kDt);
    ASSERT_TRUE(rocket);
    EXPECT_LT(rocket->GetComponent<CapsuleCollider>()->radius, 1.0f) << "it burst at the muzzle";
    EXPECT_GT(Vector3::Distance(rocket->transform().position(), Player().transform().position()), 3.0f);
}

TEST_F(LevelCore, TheTrackerBriefsTheLevelPlayedAndPointsToItsZone) {
    struct Case {
        int level;
        bool zone;
    } cases[] = {{0, false}, {1, false}, {9, true}};
    for (Case c : cases) {
        SCOPED_TRACE(c.level);
        // Statics such as Control::control are not tied to a scene, so the world and the class
        // state are both reset before the next case loads.
        World::Reset();
        Registry::ResetClassState();
        Load(c.level);
        TaskController& tasks = Tasks();
        Text* message = World::Find("LevelCore/Level")->GetComponent<TextManager>()->textMessage.get();
        EXPECT_EQ(message->text, Briefing(tasks, c.level));
        EXPECT_TRUE(message->gameObject().activeInHierarchy());
        EXPECT_THAT(message->text, testing::HasSubstr(tasks.special_names[size_t(c.level)]));
        ASSERT_NE(tasks.arrow, nullptr);
        // Of the three cases, level 9 has a zone: the arrow shows there, and the tracker itself
        // stands at the zone's place.
        EXPECT_EQ(tasks.arrow->gameObject().activeSelf(), c.zone);
        if (c.zone) {
            Vec3 zone = tasks.positions[size_t(c.level)]->position();
            EXPECT_TRUE(Vector3::Equal(tasks.transform().position(), zone));
        }
    }
}

TEST_F(LevelCore, EveryLevelHasATitleABriefingAndAGrowingReward) {
    Load(0);
    const TaskController& tasks = Tasks();
    // The bound is inclusive: level 0 comes on top of the kMissionCount missions, so each list
    // needs at least kMissionCount + 1 entries.
    for (size_t level = 0; level <= size_t(PlayerData::kMissionCount); ++level) {
        SCOPED_TRACE(level);
        ASSERT_LT(level, tasks.special_names.size());
        ASSERT_LT(level, tasks.descriptions.size());
        ASSERT_LT(level, tasks.rewards.size());
        ASSERT_LT(level, tasks.radiuses.size());
        ASSERT_LT(level, tasks.positions.size());
        EXPECT_FALSE(tasks.special_names[level].empty());
        EXPECT_FALSE(tasks.descriptions[level].empty());
        EXPECT_GT(tasks.rewards[level], 0);
        // Growth is asked for from level 2 on; the rewards of levels 0 and 1 need just be
        // positive.
        if (level >= 2) {
            EXPECT_GT(tasks.rewards[level], tasks.rewards[level - 1]);
        }
        // A zone without a place would stay where the tracker stands.
        if (tasks.radiuses[level] > 0) {
            EXPECT_NE(tasks.positions[level], nullptr);
        }
    }
}

TEST_F(LevelCore, AReloadKeepsOneSetOfServicesAndBuildsAFreshLevel) {
    Load(1);
    // Refs taken before the reload: the one to the store must still equal the instance afterwards,
    // the one to the old player must have turned false.
    Ref<PlayerData> store = PlayerData::instance;
    Ref<Control> firstPlayer = Control::control;
    World::LoadScene(LevelCoreScene());
    RunFrames(2, kDt);
    EXPECT_EQ(PlayerData::instance, store);
    EXPECT_EQ(World::FindObjectsOfType<PlayerData>().size(), 1u);
    EXPECT_EQ(World::FindObjectsOfType<GMAdsManager>().size(), 1u);
    EXPECT_EQ(World::FindObjectsOfType<URLsManager>().size(), 1u);
    // The level itself does not survive: one new player, one tracker, one HUD.
    EXPECT_FALSE(firstPlayer);
    EXPECT_EQ(World::FindObjectsOfType<Control>().size(), 1u);
    EXPECT_EQ(World::FindObjectsOfType<TaskController>().size(), 1u);
    EXPECT_NE(EventSystem::current(), nullptr);
}

TEST_F(LevelCore, TheLoseCardSaysWhatEndedTheRun) {
    struct Case {
        const char* tag;
        const char* says;
    } cases[] = {{"Water", "drowned"}, {"Car", "run over"}, {"Train", "run over"}};
    for (Case c : cases) {
        SCOPED_TRACE(c.tag);
        World::Reset();
        Registry::ResetClassState();
        Load(0);
        RunFrames(30, kDt);
        // A weak brumblet walks into the thing, three steps ahead.
        GameObject* thing = GameObject::Create(std::string(c.tag) + "Ahead");
        thing->tag(c.tag);
        // The box is 1 deep around z = 3, so it begins at 2.5, and 4 wide, so a small drift to the
        // side does not miss it. As a trigger it reports the touch without blocking the way.
        thing->transform().position(Vec3(0, 1, 3));
        auto* box = thing->AddComponent<BoxCollider>();
        box->size = Vec3(4, 2, 1);
        box->isTrigger = true;
        // Low enough for the touch to end the run.
        Control::health = 5;
        Hold(KeyCode::W, 60);
        // A train's knock-back flies for a moment before the card.
        RunFrames(180, kDt);
        ASSERT_TRUE(Control::control->LoseMenu->activeSelf());
        EXPECT_THAT(Control::control->loseText->text, testing::HasSubstr(c.says));
    }
}

TEST_F(LevelCore, TenSecondsOfPlayLogNoWarning) {
    Load(1);
    // The key is held for the first 4 s and released for the other 6, so the check for warnings
    // covers walking and standing.
    Hold(KeyCode::W, 200);
    RunFrames(500, kDt);
    EXPECT_THAT(log_.Texts(LogLevel::Warning), testing::IsEmpty());
}

}  // namespace
