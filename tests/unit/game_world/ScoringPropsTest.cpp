// Pick-ups and props that are put back, in the level fixture with the world objects of this
// folder added, through the real frame loop and physics.
#include "tests/support/JsonFile.h"
#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/npc/IInterractible.h"
#include "game/player/Control.h"
#include "game/services/InGamePopup.h"
#include "game/world/AddScores.h"
#include "game/world/ItemInfo.h"
#include "game/world/ItemRegeneration.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/Registered.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace engine;
using game_test::LevelTest;

namespace {

using testing_support::ReadJsonFile;

// Impact sounds are one-shots.
int Plays(const std::string& clip) { return testing_support::Plays(clip, false); }

struct PopupSeen {
    std::string text;
    Color color;
    Vec3 position;
};

// The popups out now, in the order the pool handed them out.
std::vector<PopupSeen> Popups() {
    std::vector<PopupSeen> out;
    for (InGamePopup* p : World::FindObjectsOfType<InGamePopup>())
        out.push_back({p->text->text, p->text->color, p->transform().position()});
    return out;
}

class WorldObjects : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // The level fixture with this folder's pick-ups and props added to it.
        Json level = ReadJsonFile(std::string(BRUMBLET_TEST_FIXTURES) + "/level/level.json");
        Json extra = ReadJsonFile((std::filesystem::path(__FILE__).parent_path() / "world_objects.json").string());
        for (auto& o : extra["objects"]) level["objects"].push_back(o);
        auto file = WriteFile("level_with_world.json", level.dump());
        PlayerPrefs::SetInt("Help", 1);
        ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
        RunFrames(1);
        sceneStart = Time::timeAsDouble();  // the frame in which every prop started
        body = World::Find("Body");
        tasks = MainConroller::Instance->taskController.get();
        ASSERT_TRUE(body && tasks);
        Audio::ClearRequests();
    }

    // The player's body jumps to a place and the physics sees it there.
    void BodyTo(Vec3 p, int frames = 2) {
        body->transform().position(p);
        RunFrames(frames);
    }
    void BodyAway() { BodyTo(Vec3(0, 0, -100)); }
    Vec3 At(const char* name) { return World::Find(name)->transform().position(); }

    GameObject* body = nullptr;
    TaskController* tasks = nullptr;
    double sceneStart = 0;
};

TEST_F(WorldObjects, ScoreAndHealthPayOnOneEntryWithTwoPopupsTwoCountsAndOneSound) {
    Control::Health(50);
    const int gold = Control::score;
    BodyTo(At("CoinAndHealth"));

    EXPECT_EQ(Control::score, gold + 5);
    EXPECT_EQ(Control::Health(), 70);
    EXPECT_EQ(tasks->CurrentCoins(), 1);
    EXPECT_EQ(tasks->CurrentHealthPack(), 1);
    EXPECT_EQ(Plays("coin"), 1);
    auto popups = Popups();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].text, "+5");
    EXPECT_EQ(popups[0].color, Color::white);
    EXPECT_EQ(popups[1].text, "+20 Health");
    EXPECT_EQ(popups[1].color, Color::red);
    // 4 units along the pick-up's own up axis, which its 90 degree roll turns to -x; the popups
    // have risen a little since.
    for (auto& p : popups) {
        EXPECT_NEAR(p.position.x, 16, 1e-3) << p.text;
        EXPECT_NEAR(p.position.z, 20, 1e-3) << p.text;
        EXPECT_NEAR(p.position.y, 0, 0.1) << p.text;
    }
    // It stays active without the flag, and standing inside pays nothing more.
    RunFrames(20);
    EXPECT_TRUE(World::Find("CoinAndHealth")->activeSelf());
    EXPECT_EQ(Control::score, gold + 5);
    EXPECT_EQ(Plays("coin"), 1);
}

TEST_F(WorldObjects, AmmoShowsABluePopupAndCountsNoMissionItem) {
    Control::BazookaAmmo(0);
    std::vector<ItemType> counted;
    tasks->ItemIncremented.Subscribe([&](ItemType t) { counted.push_back(t); });
    BodyTo(At("AmmoBox"));
    EXPECT_EQ(Control::BazookaAmmo(), 3);
    auto popups = Popups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, "Bazooka +3 shoots");
    EXPECT_EQ(popups[0].color, Color::blue);
    EXPECT_TRUE(counted.empty());  // Bazooka has no counter
    EXPECT_EQ(Plays("coin"), 1);
}

TEST_F(WorldObjects, ANegativeValueIsPaidAsItIs) {
    Control::Health(50);
    BodyTo(At("Poison"));
    EXPECT_EQ(Control::Health(), 40);
    auto popups = Popups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, "+-10 Health");
    EXPECT_EQ(tasks->CurrentHealthPack(), 1);
    // No sound name, no sound and no complaint.
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << testing::PrintToString(log_.Texts());
}

TEST_F(WorldObjects, APickUpThatComesBackIsGoneFor240SecondsThenUsableAgain) {
    GameObject* pickup = World::Find("ComesBack");
    const Vec3 at = pickup->transform().position();
    const int gold = Control::score;
    BodyTo(at);
    EXPECT_FALSE(pickup->activeSelf());
    EXPECT_EQ(Control::score, gold + 5);
    const float usedAt = Time::time();
    BodyAway();

    // Game time stands still while paused, and so does the delayed call.
    Time::timeScale(0);
    RunFrames(100, 0.25);
    EXPECT_FALSE(pickup->activeSelf());
    Time::timeScale(1);

    while (Time::time() < usedAt + 239.5f) {
        RunFrames(1, 0.25);
        Control::Satiety(100);
        ASSERT_FALSE(pickup->activeSelf()) << "back after " << Time::time() - usedAt << " s";
    }
    RunFrames(4, 0.25);
    EXPECT_TRUE(pickup->activeSelf());

    BodyTo(at);
    EXPECT_EQ(Control::score, gold + 10);
    EXPECT_FALSE(pickup->activeSelf());
    EXPECT_EQ(tasks->CurrentCoins(), 2);
}

TEST_F(WorldObjects, APickUpWithNeitherFlagPaysOnEveryNewEntry) {
    const int gold = Control::score;
    const Vec3 at = At("StaysPut");
    for (int i = 1; i <= 3; ++i) {
        BodyTo(at);
        BodyAway();
        EXPECT_EQ(Control::score, gold + 2 * i);
    }
    EXPECT_EQ(tasks->CurrentCoins(), 3);
    EXPECT_EQ(Plays("coin"), 3);
}

TEST_F(WorldObjects, AColliderNotTaggedPlayerTakesNothing) {
    GameObject* passer = World::Find("Passer");
    const int gold = Control::score;
    Control::Health(50);
    for (const char* name : {"CoinAndHealth", "AmmoBox", "ComesBack", "StaysPut"}) {
        passer->transform().position(At(name));
        RunFrames(3);
    }
    EXPECT_EQ(Control::score, gold);
    EXPECT_EQ(Control::Health(), 50);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(tasks->CurrentCoins(), 0);
    EXPECT_EQ(Plays("coin"), 0);
    EXPECT_TRUE(World::Find("ComesBack")->activeSelf());
}

TEST_F(WorldObjects, ThePickUpIsTheSpawnersIInterractibleAndNeverRaisesOnDeath) {
    GameObject* pickup = World::Find("ComesBack");
    IInterractible* npc = pickup->GetComponent<IInterractible>();
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc, static_cast<IInterractible*>(pickup->GetComponent<AddScores>()));
    EXPECT_EQ(npc->ReturnObject(), pickup);
    int deaths = 0;
    npc->SubscribeOnDeath([&](IInterractible*) { ++deaths; });
    BodyTo(pickup->transform().position());
    EXPECT_FALSE(pickup->activeSelf());
    EXPECT_EQ(deaths, 0);
}

// --- props put back ----------------------------------------------------------------------------

class PropsPutBack : public WorldObjects {
protected:
    void SetUp() override {
        WorldObjects::SetUp();
        bench = World::Find("Bench");
        info = bench->GetComponent<ItemInfo>();
        home = bench->transform().position();
        homeRotation = bench->transform().rotation();
        player = MainConroller::Instance->player.get();
        player->transform().position(Vec3(-50, 0, -50));
    }
    // What a scoring hit does to a prop: it pays, gets a body and is pushed off.
    void Hit(Vec3 to) {
        info->block = true;
        auto* rb = bench->AddComponent<Rigidbody>();
        rb->useGravity = false;
        bench->transform().position(to);
        bench->transform().rotation(Quaternion::Euler(0, 40, 0));
    }
    // Runs until the game time reaches t (seconds since the scene's first frame).
    void RunUntil(double t, double dt = 0.02) {
        while (Time::timeAsDouble() + 1e-6 < t) RunFrames(1, dt);
    }
    bool Home() const { return Vector3::Equal(bench->transform().position(), home); }

    GameObject* bench = nullptr;
    ItemInfo* info = nullptr;
    GameObject* player = nullptr;
    Vec3 home;
    Quat homeRotation;
};

TEST_F(PropsPutBack, WithThePlayerCloseTheCheckLeavesItAndALaterCheckPutsItBack) {
    const double start = sceneStart;
    Hit(home + Vec3(3, 0, 0));
    player->transform().position(home + Vec3(3, 0, 3));  // 3 from the bench, within 5
    RunUntil(start + 10.5);
    EXPECT_FALSE(Home());
    EXPECT_NE(bench->GetComponent<Rigidbody>(), nullptr);
    EXPECT_TRUE(info->block);

    player->transform().position(Vec3(-50, 0, -50));
    RunUntil(start + 19.9);
    EXPECT_FALSE(Home());
    RunUntil(start + 20.1);
    EXPECT_TRUE(Home());
    EXPECT_LT(Quaternion::Angle(bench->transform().rotation(), homeRotation), 1e-3f);
    EXPECT_FALSE(info->block);
    EXPECT_EQ(bench->GetComponent<Rigidbody>(), nullptr);
}

TEST_F(PropsPutBack, OnlyThePositionCounts) {
    const double start = sceneStart;
    info->block = true;
    bench->transform().rotation(Quaternion::Euler(0, 0, 80));  // knocked over where it stood
    RunUntil(start + 30.5);
    EXPECT_TRUE(info->block);
    EXPECT_GT(Quaternion::Angle(bench->transform().rotation(), homeRotation), 79.0f);
}

TEST_F(PropsPutBack, AHitJustBeforeACheckIsPutBackAtThatCheck) {
    // The bin keeps the default period of 240 seconds and the default distance of 5.
    GameObject* bin = World::Find("Bin");
    auto* regen = bin->GetComponent<ItemRegeneration>();
    EXPECT_EQ(regen->timeForRegeneration, 240.0f);
    EXPECT_EQ(regen->regenerateIfPlayerFarThen, 5.0f);
    const Vec3 binHome = bin->transform().position();
    const double start = sceneStart;
    while (Time::timeAsDouble() < start + 230) {
        RunFrames(1, 0.25);
        Control::Satiety(100);
    }
    bin->GetComponent<ItemInfo>()->block = true;
    bin->transform().position(binHome + Vec3(0, 0, 6));
    while (Time::timeAsDouble() < start + 239.5) RunFrames(1, 0.25);
    EXPECT_FALSE(Vector3::Equal(bin->transform().position(), binHome));
    RunFrames(4, 0.25);
    EXPECT_TRUE(Vector3::Equal(bin->transform().position(), binHome));
    EXPECT_FALSE(bin->GetComponent<ItemInfo>()->block);
}

TEST_F(PropsPutBack, ChecksFallAtWholeMultiplesOfThePeriodFromTheStart) {
    // Frames of 0.3 s never add up to a period of 1 s: waiting a period from each check would
    // slip by up to a frame every time. The checks stay on the prop's own clock instead. The new
    // period applies from the check at 10 s, which was already being waited for.
    bench->GetComponent<ItemRegeneration>()->timeForRegeneration = 1;
    std::vector<double> backAt;
    for (int cycle = 0; cycle < 30; ++cycle) {
        bench->transform().position(home + Vec3(0, 0, 2));
        int guard = 0;
        while (!Home() && guard++ < 50) RunFrames(1, 0.3);
        ASSERT_TRUE(Home()) << "cycle " << cycle;
        backAt.push_back(Time::timeAsDouble() - sceneStart);
    }
    // Each put-back comes in the first frame at or after a whole second of the prop's clock, one
    // second after the one before.
    EXPECT_GE(backAt.front(), 10.0);
    EXPECT_LT(backAt.front(), 10.3 + 1e-3);
    for (size_t i = 0; i < backAt.size(); ++i) {
        const double whole = std::floor(backAt[i] + 1e-6);
        EXPECT_LT(backAt[i] - whole, 0.3 + 1e-3) << "put back at " << backAt[i];
        if (i > 0) {
            EXPECT_EQ(whole, std::floor(backAt[i - 1] + 1e-6) + 1) << "put back at " << backAt[i];
        }
    }
}

TEST(WorldObjectTypes, RegisterTheirFieldsAndMethodsUnderTheirSceneNames) {
    const TypeInfo* pickup = Registry::Find("AddScores");
    ASSERT_NE(pickup, nullptr);
    std::vector<std::string> names;
    for (auto& f : pickup->fields) names.push_back(f.name);
    EXPECT_THAT(names, testing::ElementsAre("score", "hp", "ammo", "setInactiveAfterUse", "regenerate", "soundOnHit",
                                            "satiety"));
    EXPECT_NE(pickup->FindMethod("Regenerate"), nullptr);

    const TypeInfo* regen = Registry::Find("ItemRegeneration");
    ASSERT_NE(regen, nullptr);
    names.clear();
    for (auto& f : regen->fields) names.push_back(f.name);
    EXPECT_THAT(names, testing::ElementsAre("timeForRegeneration", "regenerateIfPlayerFarThen"));
}

}  // namespace
