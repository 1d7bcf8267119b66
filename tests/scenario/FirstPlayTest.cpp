// The town as a new player first meets it, played headless through the real frame loop with
// scripted keys, pointer and gamepad: the cards over a paused game, one payment per win, one
// count per deed, advertisements that stop the game, food, the controls at any screen shape,
// the pause panel, the camera in tight places and the edge of the world.
#include "engine/ads/Ads.h"
#include "engine/app/HouseAd.h"
#include "engine/physics/Physics.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Render.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UI.h"
#include "game/level/MainConroller.h"
#include "game/level/WinScreen.h"
#include "game/missions/ItemType.h"
#include "game/missions/TaskController.h"
#include "game/npc/PeopleAI.h"
#include "game/progression/TutorialController.h"
#include "game/player/Control.h"
#include "game/services/GMAdsManager.h"
#include "game/services/PlayerData.h"
#include "game/world/AddScores.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <limits>

using namespace engine;

namespace {

constexpr double kDt = 0.02;

int Plays(const std::string& clip) {
    int n = 0;
    for (auto& r : Audio::Requests())
        if (r.clip == clip && (r.kind == AudioRequest::Kind::PlayOneShot || r.kind == AudioRequest::Kind::Play)) ++n;
    return n;
}

class FirstPlay : public game_test::GameDataLevelTest {
protected:
    void SetUp() override {
        GameDataLevelTest::SetUp();
        // As in the game: a shown advertisement covers the screen.
        World::AddModule(&HouseAdModule::Instance());
    }
    void TearDown() override {
        World::RemoveModule(&HouseAdModule::Instance());
        SetScreen(1280, 720);
        GameDataLevelTest::TearDown();
    }

    static void SetScreen(int w, int h) {
        Screen::SetResolution(w, h, false);
        UiKit::SetScreenSize({float(w), float(h)});
    }

    // A new player's store, then the town on a mission (0: the free regime).
    void Load(int mission, int gold = 0) {
        PlayerPrefs::SetInt("GoldCurrent", gold);
        PlayerPrefs::SetInt("PlayerLevel", 1);
        PlayerPrefs::SetInt("HigestLevel", std::max(mission, 1));
        PlayerPrefs::SetInt("MaxHealth", 100);
        PlayerPrefs::SetInt("MaxEnegry", 100);
        PlayerPrefs::SetInt("MaxHunger", 100);
        if (!showTutorial_) PlayerPrefs::SetInt("Help", 1);
        PlayerData::missionLevel = mission;
        ASSERT_TRUE(World::LoadSceneNow("suburbScene")) << testing::PrintToString(log_.Texts());
        RunFrames(2, kDt);
        ASSERT_NE(MainConroller::Instance, nullptr);
        ASSERT_NE(Control::control, nullptr);
        player_ = World::Find("LevelCore/FROBBIN");
        ASSERT_NE(player_, nullptr);
        // The level's own advertisement at its start, when one is ready, stops the game first.
        for (int i = 0; i < 500 && Ads::OnScreen(); ++i) RunFrames(1, kDt);
        RunFrames(30, kDt);  // the brumblet settles on the ground
    }

    // A new level run, with no advertisement of the last one still on screen.
    void Reload(int mission) {
        for (int i = 0; i < 500 && Ads::OnScreen(); ++i) RunFrames(1, kDt);
        World::Reset();
        Registry::ResetClassState();
        completed_ = false;
        Load(mission);
    }

    void Press(KeyCode key, int frames) {
        int f = Time::frameCount() + 1;
        input->events.insert({f, {InputEvent::Kind::KeyDown, 0, {0, 0}, key}});
        input->events.insert({f + frames, {InputEvent::Kind::KeyUp, 0, {0, 0}, key}});
    }
    void PadButton(int button) {
        int f = Time::frameCount() + 1;
        input->events.insert({f, {InputEvent::Kind::Button, button, {0, 0}, KeyCode::None, 1}});
        input->events.insert({f + 1, {InputEvent::Kind::Button, button, {0, 0}, KeyCode::None, 0}});
    }
    void Tap(Vec2 p) { input->Tap(Time::frameCount() + 1, p); }

    // Where an on-screen control is drawn: screen pixels, depth in z.
    static Vec3 InGuiView(const std::string& control) {
        GameObject* go = World::Find("LevelCore/GUI/Panel/" + control);
        EXPECT_NE(go, nullptr) << control;
        if (!go) return {};
        return Control::control->GUICam->WorldToScreenPoint(go->transform().position());
    }
    static Vec2 OnScreen(const std::string& control) { return Vec2(InGuiView(control)); }
    static TaskController& Tasks() { return *MainConroller::Instance->taskController; }
    static bool WinShown() { return MainConroller::Instance->winMenu->gameObject().activeSelf(); }

    // Puts the brumblet down `gap` short of a point, facing it.
    void PlaceBefore(Vec3 target, float gap) {
        Vec3 from = player_->transform().position();
        Vec3 d = target - from;
        d.y = 0;
        if (glm::length(d) < 1e-3f) d = {0, 0, 1};
        d = glm::normalize(d);
        Face(target - d * gap, d);
    }
    void Face(Vec3 at, Vec3 dir) {
        at.y = player_->transform().position().y;
        player_->transform().position(at);
        player_->transform().eulerAngles({0, std::atan2(dir.x, dir.z) * 180.0f / float(M_PI), 0});
        RunFrames(1, kDt);
    }

    // Mission 1 won as a player wins it: straight up the coin line with W.
    void WinMissionOne() {
        Tasks().MissionCompleted.Subscribe([this] { completed_ = true; });
        input->events.insert({Time::frameCount() + 1, {InputEvent::Kind::KeyDown, 0, {0, 0}, KeyCode::W}});
        for (int i = 0; i < 800 && !completed_; ++i) RunFrames(1, kDt);
        input->events.insert({Time::frameCount() + 1, {InputEvent::Kind::KeyUp, 0, {0, 0}, KeyCode::W}});
        ASSERT_TRUE(completed_) << "coins " << Tasks().CurrentCoins() << " at z " << player_->transform().position().z
                                << (Ads::OnScreen() ? ", an ad is up" : "");
        RunFrames(5, kDt);
        ASSERT_TRUE(WinShown());
    }

    template <class Pred>
    GameObject* Nearest(Pred ok) {
        GameObject* best = nullptr;
        float bestD = std::numeric_limits<float>::infinity();
        const Vec3 here = player_->transform().position();
        for (GameObject* go : World::SceneObjects()) {
            if (!ok(*go)) continue;
            float d = glm::length(go->transform().position() - here);
            if (d < bestD) bestD = d, best = go;
        }
        return best;
    }

    GameObject* player_ = nullptr;
    bool showTutorial_ = false;  // a new save's first level start shows the tutorial
    bool completed_ = false;
};

// --- cards take the pointer ---------------------------------------------------------------------

TEST_F(FirstPlay, ATapOnTheLoseOrWinCardLeavesTheGameStopped) {
    Load(1);
    // Hunger ends the run: the last point of satiety drains away.
    Control::Satiety(1);
    RunFrames(int(5.5 / kDt), kDt);
    ASSERT_TRUE(Control::control->LoseMenu->activeSelf());
    // The card says what happened.
    EXPECT_THAT(Control::control->loseText->text, testing::HasSubstr("starved"));
    // The pause panel's Resume lies under the middle of the card.
    Tap(OnScreen("resume_btn"));
    RunFrames(10, kDt);
    EXPECT_TRUE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(Control::control->LoseMenu->activeSelf());

    Reload(1);
    WinMissionOne();
    Tap(OnScreen("resume_btn"));
    RunFrames(10, kDt);
    EXPECT_TRUE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 0.0f) << "the world runs on behind the win card";
}

// Under the win and lose cards the Statistics buttons (the HUD's and the pause panel's) and ☰
// cannot act, so they are not shown.
TEST_F(FirstPlay, UnderTheWinAndLoseCardsNoHudControlLooksLiveThatCannotAct) {
    auto shown = [](const char* path) { return World::Find(path) && World::Find(path)->activeInHierarchy(); };
    Load(1);
    EXPECT_TRUE(shown("LevelCore/HUD/StatsButton"));
    EXPECT_TRUE(shown("LevelCore/Overlay/MenuIcon"));
    Control::Satiety(1);
    RunFrames(int(5.5 / kDt), kDt);
    ASSERT_TRUE(Control::control->LoseMenu->activeSelf());
    EXPECT_FALSE(shown("LevelCore/HUD/StatsButton"));
    EXPECT_FALSE(shown("LevelCore/Overlay/MenuIcon"));
    EXPECT_FALSE(shown("LevelCore/GUI/Panel/resume_btn/stats_btn"));

    Reload(1);
    EXPECT_TRUE(shown("LevelCore/HUD/StatsButton"));
    WinMissionOne();
    EXPECT_FALSE(shown("LevelCore/HUD/StatsButton"));
    EXPECT_FALSE(shown("LevelCore/Overlay/MenuIcon"));
    EXPECT_FALSE(shown("LevelCore/GUI/Panel/resume_btn/stats_btn"));
}

// --- one payment per win ------------------------------------------------------------------------

TEST_F(FirstPlay, ADeedCountedAfterTheWinPaysNothingMore) {
    Load(1);
    WinMissionOne();
    const int reward = Tasks().rewards[1];
    const int paid = Control::score;
    EXPECT_EQ(paid, 15 * 5 + reward);
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), paid);
    // A pedestrian still falling reports its count while the card shows: the tracker raises its
    // event again, and nothing is paid or shown again.
    int raised = 0;
    Tasks().MissionCompleted.Subscribe([&raised] { ++raised; });
    Tasks().IncrementItem(ItemType::Coin);
    Tasks().IncrementItem(ItemType::Coin);
    RunFrames(int(1.5 / kDt), kDt);
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(Control::score, paid);
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), paid);
    EXPECT_EQ(MainConroller::Instance->winMenu->money->text, std::to_string(reward));
}

// --- one kick, one cat ----------------------------------------------------------------------------

TEST_F(FirstPlay, OneKickOfACatCountsOneCat) {
    Load(2);
    auto* area = World::Find("LevelCore/GUI/Panel/attack_btn/Click/Area")->GetComponent<RectTransform>();
    const Vec2 attack = area->screenRect().center();
    auto isCat = [](GameObject& go) {
        auto* p = go.GetComponent<PeopleAI>();
        return p && p->health > 0 && p->manItemType == ItemType::Cat;
    };
    GameObject* cat = Nearest(isCat);
    ASSERT_NE(cat, nullptr);
    if (!cat->activeInHierarchy()) {
        PlaceBefore(cat->transform().position(), 2.0f);
        RunFrames(32, kDt);
    }
    // Strike until one kick lands; each try is one press of the attack button.
    auto* ai = cat->GetComponent<PeopleAI>();
    const int health = ai->health;
    for (int tries = 0; tries < 8 && ai->health == health; ++tries) {
        PlaceBefore(cat->transform().position(), 0.9f);
        Control::energy = std::max(Control::energy, 50);
        Tap(attack);
        RunFrames(3, kDt);
        RunFrames(52, kDt);
    }
    RunFrames(int(3 / kDt), kDt);  // it runs off, and the count has come in
    EXPECT_EQ(Tasks().CurrentCatKik(), 1);
}

// --- advertisements stop the game ---------------------------------------------------------------

TEST_F(FirstPlay, WhileAnAdvertisementIsUpTheBrumbletStandsStillAndTimeStops) {
    // Free roam with the gold just short of the next level: the first coin levels up, and the
    // level-up advertisement comes two seconds later, while the player holds W.
    Load(0, 495);
    GameObject* panel = Control::control->LevelUp.get();
    Press(KeyCode::W, 2000);
    int shownAt = -1;
    for (int i = 0; i < 400 && shownAt < 0; ++i) {
        RunFrames(1, kDt);
        if (Ads::OnScreen()) shownAt = Time::frameCount();
    }
    ASSERT_GE(shownAt, 0) << "no advertisement came";
    EXPECT_EQ(PlayerData::playerLevel, 2);
    const Vec3 before = player_->transform().position();
    const float gameTime = Time::time();
    const float satiety = float(Control::satiety);
    int frames = 0;
    while (frames < 200) {
        RunFrames(1, kDt);
        if (!Ads::OnScreen()) break;  // closed at the start of this frame, which ran
        ++frames;
        ASSERT_LT(glm::length(player_->transform().position() - before), 1e-4f) << "walked under the ad";
    }
    EXPECT_GT(frames, 20);
    EXPECT_LT(Time::time() - gameTime, 0.03f) << "only the frame the ad closed in ran";
    EXPECT_EQ(float(Control::satiety), satiety);
    // Closed, the game goes on, W still held.
    RunFrames(30, kDt);
    EXPECT_GT(glm::length(player_->transform().position() - before), 1.0f);
    // The level-up panel goes by itself a few seconds after it came; the time under the ad
    // did not count.
    EXPECT_TRUE(panel->activeSelf());
    RunFrames(int(Control::kLevelUpSeconds / kDt), kDt);
    EXPECT_FALSE(panel->activeSelf());
}

// A new player, the ads paced as the build's settings pace them: none over the tutorial, even
// with one loaded in the menu, and none at the next level start soon after the win's.
TEST_F(FirstPlay, ANewPlayerMeetsNoAdOverTheTutorialAndNoneAtTheNextStartSoonAfterTheWinsAd) {
    AdsSimulation sim;
    sim.fillRate = 1;
    sim.loadLatencyMinSeconds = sim.loadLatencyMaxSeconds = 0.1;
    sim.displaySeconds = 1;
    sim.interstitialIntervalSeconds = CurrentBuildSettings().Get<AdsSettings>().simulation.interstitialIntervalSeconds;
    ASSERT_GE(sim.interstitialIntervalSeconds, 60.0);
    Ads::Configure(sim, 1);
    PlayerPrefs::SetInt("Help", 0);
    ASSERT_TRUE(World::LoadSceneNow("menu"));
    RunFrames(int(2 / kDt), kDt);  // the player waits in the menu: an interstitial is loaded
    ASSERT_TRUE(Ads::IsInterstitialReady(CurrentBuildSettings().Get<AdsSettings>().interstitialAdUnitId));

    // Mission 1 of a new save, watched from its first frame.
    PlayerData::missionLevel = 1;
    ASSERT_TRUE(World::LoadSceneNow("suburbScene"));
    for (int i = 0; i < int(3 / kDt); ++i) {
        RunFrames(1, kDt);
        ASSERT_FALSE(Ads::OnScreen()) << "an ad over the tutorial";
    }
    player_ = World::Find("LevelCore/FROBBIN");
    ASSERT_NE(player_, nullptr);
    GameObject* tutorial = World::Find("LevelCore/Overlay/Tutorial");
    ASSERT_NE(tutorial, nullptr);
    ASSERT_TRUE(tutorial->activeInHierarchy());
    Tap(World::Find("LevelCore/Overlay/Tutorial/Popup/Skip")->GetComponent<RectTransform>()->screenRect().center());
    RunFrames(4, kDt);
    ASSERT_FALSE(tutorial->activeInHierarchy());

    // The first ad of the run comes after the first win.
    WinMissionOne();
    bool shown = false;
    for (int i = 0; i < int(4 / kDt) && !shown; ++i) {
        RunFrames(1, kDt);
        shown = Ads::OnScreen().has_value();
    }
    ASSERT_TRUE(shown) << "no ad after the win";
    for (int i = 0; i < 500 && Ads::OnScreen(); ++i) RunFrames(1, kDt);

    // Next: mission 2 starts with no ad, the cap not run out.
    GameObject* next = MainConroller::Instance->winMenu->nextButton.get();
    ASSERT_NE(next, nullptr);
    Tap(next->GetComponent<RectTransform>()->screenRect().center());
    RunFrames(3, kDt);
    ASSERT_EQ(PlayerData::missionLevel, 2);
    for (int i = 0; i < int(3 / kDt); ++i) {
        RunFrames(1, kDt);
        ASSERT_FALSE(Ads::OnScreen()) << "an ad at the start of mission 2";
    }
}

// --- food --------------------------------------------------------------------------------------

TEST_F(FirstPlay, FoodLiesOnOpenGroundAndEatingItFeedsTheBrumblet) {
    Load(0);
    std::vector<GameObject*> food;
    for (GameObject* go : World::SceneObjects())
        if (auto* s = go->GetComponent<AddScores>(); s && s->satiety > 0 && go->activeSelf()) food.push_back(go);
    ASSERT_FALSE(food.empty());
    for (GameObject* f : food) {
        SCOPED_TRACE(f->name());
        Vec3 p = f->transform().position();
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(p + Vec3(0, 3, 0), Vector3::down, hit, 6.0f, LayerMask::kDefaultRaycastLayers));
        // Nothing solid stands over it; the ground it lies on is walkable.
        bool openGround = false;
        for (const RaycastHit& h : Physics::RaycastAll(p + Vec3(0, 3, 0), Vector3::down, 6.0f)) {
            if (h.collider->isTrigger) continue;
            openGround = h.gameObject->CompareTag("Ground");
            break;
        }
        EXPECT_TRUE(openGround);
        for (Collider* c : Physics::OverlapSphere(p, 0.5f))
            EXPECT_TRUE(c->isTrigger || c->gameObject().CompareTag("Ground")) << c->gameObject().name();
    }

    Control::Satiety(40);
    GameObject* meal = Nearest([](GameObject& go) {
        auto* s = go.GetComponent<AddScores>();
        return s && s->satiety > 0 && go.activeInHierarchy();
    });
    ASSERT_NE(meal, nullptr);
    const int gives = meal->GetComponent<AddScores>()->satiety;
    Audio::ClearRequests();
    PlaceBefore(meal->transform().position(), 2.5f);
    Press(KeyCode::W, 40);
    RunFrames(45, kDt);
    EXPECT_FALSE(meal->activeSelf()) << "eaten";
    EXPECT_EQ(Control::satiety, 40 + gives);
    EXPECT_EQ(Plays("eat"), 1);
    bool popup = false;
    for (GameObject* go : World::SceneObjects())
        if (auto* t = go->GetComponent<TextMesh>();
            t && go->activeInHierarchy() && t->text == "+" + std::to_string(gives) + " Food")
            popup = true;
    EXPECT_TRUE(popup);
}

// --- the controls at any screen shape ---------------------------------------------------------------

struct ScreenShape {
    const char* name;
    int w, h;
};

class ControlsOnScreen : public FirstPlay, public testing::WithParamInterface<ScreenShape> {};

TEST_P(ControlsOnScreen, EveryControlKeepsToItsSideAndWorks) {
    const ScreenShape s = GetParam();
    SetScreen(s.w, s.h);
    Load(0);
    struct Place {
        const char* control;
        int side;  // -1 left, 1 right
    };
    for (Place p : {Place{"joystick_11", -1}, Place{"attack_btn", 1}, Place{"jump_btn", 1}, Place{"toot_btn", 1},
                    Place{"pause_btn", 1}}) {
        SCOPED_TRACE(p.control);
        GameObject* go = World::Find(std::string("LevelCore/GUI/Panel/") + p.control);
        ASSERT_NE(go, nullptr);
        Vec3 bmin, bmax;
        go->GetComponent<Collider>()->Bounds(bmin, bmax);
        const Camera& gui = *Control::control->GUICam;
        const Vec3 lo = gui.WorldToScreenPoint(bmin), hi = gui.WorldToScreenPoint(bmax);
        EXPECT_GE(std::min(lo.x, hi.x), 0.0f);
        EXPECT_LE(std::max(lo.x, hi.x), float(s.w));
        EXPECT_GE(std::min(lo.y, hi.y), 0.0f);
        EXPECT_LE(std::max(lo.y, hi.y), float(s.h));
        // As far from its side as on a 16:9 screen of the same height.
        const float fromSide = p.side < 0 ? std::min(lo.x, hi.x) : float(s.w) - std::max(lo.x, hi.x);
        const float scale = float(s.h) / 720.0f;
        EXPECT_LT(fromSide, 330.0f * scale);
    }
    // The panels along the top stay on the screen, and clear of the pause button.
    for (const char* panel : {"Status", "Gold", "Mission", "LevelUp"}) {
        SCOPED_TRACE(panel);
        Transform* t = World::Find("LevelCore/HUD")->transform().Find(panel);
        ASSERT_NE(t, nullptr);
        const Rect r = t->gameObject().GetComponent<RectTransform>()->screenRect();
        EXPECT_GE(r.x, 0.0f);
        EXPECT_LE(r.xMax(), float(s.w));
        EXPECT_LE(r.yMax(), float(s.h));
        EXPECT_FALSE(r.Contains(OnScreen("pause_btn")));
    }
    // The round attack button's click area lies over the button that is drawn.
    auto* area = World::Find("LevelCore/GUI/Panel/attack_btn/Click/Area")->GetComponent<RectTransform>();
    EXPECT_LT(glm::length(area->screenRect().center() - OnScreen("attack_btn")), 3.0f);
    // The pause button pauses.
    Tap(OnScreen("pause_btn"));
    RunFrames(4, kDt);
    EXPECT_TRUE(Control::Pause);
}

// The panels along the top, a timed mission's clock and the briefing under them keep apart at
// every shape.
TEST_P(ControlsOnScreen, TheTopPanelsAndTheBriefingKeepApart) {
    const ScreenShape s = GetParam();
    SetScreen(s.w, s.h);
    Load(6);
    ASSERT_TRUE(World::Find("LevelCore/HUD/Clock/Face")->activeInHierarchy()) << "mission 6 is timed";
    struct Box {
        std::string name;
        Rect r;
    };
    auto rectOf = [](const std::string& path) {
        GameObject* go = World::Find("LevelCore/" + path);
        EXPECT_NE(go, nullptr) << path;
        return go ? go->GetComponent<RectTransform>()->screenRect() : Rect();
    };
    auto overlap = [](const Rect& a, const Rect& b) {
        return a.x < b.xMax() - 0.5f && b.x < a.xMax() - 0.5f && a.y < b.yMax() - 0.5f && b.y < a.yMax() - 0.5f;
    };
    std::vector<Box> boxes;
    for (const char* p : {"HUD/Status", "HUD/Mission", "HUD/Clock", "HUD/Gold", "HUD/StatsButton", "Overlay/MenuIcon",
                          "Overlay/ShopButton"})
        boxes.push_back({p, rectOf(p)});
    const Rect screen(0, 0, float(s.w), float(s.h));
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Rect& r = boxes[i].r;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.xMax() <= screen.xMax() && r.yMax() <= screen.yMax())
            << boxes[i].name << " runs off the screen";
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(overlap(r, boxes[j].r)) << boxes[i].name << " touches " << boxes[j].name;
    }

    // The briefing's lines as drawn: centred under the top of their box, wrapped at its width.
    const std::string briefing = World::Find("LevelCore/HUD/Message")->GetComponent<Text>()->text;
    ASSERT_FALSE(briefing.empty()) << "no briefing at the start of the mission";
    bool drawn = false;
    for (const UiDrawItem& item : UiKit::BuildDrawList()) {
        if (item.kind != UiDrawItem::Kind::Text || item.text != briefing) continue;
        drawn = true;
        Draw2D::TextStyle style;
        style.font = item.font;
        style.size = item.fontSize;
        style.wrap = item.wrap;
        // Each of its lines (with the lines it wraps into) as a box of its own width.
        float top = item.rect.yMax();
        std::stringstream text(item.text);
        for (std::string line; std::getline(text, line);) {
            const Vec2 size = Draw2D::MeasureText(line, style, item.rect.width);
            const Rect box(item.rect.center().x - size.x / 2, top - size.y, size.x, size.y);
            top -= size.y;
            EXPECT_TRUE(box.x >= 0 && box.xMax() <= screen.xMax()) << "'" << line << "' runs off the screen";
            for (const Box& b : boxes) {
                EXPECT_FALSE(overlap(box, b.r)) << "'" << line << "' runs under " << b.name;
            }
        }
    }
    EXPECT_TRUE(drawn);
}

// The tutorial's arrow points at the control each step names and its popup stays on the screen,
// whatever the shape: the arrows at the level's controls keep to the side those controls keep to.
TEST_P(ControlsOnScreen, TheTutorialPointsAtWhatItNames) {
    const ScreenShape s = GetParam();
    SetScreen(s.w, s.h);
    showTutorial_ = true;
    Load(1);
    auto* tutorial = World::Find("LevelCore/Overlay/Tutorial")->GetComponent<TutorialController>();
    ASSERT_NE(tutorial, nullptr);
    auto controlRect = [](const char* control) {
        Vec3 bmin, bmax;
        World::Find(std::string("LevelCore/GUI/Panel/") + control)->GetComponent<Collider>()->Bounds(bmin, bmax);
        const Vec3 lo = Control::control->GUICam->WorldToScreenPoint(bmin);
        const Vec3 hi = Control::control->GUICam->WorldToScreenPoint(bmax);
        return Rect(std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::abs(hi.x - lo.x), std::abs(hi.y - lo.y));
    };
    auto panelRect = [](const std::string& path) {
        return World::Find("LevelCore/" + path)->GetComponent<RectTransform>()->screenRect();
    };
    struct Step {
        int step;
        std::function<Rect()> target;
    };
    const std::vector<Step> steps = {
        {1, [&] { return controlRect("joystick_11"); }},
        {2, [&] { return controlRect("attack_btn"); }},
        {3, [&] { return controlRect("jump_btn"); }},
        {5, [&] { return panelRect("HUD/Status"); }},
        {8, [&] { return panelRect("HUD/Status"); }},
        {9, [&] { return panelRect("HUD/Gold"); }},
        {10, [&] { return panelRect("Overlay/Tutorial/MenuIcon"); }},
    };
    const Rect screen(0, 0, float(s.w), float(s.h));
    for (const Step& want : steps) {
        while (tutorial->step < want.step) {
            Tap({s.w / 2.0f, s.h / 2.0f});
            RunFrames(3, kDt);
        }
        ASSERT_EQ(tutorial->step, want.step);
        SCOPED_TRACE("step " + std::to_string(want.step));
        const Rect popup = World::Find("LevelCore/Overlay/Tutorial/Popup")->GetComponent<RectTransform>()->screenRect();
        EXPECT_TRUE(popup.x >= 0 && popup.xMax() <= screen.xMax()) << "the popup runs off the screen";
        auto* arrow = World::Find("LevelCore/Overlay/Tutorial/Arrow")->GetComponent<RectTransform>();
        const Rect a = arrow->screenRect();
        // Along the arrow from its middle, for a few of its lengths: 0 degrees points up, turning
        // counter-clockwise.
        const float turn = glm::radians(tutorial->steps[size_t(want.step)].arrow_value.z);
        const Vec2 dir(-std::sin(turn), std::cos(turn));
        const Rect target = want.target();
        bool hits = false;
        for (float t = 0; t <= 3 * a.height && !hits; t += 2) hits = target.Contains(a.center() + dir * t);
        EXPECT_TRUE(hits) << "the arrow at (" << a.center().x << ", " << a.center().y << ") misses its control at ("
                          << target.center().x << ", " << target.center().y << ")";
    }
}

// The upgrade shop, laid out for 16:9, keeps all of itself on the screen and still works.
TEST_P(ControlsOnScreen, TheShopFitsTheScreen) {
    const ScreenShape s = GetParam();
    SetScreen(s.w, s.h);
    Load(1, 1200);
    auto rectOf = [](const std::string& path) {
        GameObject* go = World::Find("LevelCore/Overlay/" + path);
        EXPECT_NE(go, nullptr) << path;
        return go ? go->GetComponent<RectTransform>()->screenRect() : Rect();
    };
    Tap(rectOf("ShopButton").center());
    RunFrames(4, kDt);
    ASSERT_NE(World::Find("LevelCore/Overlay/Shop"), nullptr) << "the shop did not open";
    RunFrames(1, kDt);
    const Rect screen(0, 0, float(s.w), float(s.h));
    auto inside = [](const Rect& in, const Rect& out) {
        return in.x >= out.x - 0.5f && in.y >= out.y - 0.5f && in.xMax() <= out.xMax() + 0.5f &&
               in.yMax() <= out.yMax() + 0.5f;
    };
    const Rect card = rectOf("Shop/Card");
    EXPECT_TRUE(inside(card, screen)) << "the card runs off the screen";
    for (const char* part : {"Gold", "Earn", "Close", "Health", "Energy", "Hunger"}) {
        EXPECT_TRUE(inside(rectOf(std::string("Shop/Card/") + part), card)) << part << " runs off the card";
    }
    const char* upgrades[] = {"Health", "Energy", "Hunger"};
    for (int i = 0; i < 3; ++i) {
        const Rect u = rectOf(std::string("Shop/Card/") + upgrades[i]);
        EXPECT_TRUE(inside(rectOf(std::string("Shop/Card/") + upgrades[i] + "/Buy"), u)) << upgrades[i];
        if (i > 0) {
            EXPECT_LT(rectOf(std::string("Shop/Card/") + upgrades[i - 1]).xMax(), u.x) << upgrades[i] << " overlaps";
        }
    }
    // It still sells and closes.
    Tap(rectOf("Shop/Card/Health/Buy").center());
    RunFrames(4, kDt);
    EXPECT_EQ(PlayerPrefs::GetInt("MaxHealth"), 110);
    Tap(rectOf("Shop/Card/Close").center());
    RunFrames(4, kDt);
    EXPECT_EQ(World::Find("LevelCore/Overlay/Shop"), nullptr) << "the shop did not close";
}

INSTANTIATE_TEST_SUITE_P(Shapes, ControlsOnScreen,
                         testing::Values(ScreenShape{"FourByThree", 800, 600}, ScreenShape{"SixteenByNine", 1280, 720},
                                         ScreenShape{"FullHd", 1920, 1080}, ScreenShape{"TwentyOneByNine", 2560, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the pause panel ---------------------------------------------------------------------------

TEST_F(FirstPlay, EscapeAndStartPauseAndResumeAndMenuLeavesForTheMenu) {
    Load(1);
    const Camera& gui = *Control::control->GUICam;
    struct Way {
        const char* name;
        std::function<void()> press;
    };
    const Way ways[] = {{"Escape", [this] { Press(KeyCode::Escape, 1); }},
                        {"Start", [this] { PadButton(GamepadButton::Start); }}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.press();
        RunFrames(3, kDt);
        ASSERT_TRUE(Control::Pause);
        EXPECT_EQ(Time::timeScale(), 0.0f);
        for (const char* b : {"resume_btn", "quit_btn", "menu_btn"}) {
            EXPECT_GT(InGuiView(b).z, gui.nearClipPlane) << b;
            EXPECT_LT(InGuiView(b).z, gui.farClipPlane) << b;
        }
        way.press();
        RunFrames(3, kDt);
        EXPECT_FALSE(Control::Pause);
        EXPECT_EQ(Time::timeScale(), 1.0f);
        EXPECT_GT(InGuiView("menu_btn").z, gui.farClipPlane);
    }

    // Under a lose card Escape does nothing: the card has its own buttons.
    Control::control->GameOverTime();
    RunFrames(2, kDt);
    Press(KeyCode::Escape, 1);
    RunFrames(3, kDt);
    EXPECT_TRUE(Control::Pause);
    EXPECT_TRUE(Control::control->LoseMenu2->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.0f);

    Reload(1);
    Tap(OnScreen("pause_btn"));
    RunFrames(4, kDt);
    ASSERT_TRUE(Control::Pause);
    Tap(OnScreen("menu_btn"));
    RunFrames(6, kDt);
    EXPECT_EQ(World::activeSceneName(), "menu");
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(Control::Pause);
}

// --- the camera in tight places -------------------------------------------------------------------

TEST_F(FirstPlay, TheCameraComesInFrontOfAWallBehindTheBrumbletAndGoesBackOut) {
    Load(0);
    Camera* camera = Camera::main();
    ASSERT_NE(camera, nullptr);
    auto pivot = [this] { return player_->transform().position() + Vec3(0, 0.8f, 0); };
    auto hidden = [&] {
        const Vec3 from = camera->transform().position();
        const Vec3 to = pivot();
        for (const RaycastHit& h : Physics::RaycastAll(from, to - from, glm::length(to - from)))
            if (!h.collider->isTrigger && !h.gameObject->transform().IsChildOf(player_->transform())) return true;
        return false;
    };
    const float rest = glm::length(camera->transform().position() - pivot());
    // The south wall of the gym: cast at it from the street, then stand with the back to it.
    RaycastHit wall;
    ASSERT_TRUE(Physics::Raycast(Vec3(40, 1.0f, -6), Vector3::back, wall, 30.0f));
    ASSERT_FALSE(wall.collider->isTrigger);
    Face(wall.point + wall.normal * 1.5f, wall.normal);
    RunFrames(30, kDt);
    EXPECT_FALSE(hidden()) << "the camera is inside " << wall.gameObject->name();
    EXPECT_LT(glm::length(camera->transform().position() - pivot()), rest - 1.0f);
    // Walking away from the wall, the camera goes back out to its place.
    Press(KeyCode::W, 150);
    RunFrames(250, kDt);
    EXPECT_FALSE(hidden());
    EXPECT_NEAR(glm::length(camera->transform().position() - pivot()), rest, 0.1f);
}

// --- the edge of the world -------------------------------------------------------------------------

TEST_F(FirstPlay, TheTownIsClosedAndWhatFallsOutComesBack) {
    Load(0);
    const Vec3 start = player_->transform().position();
    // West, past the last street, facing the edge of the meadow; W held for ten seconds.
    Face(Vec3(-130, 0, 20), Vector3::left);
    Press(KeyCode::W, 500);
    RunFrames(510, kDt);
    const Vec3 p = player_->transform().position();
    EXPECT_GT(p.x, -150.0f) << "walked off the edge";
    EXPECT_GT(p.y, -1.0f);
    // Out over nothing it falls, and is brought back to where the level started it.
    player_->transform().position(Vec3(400, 5, 400));
    RunFrames(int(4 / kDt), kDt);
    EXPECT_LT(glm::length(player_->transform().position() - start), 2.0f);

    // A knocked bin that flies out of the world comes back too, to where it was knocked.
    GameObject* bin =
        Nearest([](GameObject& go) { return go.name().rfind("Bin", 0) == 0 && go.CompareTag("IsDynamic"); });
    ASSERT_NE(bin, nullptr);
    bin->AddComponent<Rigidbody>();
    RunFrames(int(1.5 / kDt), kDt);
    const Vec3 knocked = bin->transform().position();
    bin->transform().position(Vec3(-400, 5, -400));
    RunFrames(int(5 / kDt), kDt);
    EXPECT_LT(glm::length(bin->transform().position() - knocked), 1.5f);
}

// --- small things ------------------------------------------------------------------------------------

// The flag is written once a tutorial was shown, and the tutorial is skipped through its button.
TEST_F(FirstPlay, ANewSaveSeesTheTutorialOnceAndCanSkipIt) {
    showTutorial_ = true;
    Load(1);
    GameObject* tutorial = World::Find("LevelCore/Overlay/Tutorial");
    ASSERT_NE(tutorial, nullptr);
    EXPECT_TRUE(tutorial->activeInHierarchy());
    EXPECT_TRUE(Control::Pause);
    GameObject* skipButton = World::Find("LevelCore/Overlay/Tutorial/Popup/Skip");
    ASSERT_NE(skipButton, nullptr);
    const Vec2 skip = skipButton->GetComponent<RectTransform>()->screenRect().center();
    Tap(skip);
    RunFrames(4, kDt);
    EXPECT_FALSE(tutorial->activeInHierarchy());
    EXPECT_FALSE(Control::Pause);
    EXPECT_EQ(PlayerPrefs::GetInt("Help"), 1);
}

TEST_F(FirstPlay, APressAndReleaseWithinOneFrameIsAClick) {
    Load(1);
    const Vec2 pause = OnScreen("pause_btn");
    const int f = Time::frameCount() + 1;
    input->Down(f, pause);
    input->Up(f, pause);
    RunFrames(4, kDt);
    EXPECT_TRUE(Control::Pause);
}

}  // namespace
