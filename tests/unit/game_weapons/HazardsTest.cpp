// The bazooka and its rocket, exploding props, traps, sounding props, short-lived effects and
// targets, in the level fixture with this folder's objects added, through the real frame loop
// and physics.
#include "tests/support/JsonFile.h"
#include "engine/ads/Ads.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/npc/ManAI.h"
#include "game/npc/PeopleAI.h"
#include "game/npc/PeopleAISimple.h"
#include "game/player/Control.h"
#include "game/services/GMAdsManager.h"
#include "game/services/InGamePopup.h"
#include "game/weapons/ProjectileLogic.h"
#include "game/weapons/Shooter.h"
#include "game/world/Explosion.h"
#include "game/world/ItemInfo.h"
#include "tests/support/Registered.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace engine;
using game_test::GameDataLevelTest;
using testing::Contains;
using testing::Not;

namespace {

using testing_support::ReadJsonFile;

// Hazards play one-shots.
int Plays(const std::string& clip) { return testing_support::Plays(clip, false); }

struct PopupSeen {
    std::string text;
    Color color;
};

std::vector<PopupSeen> Popups() {
    std::vector<PopupSeen> out;
    for (InGamePopup* p : World::FindObjectsOfType<InGamePopup>()) out.push_back({p->text->text, p->text->color});
    return out;
}

int PopupsReading(const std::string& text, Color color) {
    int n = 0;
    for (auto& p : Popups()) n += p.text == text && p.color == color;
    return n;
}

std::vector<std::string> PopupTexts() {
    std::vector<std::string> out;
    for (auto& p : Popups()) out.push_back(p.text);
    return out;
}

std::vector<ProjectileLogic*> Rockets() { return World::FindObjectsOfType<ProjectileLogic>(); }

class Hazards : public GameDataLevelTest {
protected:
    void SetUp() override {
        GameDataLevelTest::SetUp();
        Json level = ReadJsonFile(std::string(BRUMBLET_TEST_FIXTURES) + "/level/level.json");
        Json extra = ReadJsonFile((std::filesystem::path(__FILE__).parent_path() / "hazards.json").string());
        for (auto& o : extra["objects"]) level["objects"].push_back(o);
        for (auto& o : level["objects"])
            if (o["name"] == "Services")
                for (auto& c : o["children"][0]["components"])
                    if (c["type"] == "AudioM")
                        for (auto& clip : extra["clips"]) c["clips"].push_back(clip);
        auto file = WriteFile("level_with_hazards.json", level.dump());
        PlayerPrefs::SetInt("Help", 1);
        ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
        RunFrames(1);
        body = World::Find("Body");
        tasks = MainConroller::Instance->taskController.get();
        ASSERT_TRUE(body && tasks);
        Audio::ClearRequests();
    }

    // The gun the brumblet carries, shown and hidden by the ammunition as the bazooka is.
    Shooter* ArmGun(int ammo) {
        GameObject* gun = nullptr;
        for (GameObject* go : World::SceneObjects())
            if (go->name() == "Gun") gun = go;
        Control::control->bazooka = gun;
        Control::BazookaAmmo(ammo);
        return gun->GetComponent<Shooter>();
    }

    void BodyTo(Vec3 p, int frames = 2) {
        body->transform().position(p);
        RunFrames(frames);
    }
    // Runs until the first rocket out has burst, and returns the frames that took.
    int UntilBlast(int limit = 200) {
        for (int i = 0; i < limit; ++i) {
            for (ProjectileLogic* r : Rockets())
                if (r->GetComponent<CapsuleCollider>()->radius > 1) return i;
            RunFrames(1);
        }
        return -1;
    }
    GameObject* Named(const std::string& name) {
        for (GameObject* go : World::SceneObjects())
            if (go->name() == name) return go;
        return nullptr;
    }

    GameObject* body = nullptr;
    TaskController* tasks = nullptr;
};

// --- the gun ------------------------------------------------------------------------------------

TEST_F(Hazards, APressWithinASecondOfAShotDoesNothingAndOneAfterASecondFires) {
    Shooter* gun = ArmGun(5);
    gun->Shot();
    EXPECT_EQ(Rockets().size(), 1u);
    EXPECT_EQ(Control::BazookaAmmo(), 4);
    EXPECT_EQ(tasks->CurrentBazookaFire(), 1);
    EXPECT_EQ(Plays("rocket_launch"), 1);
    RunFrames(25);  // 0.5 s
    gun->Shot();
    EXPECT_EQ(Control::BazookaAmmo(), 4);
    EXPECT_EQ(tasks->CurrentBazookaFire(), 1);
    RunFrames(25);  // 1 s after the first
    gun->Shot();
    EXPECT_EQ(Control::BazookaAmmo(), 3);
    EXPECT_EQ(tasks->CurrentBazookaFire(), 2);
    EXPECT_EQ(Plays("rocket_launch"), 2);
}

TEST_F(Hazards, TheLastRocketHidesTheBazookaWhichFiresAtOnceWhenAmmunitionComesBack) {
    Shooter* gun = ArmGun(1);
    ASSERT_TRUE(gun->gameObject().activeSelf());
    gun->Shot();
    EXPECT_EQ(Control::BazookaAmmo(), 0);
    EXPECT_FALSE(gun->gameObject().activeSelf());
    EXPECT_FALSE(Control::control->bazookaButton->activeSelf());
    RunFrames(5);
    Control::AddAmmo(3);
    EXPECT_TRUE(gun->gameObject().activeSelf());
    gun->Shot();
    EXPECT_EQ(Control::BazookaAmmo(), 2);
    EXPECT_EQ(tasks->CurrentBazookaFire(), 2);
}

TEST_F(Hazards, ARocketFlyingOutOfTheBrumbletsOwnColliderBurstsOnTheWallAhead) {
    Shooter* gun = ArmGun(3);
    BodyTo(Vec3(0, 1, 200.5));  // the muzzle inside the brumblet's collider
    gun->Shot();
    RunFrames(20);
    ASSERT_EQ(Rockets().size(), 1u);
    EXPECT_EQ(Rockets()[0]->GetComponent<CapsuleCollider>()->radius, 0.15f) << "it burst on the brumblet";
    EXPECT_GT(Rockets()[0]->transform().position().z, 203.0f) << "it flies straight along the gun";
    ASSERT_GE(UntilBlast(), 0);
    Vec3 at = Rockets()[0]->transform().position();
    EXPECT_NEAR(at.z, 214.3f, 0.3f);
    EXPECT_NEAR(at.y, 1.0f, 1e-3f) << "no gravity on the rocket";
    EXPECT_EQ(World::FindObjectsOfType<ProjectileLogic>().size(), 1u);
    RunFrames(51);
    EXPECT_TRUE(Rockets().empty()) << "the rocket is gone a second after its blast";
}

// --- the blast ----------------------------------------------------------------------------------

TEST_F(Hazards, OneBlastKnocksEachPedestrianDownOnceKillsTheManAndHurlsTheBench) {
    Shooter* gun = ArmGun(3);
    auto* walker = Named("Walker")->GetComponent<PeopleAI>();
    auto* stroller = Named("Stroller")->GetComponent<PeopleAISimple>();
    auto* thug = Named("Thug")->GetComponent<ManAI>();
    GameObject* bench = Named("Bench");
    ASSERT_EQ(thug->healthCurrent, 10);
    const int gold = Control::score;
    gun->Shot();
    ASSERT_GE(UntilBlast(), 0);
    Audio::ClearRequests();
    // The zone has grown by the next step, and the things in it are treated from the one after.
    RunFrames(1);
    EXPECT_EQ(thug->healthCurrent, 10);
    RunFrames(1);

    // The man with 10 health dies at the first step of the blast, with the kill popups.
    EXPECT_LE(thug->healthCurrent, 0);
    EXPECT_GE(PopupsReading("ManKilled", Color::red), 1);
    EXPECT_GE(PopupsReading("+100", Color::yellow), 1);
    // Both kinds of pedestrian at full health are down with one push of 3, without the scream
    // that a hit they survive gives.
    EXPECT_EQ(walker->health, 0);
    EXPECT_EQ(stroller->health, 0);
    EXPECT_EQ(Plays("scream_man"), 0);
    EXPECT_EQ(Plays("punch"), 2);

    RunFrames(48);  // the rest of the blast's second
    EXPECT_EQ(PopupsReading("+120", Color::yellow), 2);
    EXPECT_EQ(PopupsReading("Human Killed", Color::red), 2);
    // Item scores once: the walker's 15, the bench's 10; the stroller carries none.
    EXPECT_THAT(PopupTexts(), Not(Contains("+5")));
    EXPECT_EQ(PopupsReading("+15", Color::yellow), 1);
    EXPECT_EQ(PopupsReading("+10", Color::yellow), 1);
    EXPECT_EQ(tasks->CurrentBazookaKill(), 2) << "counted once per pedestrian knocked down";
    EXPECT_EQ(tasks->CurrentHippy(), 1);
    EXPECT_EQ(tasks->CurrentBench(), 1);
    EXPECT_TRUE(bench->GetComponent<ItemInfo>()->block);
    // The bench flew off away from the blast at the push speed.
    auto* rb = bench->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_LT(bench->transform().position().x, -8.5f);
    const int paid = Control::score - gold;
    EXPECT_GE(paid, 2 * 120 + 15 + 10 + 100);
    // A pedestrian already down when a second rocket bursts counts nothing more.
    RunFrames(60);
    gun->Shot();
    ASSERT_GE(UntilBlast(), 0);
    RunFrames(50);
    EXPECT_EQ(tasks->CurrentBazookaKill(), 2);
}

TEST_F(Hazards, TheBlastPushesABenchAwayAtThePushSpeed) {
    Shooter* gun = ArmGun(3);
    GameObject* bench = Named("Bench");
    gun->Shot();
    ASSERT_GE(UntilBlast(), 0);
    Vec3 centre = Rockets()[0]->transform().position();
    RunFrames(3);
    auto* rb = bench->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr) << "a prop without a body gets one";
    Vec3 v = rb->velocity();
    Vec3 away = glm::normalize(bench->transform().position() - centre);
    EXPECT_NEAR(glm::length(v), 2.0f, 0.25f);
    EXPECT_GT(glm::dot(glm::normalize(v), away), 0.9f);
}

// --- exploding props ----------------------------------------------------------------------------

TEST_F(Hazards, AnExplodingPropPaysCountsBurnsVanishesAndIsArmedAgainAfter240Seconds) {
    GameObject* pump = Named("Pump");
    auto* boom = pump->GetComponent<Explosion>();
    const int gold = Control::score;
    // Two colliders of the brumblet arrive in the same step: one explosion.
    BodyTo(pump->transform().position());
    EXPECT_EQ(Control::score, gold + 30);
    EXPECT_EQ(PopupsReading("+30", Color::yellow), 1);
    EXPECT_EQ(tasks->CurrentCoins(), 1);
    EXPECT_EQ(tasks->CurrentFuelAutomat(), 1);
    EXPECT_EQ(Plays("explosion"), 1);
    EXPECT_TRUE(boom->block);
    // Of two idle effects the second plays, at the prop.
    GameObject* a = Named("BlastA");
    GameObject* b = Named("BlastB");
    EXPECT_FALSE(a->activeSelf());
    EXPECT_TRUE(b->activeSelf());
    EXPECT_TRUE(b->GetComponent<ParticleSystem>()->isPlaying());
    EXPECT_NE(Named("FireLeft(Clone)"), nullptr) << "a fire is left behind";
    // The effect ends after its 1.5 s, and the prop goes with it.
    BodyTo(Vec3(0, 0, -100), 80);
    EXPECT_FALSE(b->activeSelf());
    EXPECT_FALSE(pump->activeSelf());
    // Armed again 240 s later, without the player.
    RunFrames(239 * 50);
    EXPECT_FALSE(pump->activeSelf());
    RunFrames(60);
    EXPECT_TRUE(pump->activeSelf());
    EXPECT_FALSE(boom->block);
    BodyTo(pump->transform().position());
    EXPECT_EQ(Control::score, gold + 60);
    EXPECT_EQ(tasks->CurrentFuelAutomat(), 2);
}

TEST_F(Hazards, APropWhoseEffectIsStillPlayingShowsItAgainAndPaysNothingAtScoreZero) {
    GameObject* dud = Named("Dud");
    auto* effect = Named("Blast")->GetComponent<ParticleSystem>();
    ASSERT_TRUE(effect->isPlaying());
    RunFrames(100);
    const int gold = Control::score;
    const Vec3 prop = dud->transform().position();
    body->transform().position(prop);
    RunFrames(1);
    EXPECT_EQ(Control::score, gold);
    EXPECT_EQ(PopupsReading("+0", Color::yellow), 1);
    // The playing effect is taken over and started afresh at the prop rather than no effect shown.
    EXPECT_TRUE(effect->isPlaying());
    EXPECT_LT(effect->time(), 0.1f);
    EXPECT_NEAR(glm::length(effect->transform().position() - prop), 0.0f, 1e-4f);
    // No regeneration: spent for good, and it stays where it is without the flag.
    BodyTo(Vec3(0, 0, -100), 300);
    BodyTo(dud->transform().position());
    EXPECT_EQ(tasks->CurrentFuelAutomat(), 1);
    EXPECT_TRUE(dud->activeSelf());
}

TEST_F(Hazards, TheTownsFuelDispenserBurstsWithItsOwnEffectAndLeavesAFire) {
    GameObject* pump = Named("TownPump");
    GameObject* blast = nullptr;
    for (GameObject* go : World::SceneObjects())
        if (World::PathOf(*go) == "TownPump/Blast") blast = go;
    ASSERT_NE(blast, nullptr);
    ASSERT_FALSE(blast->activeSelf());
    const int gold = Control::score;
    BodyTo(pump->transform().position() + Vec3(0, 0.8f, 0));
    EXPECT_EQ(Control::score, gold + 50);
    EXPECT_EQ(tasks->CurrentFuelAutomat(), 1);
    EXPECT_TRUE(blast->activeInHierarchy()) << "the copy plays its own effect, not the template's";
    EXPECT_TRUE(blast->GetComponent<ParticleSystem>()->isPlaying());
    GameObject* fire = Named("FireLeft(Clone)");
    ASSERT_NE(fire, nullptr);
    EXPECT_NEAR(glm::length(fire->transform().position() - pump->transform().position()), 0.0f, 1e-4f);
    BodyTo(Vec3(0, 0, -100), 100);
    EXPECT_FALSE(pump->activeSelf());
    EXPECT_NE(Named("FireLeft(Clone)"), nullptr) << "the fire burns on";
}

// --- traps, sounding props, short-lived effects, targets ----------------------------------------

TEST_F(Hazards, WalkingIntoATrapThreeTimesShowsThreeInterstitials) {
    int closed = 0;
    auto token = GMAdsManager::InterstitialCompleted.Subscribe([&] { ++closed; });
    RunFrames(50);  // the first interstitial is loaded
    for (int k = 0; k < 3; ++k) {
        BodyTo(Named("Trap")->transform().position(), 5);
        BodyTo(Vec3(0, 0, -100), 150);
    }
    EXPECT_EQ(closed, 3);
    GMAdsManager::InterstitialCompleted.Unsubscribe(token);
}

TEST_F(Hazards, ABumpedPropSoundsOncePerContact) {
    GameObject* player = Named("PLAYER");
    const Vec3 mailbox = Named("Mailbox")->transform().position();
    for (int k = 0; k < 2; ++k) {
        player->transform().position(mailbox + Vec3(0.6f, 0, 0));
        RunFrames(10);
        player->transform().position(mailbox + Vec3(0, 0, 20));
        RunFrames(3);
    }
    EXPECT_EQ(Plays("metal_hit"), 2);
}

TEST_F(Hazards, AShortLivedObjectSoundsAndIsGoneOnItsHundredAndFirstFixedStep) {
    GameObject* puff = Named("Puff");
    puff->SetActive(true);
    // Frames of 0.04 s: two fixed steps each, so step counts and frames differ.
    RunFrames(1, 0.04);
    EXPECT_EQ(Plays("explosion"), 1);
    RunFrames(49, 0.04);  // 100 steps out
    EXPECT_NE(Named("Puff"), nullptr);
    RunFrames(1, 0.02);  // the 101st
    EXPECT_EQ(Named("Puff"), nullptr);
}

TEST_F(Hazards, ATargetBreaksOnlyUnderAProjectileAndShowsItsEffect) {
    GameObject* stone = Named("Stone");
    stone->SetActive(true);
    stone->GetComponent<Rigidbody>()->velocity(Vec3(0, 0, -10));
    RunFrames(40);
    ASSERT_NE(Named("Target"), nullptr) << "a stone is no rocket";
    EXPECT_NE(Named("Stone"), nullptr);
    GameObject* dart = Named("Dart");
    dart->SetActive(true);
    dart->GetComponent<Rigidbody>()->velocity(Vec3(0, 0, -10));
    RunFrames(40);
    EXPECT_EQ(Named("Target"), nullptr);
    EXPECT_EQ(Named("Dart"), nullptr);
    GameObject* burst = Named("TargetBurst(Clone)");
    ASSERT_NE(burst, nullptr);
    EXPECT_NEAR(burst->transform().position().z, -150.0f, 1e-3f);
}

TEST_F(Hazards, ARocketBreaksATarget) {
    // Flying towards -z: its up axis turned onto -z.
    GameObject* rocket = World::Instantiate("Rocket", Vec3(30, 1, -140), Quat(glm::radians(Vec3(-90, 0, 0))));
    ASSERT_NE(rocket, nullptr);
    rocket->GetComponent<Rigidbody>()->AddForce(Vec3(0, 0, -10), ForceMode::VelocityChange);
    RunFrames(80);
    EXPECT_EQ(Named("Bullseye"), nullptr);
    EXPECT_TRUE(Rockets().empty());
    EXPECT_NE(Named("TargetBurst(Clone)"), nullptr);
}

}  // namespace
