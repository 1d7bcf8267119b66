// The level's services through the level fixture: the pool, floating popups, the win flow and
// the on-screen messages.
#include "game/level/MainConroller.h"
#include "game/level/WinScreen.h"
#include "game/missions/TaskController.h"
#include "game/missions/TextManager.h"
#include "game/player/Control.h"
#include "game/services/InGamePopup.h"
#include "game/services/MonoPull.h"
#include "game/services/PlayerData.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>

using namespace engine;
using game_test::LevelTest;

namespace {

// Built on the bare runtime fixture instead of the level one, so the test writes and loads its own
// small scene.
class Pool : public testing_support::RuntimeTest {};

TEST_F(Pool, HandsOutTheFirstFreeCopyAndMakesNewOnesWhenNeeded) {
    // Each child of the pool object is a kind, and the kind's children are its copies, all
    // inactive at the start. The first child serves as the template: it is cloned but not handed
    // out itself, which is why three pops of Popup give C1, C2 and then T(Clone), and why Lone,
    // with nothing but a template, gives a clone at once.
    auto file = WriteFile("pool.json", R"({"objects": [{"name": "Pool", "components": [{"type": "MonoPull"}],
        "children": [{"name": "Popup", "children": [
            {"name": "T", "active": false}, {"name": "C1", "active": false}, {"name": "C2", "active": false}]},
          {"name": "Lone", "children": [{"name": "L", "active": false}]}]}]})");
    ASSERT_TRUE(World::LoadSceneNow(file.string()));
    auto* pool = World::Find("Pool")->GetComponent<MonoPull>();
    pool->Init();
    EXPECT_EQ(MonoPull::Instance.get(), pool);
    GameObject* a = pool->Pop("Popup");
    GameObject* b = pool->Pop("Popup");
    GameObject* c = pool->Pop("Popup");
    EXPECT_EQ(a->name(), "C1");
    EXPECT_EQ(b->name(), "C2");
    EXPECT_EQ(c->name(), "T(Clone)");
    EXPECT_EQ(c->transform().parent(), &World::Find("Pool/Popup")->transform());
    EXPECT_TRUE(a->activeSelf() && b->activeSelf() && c->activeSelf());
    // Given back 2 then 1: the first free in list order comes out next.
    pool->Return(b, "Popup");
    pool->Return(a, "Popup");
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(pool->Pop("Popup"), a);
    // A copy that deactivates itself stays handed out until it is given back.
    c->SetActive(false);
    EXPECT_EQ(pool->Pop("Popup"), b);
    // C1, C2 and the first clone are all handed out by now, so this call has to make another
    // clone. Picking by the active flag instead of by what was given back would wrongly return c,
    // which is inactive but still out.
    EXPECT_NE(pool->Pop("Popup"), c);
    EXPECT_EQ(pool->Pop("Lone")->name(), "L(Clone)");
    EXPECT_EQ(pool->Pop("Nothing"), nullptr);
    EXPECT_EQ(log_.Count("has no kind 'Nothing'"), 1);
}

class Popups : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        ASSERT_TRUE(LoadLevel()) << testing::PrintToString(log_.Texts());
        RunFrames(1);
    }
};

TEST_F(Popups, FadeOverTheLastSecondAndGoBackToThePool) {
    GameObject* go = MonoPull::Instance->Pop("Popup");
    auto* popup = go->GetComponent<InGamePopup>();
    // The last argument is the lifetime in seconds. Zero selects the popup's own default, while a
    // positive value replaces it and a negative one ends the popup at once, as the next test
    // shows.
    popup->Show(Vec3(1, 2, 3), Color(1, 0, 0, 0.5f), "+10", 0);  // TTL 2, fade 1
    auto* text = popup->text.get();
    EXPECT_EQ(text->text, "+10");
    EXPECT_EQ(text->color.a, 0.5f);  // the given alpha only in the first frame
    EXPECT_EQ(text->sortingOrder, 10);
    // 25 frames of 0.02 s make 0.5 s. With 1.5 s left and a fade of 1 s the alpha is capped at 1,
    // and the popup has risen from y = 2 to about 2.5.
    RunFrames(25, 0.02);
    EXPECT_EQ(text->color.a, 1.0f);
    EXPECT_GT(go->transform().position().y, 2.4f);  // rose at 1 unit a second
    RunFrames(50, 0.02);                            // t = 1.5
    EXPECT_NEAR(text->color.a, 0.5f, 1e-3);
    // This stops at 99 frames, 1.98 s, just short of the 2 s life, and the next two frames reach
    // 2.02 s. Keeping a frame's distance on both sides means rounding in the summed time can't
    // decide the result.
    RunFrames(24, 0.02);
    EXPECT_TRUE(go->activeSelf());
    RunFrames(2, 0.02);
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(MonoPull::Instance->Pop("Popup"), go);  // free again
}

TEST_F(Popups, AShortLifeFadesFromTheSecondFrame) {
    GameObject* go = MonoPull::Instance->Pop("Popup");
    auto* popup = go->GetComponent<InGamePopup>();
    popup->Show(Vec3(0), Color::white, "x", 0.5f);
    RunFrames(1, 0.02);
    // The life of 0.5 s is shorter than the 1 s fade, so the popup is already fading: 0.5 - 0.02 =
    // 0.48 s left gives an alpha of 0.48.
    EXPECT_NEAR(popup->text->color.a, 0.48f, 1e-4);
    popup->Show(Vec3(0), Color::white, "y", -1);  // no life at all: back at once
    EXPECT_FALSE(go->activeSelf());
}

// A popup turns to the camera's heading, so its text runs left to right on screen wherever the
// camera stands: behind it, beside it, or under it, just past it and looking up.
TEST_F(Popups, TextReadsLeftToRightFromBehindBesideAndUnder) {
    struct Case {
        const char* where;
        Vec3 camera;
        Vec3 euler;
    };
    // The euler angles are pitch, yaw and roll in degrees. The steep pitches of -80 and -75 are
    // the hard cases, as the camera looks almost straight up and little of its direction is left
    // in the horizontal plane.
    for (Case c : {Case{"behind", {0, 2, -6}, {0, 0, 0}}, Case{"beside", {-2.5f, 2, -1.5f}, {0, 30, 0}},
                   Case{"beside, turned", {3, 2.5f, 1}, {10, -100, 0}}, Case{"under", {0.1f, 0, 0.3f}, {-80, 0, 0}},
                   Case{"under, turned", {-0.2f, 0.5f, -0.1f}, {-75, 150, 0}}}) {
        SCOPED_TRACE(c.where);
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        cam->transform().position(c.camera);
        cam->transform().rotation(Quaternion::Euler(c.euler.x, c.euler.y, c.euler.z));
        GameObject* go = MonoPull::Instance->Pop("Popup");
        go->GetComponent<InGamePopup>()->Show(Vec3(0, 2, 0), Color::white, "+40", 0);
        RunFrames(2, 0.02);
        // Two points half a unit to either side of the popup's centre, in its own space, stand for
        // the start and end of the text. Both must have a positive z, in front of the camera,
        // before their screen x can be compared.
        const Vec3 left = cam->WorldToScreenPoint(go->transform().TransformPoint(Vec3(-0.5f, 0, 0)));
        const Vec3 right = cam->WorldToScreenPoint(go->transform().TransformPoint(Vec3(0.5f, 0, 0)));
        ASSERT_GT(left.z, 0);
        ASSERT_GT(right.z, 0);
        EXPECT_LT(left.x, right.x) << "the text runs right to left";
        // The remainder folds the difference into -180 to 180, so equal headings written
        // differently still match: 260 against -100 differs by 360, which becomes 0.
        EXPECT_NEAR(std::remainder(go->transform().eulerAngles().y - c.euler.y, 360.0f), 0.0f, 0.5f);
        EXPECT_NEAR(go->transform().eulerAngles().x, 0.0f, 0.01f);
        // Two frames are far less than the popup's life, so it is still out and has to be given
        // back by hand before the next case.
        MonoPull::Instance->Return(go, "Popup");
    }
}

TEST_F(Popups, PopupMessageShowsOverTheTargetShiftedAlongItsAxes) {
    GameObject* target = GameObject::Create("Target");
    target->transform().position(Vec3(10, 0, 0));
    target->transform().rotation(Quaternion::Euler(0, 90, 0));
    MainConroller::Instance->PopupMessage("+5", target->transform(), Vec3(0, 1, 2), Color::yellow);
    auto popups = World::FindObjectsOfType<InGamePopup>();
    ASSERT_EQ(popups.size(), 1u);
    // A yaw of 90 degrees turns the target's forward axis to world +x, so the offset's 2 forward
    // is added to x and its 1 up to y: (10 + 2, 0 + 1, 0).
    EXPECT_TRUE(Vector3::Equal(popups[0]->transform().position(), Vec3(12, 1, 0)));
    EXPECT_EQ(popups[0]->text->color, Color::yellow);
}

class WinFlow : public LevelTest {
protected:
    // The saved values and the mission number are set before the level loads, so that it starts
    // from them. Setting Help to 1 marks the tutorial as already seen.
    void Start(int mission, int highest) {
        PlayerPrefs::SetInt("GoldCurrent", 1000);
        PlayerPrefs::SetInt("PlayerLevel", 3);
        PlayerPrefs::SetInt("HigestLevel", highest);
        PlayerPrefs::SetInt("MaxHealth", 100);
        PlayerPrefs::SetInt("MaxEnegry", 100);
        PlayerPrefs::SetInt("MaxHunger", 100);
        PlayerPrefs::SetInt("Help", 1);
        PlayerData::missionLevel = mission;
        ASSERT_TRUE(LoadLevel()) << testing::PrintToString(log_.Texts());
        RunFrames(1);
    }
};

TEST_F(WinFlow, PaysTheRewardAndUnlocksOnlyTheNextOfTheHighest) {
    struct Case {
        // In turn: winning the highest mission unlocks the next, replaying an earlier one leaves
        // the highest alone, and winning the last one can't go past 30.
        int mission, highest, highestAfter;
    } cases[] = {{5, 5, 6}, {5, 9, 9}, {30, 30, 30}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.mission);
        // Each case needs a fresh world, fresh static state and empty preferences, since the
        // previous win changed them all. The resets must come before Start, or they would wipe the
        // values it sets.
        World::Reset();
        Registry::ResetClassState();
        PlayerPrefs::ResetForTests();
        Start(c.mission, c.highest);
        // The rewards are indexed by the mission number itself, with no shift to zero.
        int reward = MainConroller::Instance->taskController->rewards[size_t(c.mission)];
        MainConroller::Instance->taskController->MissionCompleted.Invoke();
        EXPECT_EQ(PlayerData::highestLevel, c.highestAfter);
        EXPECT_EQ(Control::score, 1000 + reward);
        EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 1000 + reward);
        EXPECT_EQ(PlayerPrefs::GetInt("HigestLevel"), c.highestAfter);
        EXPECT_EQ(PlayerData::playerLevel, 3);  // missions never level up
        EXPECT_EQ(Time::timeScale(), 0.0f);
        EXPECT_TRUE(MainConroller::Instance->pause);
        WinScreen* win = MainConroller::Instance->winMenu.get();
        EXPECT_TRUE(win->gameObject().activeSelf());
        // There is no mission after the last one to go on to.
        EXPECT_EQ(win->nextButton->activeSelf(), c.mission < PlayerData::kMissionCount);
    }
}

TEST_F(WinFlow, GoldCountsUpInRealTimeWhilePausedAndALaterCompletionPaysNothing) {
    Start(1, 1);
    auto* tasks = MainConroller::Instance->taskController.get();
    int reward = tasks->rewards[1];
    tasks->MissionCompleted.Invoke();
    WinScreen* win = MainConroller::Instance->winMenu.get();
    EXPECT_EQ(win->money->text, "0");
    std::vector<int> shown;
    // The win has set the time scale to 0, so the count can advance only on unscaled time. 70
    // frames cover 1.4 s: entry 30, at 0.62 s, must be partway and the last must be the full
    // reward.
    for (int i = 0; i < 70; ++i) {
        RunFrames(1, 0.02);
        shown.push_back(std::stoi(win->money->text));
    }
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GT(shown[30], 0);
    EXPECT_LT(shown[30], reward);
    EXPECT_EQ(shown.back(), reward);
    // A deed counted after the target raises the completion again: one run pays once.
    tasks->MissionCompleted.Invoke();
    EXPECT_EQ(Control::score, 1000 + reward);
    EXPECT_EQ(win->money->text, std::to_string(reward));
}

TEST_F(WinFlow, NextRestartAndMenuSaveAndLeaveThePause) {
    auto data = dir_ / "data";
    std::filesystem::create_directories(data / "scenes");
    // The small fixture level is stored under the scene name that NextLevel loads, so the real
    // scene change runs against light data.
    std::filesystem::copy_file(std::string(BRUMBLET_TEST_FIXTURES) + "/level/level.json",
                               data / "scenes/suburbScene.json");
    std::filesystem::copy(std::string(BRUMBLET_DATA_DIR) + "/audio", data / "audio");
    std::ofstream(data / "scenes/menu.json") << R"({"objects": [{"name": "Menu"}]})";
    Data::SetDir(data);
    Start(4, 4);
    MainConroller::Instance->taskController->MissionCompleted.Invoke();
    MainConroller::Instance->NextLevel();
    // The mission number and the pause change within the call itself, but the active scene is
    // checked only after a further frame has run the load.
    EXPECT_EQ(PlayerData::missionLevel, 5);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(Control::Pause);
    RunFrames(1);
    EXPECT_EQ(World::activeSceneName(), "suburbScene");
    MainConroller::Instance->Menu();
    RunFrames(1);
    EXPECT_EQ(World::activeSceneName(), "menu");
    EXPECT_EQ(PlayerPrefs::GetInt("HigestLevel"), 5);
}

class Messages : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        ASSERT_TRUE(LoadLevel()) << testing::PrintToString(log_.Texts());
        RunFrames(1);
        text = World::Find("Level")->GetComponent<TextManager>()->textMessage.get();
        // No satiety drain in the middle of a case, and no briefing fading on the same text.
        Control::control->StopAllCoroutines();
        World::Find("Level")->GetComponent<TextManager>()->StopAllCoroutines();
    }
    // Belongs to the loaded level and is fetched anew for each test in SetUp.
    Text* text = nullptr;
};

TEST_F(Messages, TheHungerWarningComesAtTwentyAndEachFiveBelow) {
    struct Case {
        // A warning needs both a multiple of five and a value of at most 20: 25 is too high, and
        // 18 is low enough but not a multiple.
        int satiety;
        bool warns;
    } cases[] = {{25, false}, {21, false}, {18, false}, {20, true}, {15, true}, {10, true}, {5, true}, {0, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.satiety);
        text->gameObject().SetActive(false);
        // Clears the previous case's message, which would otherwise still match in a case that
        // must not warn.
        text->text = "";
        // Starting one above makes each call a real drop by one, such as 21 to 20.
        Control::satiety = c.satiety + 1;
        Control::control->dalayedGameOver = 1;  // keep a zero from ending the level
        Control::Satiety(c.satiety);
        EXPECT_EQ(text->text == "You need to eat", c.warns);
        EXPECT_EQ(text->gameObject().activeSelf(), c.warns);
        RunFrames(300, 0.02);  // six seconds: every warning is over
        EXPECT_FALSE(text->gameObject().activeSelf());
    }
}

TEST_F(Messages, TheFadeHoldsThenDropsFastAndStandsStillWhilePaused) {
    auto* tm = World::Find("Level")->GetComponent<TextManager>();
    tm->ShowText("Hello");
    EXPECT_EQ(text->color.a, 1.0f);
    // r is the time left, counting down from 9 s, and the alpha is r - 9/r held between 0 and 1.
    // It reaches zero at r = 3, so the text stays active but invisible for its last three seconds.
    RunFrames(250, 0.02);  // r = 4: 4 - 9/4 = 1.75, still opaque
    EXPECT_EQ(text->color.a, 1.0f);
    RunFrames(25, 0.02);  // r = 3.5: 3.5 - 9/3.5 = 0.93
    EXPECT_NEAR(text->color.a, 3.5f - 9 / 3.5f, 1e-3);
    float a = text->color.a;
    Time::timeScale(0);
    // Had this second counted, r would have fallen from 3.5 to 2.5 and the text would be
    // invisible.
    RunFrames(50, 0.02);
    EXPECT_EQ(text->color.a, a);
    EXPECT_TRUE(text->gameObject().activeSelf());
    Time::timeScale(1);
    RunFrames(30, 0.02);  // r = 2.9: invisible but shown
    EXPECT_EQ(text->color.a, 0.0f);
    EXPECT_TRUE(text->gameObject().activeSelf());
    // Three more seconds take r from 2.9 to just below 0, where the text is switched off.
    RunFrames(150, 0.02);
    EXPECT_FALSE(text->gameObject().activeSelf());
    // With a time of 0 the text must be inactive as soon as StartCoroutine returns, as no frame
    // runs before the check.
    tm->StartCoroutine(tm->ShowTextFading(text, Color::white, 0));
    EXPECT_FALSE(text->gameObject().activeSelf());
}

}  // namespace
