// The demo's rules beyond the mission, in the real town through the real controls, as in a window
// (a shown advertisement stays until somebody closes it): it closes ads with their close button,
// shops before another attempt at a lost mission and watches a rewarded ad for the gold it lacks,
// eats when hungry, and hands back to a person who keeps their key held.
#include "autoplay/Autoplayer.h"
#include "engine/ads/Ads.h"
#include "engine/app/HouseAd.h"
#include "engine/render/Render.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UI.h"
#include "game/level/MainConroller.h"
#include "game/player/Control.h"
#include "game/services/GMAdsManager.h"
#include "game/services/PlayerData.h"
#include "tests/support/LevelFixture.h"
#include "tests/unit/autoplay/Hands.h"

#include <gmock/gmock.h>

using namespace engine;
using autoplay_test::Person;
using autoplay_test::Tap;

namespace {

class TownRules : public game_test::GameDataLevelTest {
protected:
    void SetUp() override {
        GameDataLevelTest::SetUp();
        World::AddModule(&HouseAdModule::Instance());
        // In a window nothing closes an ad but the player.
        Ads::SetAutoClose(false);
        Screen::SetResolution(1280, 720, false);
        UiKit::SetScreenSize({1280, 720});
        Tap::seen.clear();
    }
    void TearDown() override {
        World::RemoveModule(&HouseAdModule::Instance());
        GameDataLevelTest::TearDown();
    }

    // A player's store, then the town on a mission, played by the demo from its first frame.
    void Start(int mission, int gold, std::unique_ptr<Person> person = nullptr) {
        PlayerPrefs::SetInt("GoldCurrent", gold);
        PlayerPrefs::SetInt("PlayerLevel", 1);
        PlayerPrefs::SetInt("HigestLevel", mission);
        PlayerPrefs::SetInt("MaxHealth", 100);
        PlayerPrefs::SetInt("MaxEnegry", 100);
        PlayerPrefs::SetInt("MaxHunger", 100);
        PlayerPrefs::SetInt("Help", 1);
        PlayerData::missionLevel = mission;
        Input::SetSource(
            std::make_unique<Tap>(std::make_unique<autoplay::Autoplayer>(mission, false, std::move(person))));
        ASSERT_TRUE(World::LoadSceneNow("suburbScene")) << testing::PrintToString(log_.Texts());
        RunFrames(2);
        ASSERT_NE(Control::control, nullptr);
        player_ = World::Find("LevelCore/FROBBIN");
        ASSERT_NE(player_, nullptr);
    }

    // Runs frames until the condition holds; false if it never did.
    template <class Cond>
    bool RunUntil(Cond cond, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (cond()) return true;
            RunFrames(1);
        }
        return cond();
    }

    // Frames in which an ad was up and the demo pressed the pointer on its close button.
    int ClicksOnTheCloseButton(int fromFrame) const {
        const Vec2 close = HouseAdModule::CloseButtonCentre();
        int n = 0;
        for (const auto& [f, e] : Tap::seen)
            n += f >= fromFrame && e.kind == InputEvent::Kind::MouseDown && glm::length(e.position - close) < 1;
        return n;
    }

    GameObject* player_ = nullptr;
};

TEST_F(TownRules, AShownAdIsClosedWithItsCloseButton) {
    Start(1, 0);
    ASSERT_TRUE(RunUntil([] { return !Ads::OnScreen() && GMAdsManager::IsAvailableInterstitial(); }, 500));
    const int shownAt = Time::frameCount();
    GMAdsManager::Instance->ShowInterstitial();
    ASSERT_TRUE(RunUntil([] { return Ads::OnScreen().has_value(); }, 20));
    // Nothing else closes it here: the demo presses its close button, and play goes on.
    EXPECT_TRUE(RunUntil([] { return !Ads::OnScreen(); }, 60));
    EXPECT_GE(ClicksOnTheCloseButton(shownAt), 1);
    const Vec3 before = player_->transform().position();
    RunFrames(100);
    EXPECT_GT(glm::length(player_->transform().position() - before), 1.0f);
}

TEST_F(TownRules, AfterALossItBuysHealthWithARewardedAdsGoldThenPlaysAgain) {
    // 100 gold short of the first upgrade (1100): one rewarded ad closes the gap.
    Start(5, 1000);
    RunFrames(60);
    const int goldAtLoss = Control::score;
    ASSERT_LT(goldAtLoss, 1100);
    ASSERT_GE(goldAtLoss, 950);
    MainConroller* lost = MainConroller::Instance.get();
    const int lostAt = Time::frameCount();
    Control::control->GameOverTime();  // the attempt is lost

    // Try again starts a new level; before it the demo went shopping.
    ASSERT_TRUE(RunUntil([&] { return MainConroller::Instance.get() && MainConroller::Instance.get() != lost; }, 3000));
    EXPECT_EQ(PlayerData::maxHealth, 110);
    EXPECT_EQ(PlayerData::maxEnegry, 100);
    EXPECT_EQ(PlayerPrefs::GetInt("MaxHealth"), 110);
    EXPECT_EQ(Control::score, goldAtLoss + 150 - 1100);
    // The rewarded ad was closed by its close button, and the new attempt starts at the new maximum.
    EXPECT_GE(ClicksOnTheCloseButton(lostAt), 1);
    RunFrames(2);
    EXPECT_EQ(Control::Health(), 110);
}

TEST_F(TownRules, AHungryBrumbletGoesForFood) {
    // The grannies are far off in the park; the cafe's plates on the Town Square are near.
    Start(18, 0);
    RunFrames(60);
    MainConroller* level = MainConroller::Instance.get();
    Control::satiety = 8;  // a long mission has worn it down
    ASSERT_TRUE(RunUntil([&] { return Control::satiety > 8 || MainConroller::Instance.get() != level; }, 50 * 40));
    // Eaten in this level (a new level would fill it up anyway): one helping is 20.
    EXPECT_EQ(MainConroller::Instance.get(), level);
    EXPECT_GE(Control::satiety, 8 + 20 - 1);
}

TEST_F(TownRules, APersonsKeyHeldOverTheDemosKeepsDrivingTheBrumblet) {
    auto person = std::make_unique<Person>();
    constexpr int kTouch = 120;  // the demo is walking the coin line, W held
    person->Key(kTouch, true, KeyCode::W);
    Start(1, 0, std::move(person));
    RunFrames(kTouch + 20 - Time::frameCount());
    ASSERT_GE(Tap::Count(InputEvent::Kind::KeyDown, 1, kTouch), 1) << "the demo never moved";
    // The demo's own W is let go and the person's pressed in the same frame: it stays held.
    const Vec3 before = player_->transform().position();
    RunFrames(100);
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    EXPECT_FALSE(Input::GetKey(KeyCode::D));
    EXPECT_GT(glm::length(player_->transform().position() - before), 2.0f);
    // Nothing of the demo's after the hand-back but the releases of what it held.
    EXPECT_EQ(Tap::Count(InputEvent::Kind::MouseDown, kTouch + 1, 100000), 0);
    EXPECT_EQ(Tap::Count(InputEvent::Kind::KeyDown, kTouch + 1, 100000), 0);
}

}  // namespace
