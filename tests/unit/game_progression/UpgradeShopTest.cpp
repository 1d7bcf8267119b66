// The upgrade shop in the level, opened with its button and used through its buttons.
#include "engine/ads/Ads.h"
#include "game/progression/UpgradeBox.h"
#include "game/services/GMAdsManager.h"
#include "tests/unit/game_progression/OverlayFixture.h"

#include <gmock/gmock.h>

using namespace engine;

namespace {

// Opens the shop on a prepared save and uses it through its buttons, then compares what a press
// did in four places: PlayerData, Control::score, PlayerPrefs and the texts of the panel. Open has
// to write the save before the level loads, because the level starts from it. ShopBuy runs one
// purchase per table row, while the plain Shop tests follow longer runs such as ten upgrades,
// pausing and a rewarded ad.
class Shop : public game_test::OverlayTest {
protected:
    // Returning keeps the tutorial from lying over the shop button. A failed ASSERT in here leaves
    // Open but not the calling test, which then runs on without a shop.
    void Open(int gold, int maxHealth = 100, int maxEnergy = 100, int maxHunger = 100) {
        Returning();
        PlayerPrefs::SetInt("GoldCurrent", gold);
        PlayerPrefs::SetInt("PlayerLevel", 1);
        PlayerPrefs::SetInt("HigestLevel", 1);
        PlayerPrefs::SetInt("MaxHealth", maxHealth);
        PlayerPrefs::SetInt("MaxEnegry", maxEnergy);
        PlayerPrefs::SetInt("MaxHunger", maxHunger);
        Load();
        Press("ShopButton");
        ASSERT_NE(At("Shop"), nullptr) << "the shop did not open";
    }
    static float Bar(const std::string& vital) {
        return At("Shop/Card/" + vital + "/BarBack/Fill")->GetComponent<Image>()->fillAmount();
    }
    // A hidden button is not found by At, so null means that nothing is on sale in this column.
    static bool BuyShown(const std::string& vital) { return At("Shop/Card/" + vital + "/Buy") != nullptr; }
};

struct BuyCase {
    const char* vital;  // the column pressed
    int max, gold;      // before
    int maxAfter, goldAfter;
    // False once the maximum has reached 200, where the button disappears.
    bool buttonAfter;
};

// GoogleTest finds this overload by argument type and prints it in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const BuyCase& c, std::ostream* os) { *os << c.vital << " at " << c.max << " with " << c.gold; }

class ShopBuy : public Shop, public testing::WithParamInterface<BuyCase> {};

TEST_P(ShopBuy, APressPaysTenTimesTheMaximumPlusAHundred) {
    const BuyCase c = GetParam();
    const std::string vital = c.vital;
    Open(c.gold, vital == "Health" ? c.max : 100, vital == "Energy" ? c.max : 100, vital == "Hunger" ? c.max : 100);
    int& max = vital == "Health"   ? PlayerData::maxHealth
               : vital == "Energy" ? PlayerData::maxEnegry
                                   : PlayerData::maxHunger;
    if (c.max <= 190) {
        EXPECT_EQ(TextOf("Shop/Card/" + vital + "/Buy/Price"), std::to_string(10 * c.max + 100));
    }
    EXPECT_EQ(BuyShown(vital), c.max <= 190);
    // One the gold does not pay for looks disabled.
    if (BuyShown(vital)) {
        EXPECT_EQ(At("Shop/Card/" + vital + "/Buy")->GetComponent<Button>()->interactable, c.gold >= 10 * c.max + 100);
    }
    const auto key = vital == "Health" ? "MaxHealth" : vital == "Energy" ? "MaxEnegry" : "MaxHunger";
    if (BuyShown(vital)) Press("Shop/Card/" + vital + "/Buy");
    EXPECT_EQ(max, c.maxAfter);
    EXPECT_EQ(Control::score, c.goldAfter);
    // Saved at once, and shown on the panel.
    EXPECT_EQ(PlayerPrefs::GetInt(key), c.maxAfter);
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), c.goldAfter);
    EXPECT_EQ(TextOf("Shop/Card/Gold/Amount"), std::to_string(c.goldAfter));
    EXPECT_EQ(BuyShown(vital), c.buttonAfter);
}

// The Energy row, for example, costs 10 * 150 + 100 = 1600, which leaves 5000 - 1600 = 3400 gold.
INSTANTIATE_TEST_SUITE_P(Prices, ShopBuy,
                         testing::Values(BuyCase{"Health", 100, 1100, 110, 0, true},     // exactly the price
                                         BuyCase{"Health", 100, 1099, 100, 1099, true},  // one short: nothing
                                         BuyCase{"Energy", 150, 5000, 160, 3400, true},
                                         BuyCase{"Hunger", 190, 2000, 200, 0, false},  // the last one
                                         BuyCase{"Hunger", 190, 1999, 190, 1999, true},
                                         BuyCase{"Health", 200, 99999, 200, 99999, false}  // nothing past 200
                                         ),
                         [](const auto& info) {
                             // Gives names such as Health100With1100. GoogleTest needs them unique
                             // and without spaces, so two rows may not share vital, maximum and
                             // gold.
                             return std::string(info.param.vital) + std::to_string(info.param.max) + "With" +
                                    std::to_string(info.param.gold);
                         });

TEST_F(Shop, TenUpgradesCostFifteenThousandFiveHundredAndOnlyTheLastFillsTheBar) {
    Open(15500 + 7);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(Bar("Energy"), 0.0f) << "after " << k << " upgrades";
        // The bar stays empty, so the number beside it shows the progress.
        EXPECT_EQ(TextOf("Shop/Card/Energy/Max"), std::to_string(100 + 10 * k) + " / 200");
        Press("Shop/Card/Energy/Buy");
    }
    EXPECT_EQ(TextOf("Shop/Card/Energy/Max"), "200 / 200");
    EXPECT_EQ(TextOf("Shop/Card/Health/Max"), "100 / 200");
    EXPECT_EQ(PlayerData::maxEnegry, 200);
    EXPECT_EQ(Control::score, 7);
    EXPECT_EQ(Bar("Energy"), 1.0f);
    EXPECT_EQ(Bar("Health"), 0.0f);
    EXPECT_FALSE(BuyShown("Energy"));
    // The next level's brumblet fills up to the new maximum.
    World::LoadScene(LevelCoreScene());
    RunFrames(2, kDt);
    EXPECT_EQ(Control::Energy(), 200);
}

// The shop names each vital as the HUD does.
TEST_F(Shop, EachVitalHasTheHudsName) {
    Open(0, 100, 100, 170);
    EXPECT_EQ(TextOf("Shop/Card/Hunger/Title"),
              World::Find("LevelCore/HUD/Status/SatietyLabel")->GetComponent<Text>()->text);
    EXPECT_EQ(TextOf("Shop/Card/Hunger/Max"), "170 / 200");
}

TEST_F(Shop, ItOpensOverAPausedLevelAndClosingResumesIt) {
    Open(0);
    EXPECT_TRUE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    Press("Shop/Card/Close");
    EXPECT_EQ(At("Shop"), nullptr);
    EXPECT_FALSE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 1.0f);

    // Opened from the in-game menu, it leaves the game paused behind it.
    Press("MenuIcon");
    ASSERT_TRUE(Control::Pause);
    // The menu has already paused the level, so closing the shop must bring back that state and
    // not simply resume.
    Press("ShopButton");
    Press("Shop/Card/Close");
    EXPECT_TRUE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 0.0f);
}

TEST_F(Shop, ARewardedAdPaysOnceAndOnlyWhileTheShopIsOpen) {
    Open(40);
    auto* earn = At("Shop/Card/Earn")->GetComponent<Button>();
    // The ad takes time to load. The limit of 100 frames, 2 s at 0.02 s a frame, ends the wait if
    // none comes.
    for (int i = 0; i < 100 && !earn->interactable; ++i) RunFrames(1, kDt);
    ASSERT_TRUE(earn->interactable);

    Press("Shop/Card/Earn");
    ASSERT_TRUE(Ads::OnScreen().has_value());
    EXPECT_EQ(Control::score, 40);  // nothing before the reward
    for (int i = 0; i < 200 && Ads::OnScreen(); ++i) RunFrames(1, kDt);
    // The 40 from the save plus a reward of 150.
    EXPECT_EQ(Control::score, 190);
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 190);
    EXPECT_EQ(TextOf("Shop/Card/Gold/Amount"), "190");
    EXPECT_EQ(PlayerData::playerLevel, 1);  // an ad is no score: no level from it

    // An ad closed before its reward pays nothing.
    GMAdsManager::IncentivizedIncomplited.Invoke();
    EXPECT_EQ(Control::score, 190);

    // A reward that arrives after the shop was closed pays nothing either.
    Press("Shop/Card/Close");
    GMAdsManager::IncentivizedComplited.Invoke();
    EXPECT_EQ(Control::score, 190);
}

TEST_F(Shop, WithNoAdToGiveTheEarnButtonCannotBePressed) {
    AdsSimulation empty;
    empty.fillRate = 0;
    // Equal bounds make the answer come after exactly 0.1 s. The 30 frames below last 0.6 s, so
    // the refusal has arrived before the button is checked.
    empty.loadLatencyMinSeconds = empty.loadLatencyMaxSeconds = 0.1;
    Ads::Configure(empty, 1);
    Open(40);
    RunFrames(30, kDt);
    EXPECT_FALSE(At("Shop/Card/Earn")->GetComponent<Button>()->interactable);
    Press("Shop/Card/Earn");
    EXPECT_FALSE(Ads::OnScreen().has_value());
    EXPECT_EQ(Control::score, 40);
}

}  // namespace
