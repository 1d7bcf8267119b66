// The brumblet's impacts through the level fixture and the real frame loop: the attack on
// pedestrians and men, props shoved and scored, and the knock-downs by cars, trains and water
// with the ragdoll and the recovery.
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/npc/ManAI.h"
#include "game/npc/PeopleAI.h"
#include "game/npc/PeopleAISimple.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"
#include "game/player/ObjectPhysics.h"
#include "game/services/InGamePopup.h"
#include "game/services/PlayerData.h"
#include "game/traffic/CarAI.h"
#include "game/world/ItemInfo.h"
#include "tests/unit/game_impacts/ImpactsFixture.h"
#include "tests/support/Registered.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

using namespace engine;
using game_test::ImpactsTest;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

constexpr float kDt = 0.02f;

using testing_support::Plays;

int LogLines(const LogCapture& log, const std::string& text) {
    int n = 0;
    for (auto& l : log.lines()) n += l.text == text;
    return n;
}

struct Shown {
    std::string text;
    Color color;
    Vec3 position;
    GameObject* object;
};

// The popups on screen now.
std::vector<Shown> Popups() {
    std::vector<Shown> out;
    for (InGamePopup* p : World::FindObjectsOfType<InGamePopup>())
        out.push_back({p->text->text, p->text->color, p->transform().position(), &p->gameObject()});
    return out;
}

std::vector<std::string> Texts(const std::vector<Shown>& shown) {
    std::vector<std::string> out;
    for (auto& s : shown) out.push_back(s.text);
    return out;
}

// Popups that came up after `before` was taken.
std::vector<Shown> NewPopups(const std::vector<Shown>& before) {
    std::vector<Shown> out;
    for (auto& s : Popups()) {
        bool old = std::any_of(before.begin(), before.end(), [&](const Shown& b) { return b.object == s.object; });
        if (!old) out.push_back(s);
    }
    return out;
}

const Shown* WithText(const std::vector<Shown>& shown, const std::string& text) {
    for (auto& s : shown)
        if (s.text == text) return &s;
    return nullptr;
}

float AngleGap(float a, float b) { return std::fabs(Mathf::DeltaAngle(a, b)); }

class Impacts : public ImpactsTest {
protected:
    void SetUp() override {
        ImpactsTest::SetUp();
        PlayerPrefs::SetInt("Help", 1);
        ASSERT_TRUE(LoadImpactsLevel()) << testing::PrintToString(log_.Texts());
        RunFrames(5, kDt);
        player = Object("Player");
        ASSERT_NE(player, nullptr);
        impacts = player->GetComponent<ObjectPhysics>();
        ASSERT_NE(impacts, nullptr);
        body = player->GetComponent<Rigidbody>();
        sphere = player->GetComponent<SphereCollider>();
        mover = player->GetComponent<CharacterController>();
        locomotion = player->GetComponent<Char_TP>();
        source = player->GetComponent<AudioSource>();
        tasks = MainConroller::Instance->taskController.get();
        Control::control->timer = 0;
    }

    // Switches a fixture object on at an offset from the player, then lets physics see it.
    GameObject* Place(const std::string& path, Vec3 offset, int frames = 2) {
        GameObject* go = Object(path);
        EXPECT_NE(go, nullptr) << path;
        if (!go) return nullptr;
        go->transform().position(player->transform().position() + offset);
        go->SetActive(true);
        RunFrames(frames, kDt);
        return go;
    }

    bool Controlled() const {
        return body->isKinematic && !body->useGravity && sphere->isTrigger && source->enabled() &&
               locomotion->enabled() && mover->enabled();
    }
    bool Ragdoll() const {
        return !body->isKinematic && body->useGravity && !sphere->isTrigger && !source->enabled() &&
               !locomotion->enabled() && !mover->enabled();
    }

    // Where a popup shown over the player at that multiple of its up axis starts; popups rise
    // at 1 unit a second, so the tests allow a few frames of rise.
    Vec3 Above(float up) const {
        return player->transform().position() + player->transform().TransformDirection(Vec3(0, up, 0));
    }

    GameObject* player = nullptr;
    ObjectPhysics* impacts = nullptr;
    Rigidbody* body = nullptr;
    SphereCollider* sphere = nullptr;
    CharacterController* mover = nullptr;
    Char_TP* locomotion = nullptr;
    AudioSource* source = nullptr;
    TaskController* tasks = nullptr;
};

// --- registration and start ---------------------------------------------------------------------

TEST_F(Impacts, RegistersItsFieldsInOrderAndTheAttackAsAMethod) {
    const TypeInfo* type = Registry::Find("ObjectPhysics");
    ASSERT_NE(type, nullptr);
    std::vector<std::string> names;
    for (auto& f : type->fields) names.push_back(f.name);
    EXPECT_THAT(names, ElementsAre("pushPower", "deathA", "damage", "character", "hittedItem", "npcCollider",
                                   "initialRotation", "playerTransform", "tick"));
    EXPECT_NE(type->FindMethod("HitEnemy"), nullptr);
    ObjectPhysics fresh;
    EXPECT_EQ(fresh.pushPower, 2.0f);
    EXPECT_EQ(fresh.damage, 2);
}

TEST_F(Impacts, TakesItsLocomotionAndThePlayersStartRotationWhenItStarts) {
    EXPECT_EQ(impacts->character.get(), locomotion);
    EXPECT_EQ(impacts->playerTransform.get(), &MainConroller::Instance->player->transform());
    Vec3 start = Quaternion::EulerAngles(impacts->initialRotation);
    EXPECT_NEAR(start.x, 6, 1e-3);
    EXPECT_NEAR(start.y, 30, 1e-3);
    EXPECT_NEAR(start.z, 4, 1e-3);
    EXPECT_TRUE(Controlled());
}

TEST_F(Impacts, PlayAPlaysTheImpactSoundOnEverySecondCall) {
    auto* playA = Registry::Find("ObjectPhysics")->FindMethod("PlayA");
    ASSERT_NE(playA, nullptr);
    Audio::ClearRequests();
    (*playA)(*impacts);
    EXPECT_EQ(Plays("impact"), 0);
    EXPECT_EQ(impacts->tick, 1);
    (*playA)(*impacts);
    EXPECT_EQ(Plays("impact"), 1);
    EXPECT_EQ(impacts->tick, 0);
    (*playA)(*impacts);
    (*playA)(*impacts);
    EXPECT_EQ(Plays("impact"), 2);
}

// --- the attack ---------------------------------------------------------------------------------

TEST_F(Impacts, AnAttackWithTooLittleEnergyDoesNothingAtAll) {
    GameObject* walker = Place("Walker", Vec3(3.9f, 0, 0));
    ASSERT_EQ(impacts->npcCollider.get(), walker->GetComponent<SphereCollider>());
    Control::energy = 8;
    int gold = Control::score;
    Audio::ClearRequests();
    TapAttack();
    EXPECT_EQ(Control::energy, 8);
    EXPECT_FALSE(locomotion->playerAttacks);
    EXPECT_EQ(Plays("kick"), 0);
    EXPECT_EQ(walker->GetComponent<PeopleAI>()->health, 2);
    EXPECT_EQ(Control::score, gold);
    EXPECT_THAT(Popups(), IsEmpty());
    EXPECT_FALSE(walker->GetComponent<ItemInfo>()->block);
}

TEST_F(Impacts, AButtPushesAPedestrianInReachScoresItAndTheCoolDownRefusesTheNext) {
    GameObject* walker = Place("Walker", Vec3(3.9f, 0, 0));
    EXPECT_NEAR(Vector3::Distance(walker->transform().position(), player->transform().position()), 3.9f, 1e-4);
    auto* man = walker->GetComponent<PeopleAI>();
    auto* item = walker->GetComponent<ItemInfo>();
    Control::energy = 20;
    int gold = Control::score;
    Audio::ClearRequests();
    TapAttack();

    EXPECT_EQ(Control::energy, 10);
    EXPECT_TRUE(locomotion->playerAttacks);
    EXPECT_EQ(man->health, 1);
    EXPECT_EQ(Control::score, gold + 40 + 15);
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), gold + 55);
    EXPECT_TRUE(item->block);
    EXPECT_EQ(impacts->hittedItem.get(), item);
    EXPECT_EQ(tasks->CurrentHippy(), 1);
    EXPECT_EQ(Plays("kick"), 1);
    EXPECT_EQ(Plays("punch"), 1);         // the pedestrian's soundOnHit
    EXPECT_EQ(Plays("scream_woman"), 1);  // its ItemInfo's sound

    auto shown = Popups();
    EXPECT_THAT(Texts(shown), UnorderedElementsAre("+40", "-2", "+15"));
    // All over the player, at their multiple of its up axis.
    ASSERT_NE(WithText(shown, "+40"), nullptr);
    EXPECT_EQ(WithText(shown, "+40")->color, Color::yellow);
    EXPECT_LT(Vector3::Distance(WithText(shown, "+40")->position, Above(3)), 0.1f);
    EXPECT_EQ(WithText(shown, "-2")->color, Color::red);
    EXPECT_LT(Vector3::Distance(WithText(shown, "-2")->position, Above(2)), 0.1f);
    EXPECT_EQ(WithText(shown, "+15")->color, Color::white);
    EXPECT_LT(Vector3::Distance(WithText(shown, "+15")->position, Above(1.5f)), 0.1f);

    // Within the second: refused, costs nothing, hits nothing.
    Audio::ClearRequests();
    TapAttack();
    EXPECT_EQ(Control::energy, 10);
    EXPECT_EQ(man->health, 1);
    EXPECT_EQ(Control::score, gold + 55);
    EXPECT_EQ(Plays("kick"), 0);
    EXPECT_EQ(Popups().size(), 3u);
}

TEST_F(Impacts, TheFKeyStrikesAsTheButtonDoesButNotWhilePaused) {
    GameObject* walker = Place("Walker", Vec3(3.9f, 0, 0));
    auto* man = walker->GetComponent<PeopleAI>();
    auto press = [&] {
        int next = Time::frameCount() + 1;
        input->events.insert({next, {InputEvent::Kind::KeyDown, 0, {0, 0}, KeyCode::F}});
        input->events.insert({next + 1, {InputEvent::Kind::KeyUp, 0, {0, 0}, KeyCode::F}});
        RunFrames(3);
    };
    Control::energy = 20;
    Time::timeScale(0);
    press();
    EXPECT_EQ(Control::energy, 20) << "no strike through a pause";
    EXPECT_EQ(man->health, 2);

    Time::timeScale(1);
    press();
    EXPECT_EQ(Control::energy, 10);
    EXPECT_EQ(man->health, 1);
}

TEST_F(Impacts, APedestrianFourUnitsAwayIsOutOfReachButTheAttackIsPaid) {
    GameObject* walker = Place("Walker", Vec3(4.0f, 0, 0));
    ASSERT_EQ(impacts->npcCollider.get(), walker->GetComponent<SphereCollider>());  // inside the trigger
    EXPECT_EQ(Vector3::Distance(walker->transform().position(), player->transform().position()), 4.0f);
    Control::energy = 20;
    int gold = Control::score;
    Audio::ClearRequests();
    TapAttack();
    EXPECT_EQ(Control::energy, 10);
    EXPECT_EQ(Plays("kick"), 1);
    EXPECT_EQ(walker->GetComponent<PeopleAI>()->health, 2);
    EXPECT_EQ(Control::score, gold);
    EXPECT_THAT(Popups(), IsEmpty());
    EXPECT_FALSE(walker->GetComponent<ItemInfo>()->block);
}

TEST_F(Impacts, APedestrianThatHasWalkedOffIsNotHit) {
    GameObject* walker = Place("Walker", Vec3(3.9f, 0, 0));
    walker->transform().position(player->transform().position() + Vec3(30, 0, 0));
    RunFrames(2, kDt);
    ASSERT_EQ(impacts->npcCollider.get(), walker->GetComponent<SphereCollider>());  // never cleared
    Control::energy = 20;
    int gold = Control::score;
    TapAttack();
    EXPECT_EQ(Control::energy, 10);
    EXPECT_EQ(walker->GetComponent<PeopleAI>()->health, 2);
    EXPECT_EQ(Control::score, gold);
    EXPECT_THAT(Popups(), IsEmpty());
}

TEST_F(Impacts, ALightPedestrianPushedToZeroShowsKilled) {
    GameObject* runner = Place("Runner", Vec3(-2, 0, 0));
    Control::energy = 20;
    int gold = Control::score;
    Audio::ClearRequests();
    TapAttack();
    EXPECT_EQ(runner->GetComponent<PeopleAISimple>()->health, 0);
    EXPECT_EQ(Control::score, gold + 40 + 5);
    EXPECT_EQ(Plays("punch"), 1);  // its SoundOnHit
    EXPECT_EQ(tasks->CurrentOld(), 1);
    auto shown = Popups();
    EXPECT_THAT(Texts(shown), UnorderedElementsAre("+40", "Killed", "+5"));
    EXPECT_EQ(WithText(shown, "Killed")->color, Color::red);

    // Down and paid: the next butt pushes nothing and pays nothing.
    RunFrames(55, kDt);
    Control::energy = 20;
    TapAttack();
    EXPECT_EQ(runner->GetComponent<PeopleAISimple>()->health, 0);
    EXPECT_EQ(Control::score, gold + 45);
    EXPECT_EQ(Control::energy, 10);
}

TEST_F(Impacts, KillingAManShowsItsKindAndPaysItsScoreAndADeadManGivesNothing) {
    GameObject* thug = Place("Thug", Vec3(0, 0, 2));
    auto* man = thug->GetComponent<ManAI>();
    ASSERT_EQ(man->healthCurrent, 2);
    ASSERT_EQ(impacts->npcCollider.get(), thug->GetComponent<SphereCollider>());
    Control::energy = 20;
    int gold = Control::score;
    Audio::ClearRequests();
    TapAttack();
    EXPECT_EQ(man->healthCurrent, 0);
    EXPECT_EQ(Control::score, gold + 100);
    EXPECT_EQ(Plays("kick"), 1);
    auto shown = Popups();
    EXPECT_THAT(Texts(shown), UnorderedElementsAre("ZombiKilled", "+100"));
    EXPECT_EQ(WithText(shown, "ZombiKilled")->color, Color::red);
    EXPECT_LT(Vector3::Distance(WithText(shown, "ZombiKilled")->position, Above(2)), 0.1f);
    EXPECT_EQ(WithText(shown, "+100")->color, Color::yellow);
    EXPECT_LT(Vector3::Distance(WithText(shown, "+100")->position, Above(3)), 0.1f);
    EXPECT_FALSE(man->isOn);  // its own update has seen the death

    RunFrames(55, kDt);
    Control::energy = 20;
    auto before = Popups();
    Audio::ClearRequests();
    TapAttack();
    EXPECT_EQ(Control::energy, 10);  // the attack is paid...
    EXPECT_EQ(Plays("kick"), 1);
    EXPECT_EQ(Control::score, gold + 100);  // ...but the dead man pays nothing
    EXPECT_THAT(NewPopups(before), IsEmpty());
}

TEST_F(Impacts, AButtThatLeavesAManStandingShowsTheDamage) {
    Object("Thug")->GetComponent<ManAI>()->health = 4;
    GameObject* thug = Place("Thug", Vec3(0, 0, -2));
    auto* man = thug->GetComponent<ManAI>();
    Control::energy = 20;
    int gold = Control::score;
    TapAttack();
    EXPECT_EQ(man->healthCurrent, 2);
    EXPECT_TRUE(man->isOn);
    EXPECT_EQ(Control::score, gold);
    auto shown = Popups();
    EXPECT_THAT(Texts(shown), ElementsAre("-2"));
    EXPECT_EQ(shown[0].color, Color::red);
}

// --- props --------------------------------------------------------------------------------------

TEST_F(Impacts, AnEnteringPropIsShovedAndScoredOnceUntilItIsPutBack) {
    GameObject* bench = Object("Bench");
    ASSERT_EQ(bench->GetComponent<Rigidbody>(), nullptr);
    auto* item = bench->GetComponent<ItemInfo>();
    int gold = Control::score;
    Audio::ClearRequests();
    Place("Bench", Vec3(1.1f, 0, 0), 1);

    auto* rb = bench->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);  // a body was added for the shove
    Vec3 v = rb->velocity();
    EXPECT_NEAR(v.x, 2.0f, 1e-3);  // pushPower, straight away from the player
    EXPECT_NEAR(v.z, 0.0f, 1e-3);
    EXPECT_EQ(Plays("impact"), 1);  // deathA on the player's own source
    EXPECT_EQ(Plays("wood_hit"), 1);
    EXPECT_EQ(Control::score, gold + 10);
    EXPECT_TRUE(item->block);
    EXPECT_EQ(impacts->hittedItem.get(), item);
    EXPECT_EQ(tasks->CurrentBench(), 1);
    auto shown = Popups();
    ASSERT_THAT(Texts(shown), ElementsAre("+10"));
    EXPECT_EQ(shown[0].color, Color::white);
    EXPECT_LT(Vector3::Distance(shown[0].position, Above(1.5f)), 0.1f);

    // Out and in again: shoved again, paid nothing.
    rb->MovePosition(player->transform().position() + Vec3(10, 0, 0));
    RunFrames(2, kDt);
    rb->MovePosition(player->transform().position() + Vec3(0, 0, 1.1f));
    rb->velocity(Vec3(0));
    Audio::ClearRequests();
    auto before = Popups();
    RunFrames(1, kDt);
    EXPECT_EQ(Plays("impact"), 1);
    EXPECT_NEAR(rb->velocity().z, 2.0f, 1e-3);
    EXPECT_NEAR(rb->velocity().x, 0.0f, 1e-3);
    EXPECT_EQ(bench->GetComponents<Rigidbody>().size(), 1u);
    EXPECT_EQ(Plays("wood_hit"), 0);
    EXPECT_EQ(Control::score, gold + 10);
    EXPECT_EQ(tasks->CurrentBench(), 1);
    EXPECT_THAT(NewPopups(before), IsEmpty());

    // Put back (as its regeneration does): it pays again.
    item->block = false;
    rb->MovePosition(player->transform().position() + Vec3(10, 0, 0));
    RunFrames(2, kDt);
    rb->MovePosition(player->transform().position() + Vec3(-1.1f, 0, 0));
    RunFrames(1, kDt);
    EXPECT_EQ(Control::score, gold + 20);
    EXPECT_EQ(tasks->CurrentBench(), 2);
}

TEST_F(Impacts, APropWithItsOwnBodyAndNoRecordIsShovedButNotScored) {
    GameObject* crate = Object("Crate");
    int gold = Control::score;
    Audio::ClearRequests();
    Place("Crate", Vec3(0, 0, -1.1f), 1);
    EXPECT_EQ(crate->GetComponents<Rigidbody>().size(), 1u);
    EXPECT_NEAR(crate->GetComponent<Rigidbody>()->velocity().z, -2.0f, 1e-3);
    EXPECT_EQ(Plays("impact"), 1);
    EXPECT_EQ(Control::score, gold);
    EXPECT_EQ(impacts->hittedItem.get(), nullptr);
    EXPECT_THAT(Popups(), IsEmpty());
}

// --- cars, trains and water ---------------------------------------------------------------------

TEST_F(Impacts, ACarKnocksTheBrumbletDownInSlowMotionAndItGetsBackOnItsFeet) {
    ASSERT_EQ(Control::Health(), 100);
    Vec3 start = player->transform().position();
    Audio::ClearRequests();
    GameObject* car = Place("Car", Vec3(0, 0, 2.6f), 1);
    auto* carAI = car->GetComponent<CarAI>();

    EXPECT_EQ(Control::Health(), 80);
    EXPECT_EQ(Plays("player_hurt"), 2);
    EXPECT_EQ(Time::timeScale(), 0.1f);
    EXPECT_EQ(Control::control->dalayedGameOver, 0.0f);
    EXPECT_FALSE(Control::control->LoseMenu->activeSelf());
    EXPECT_TRUE(Ragdoll());
    // The car waits 3 s.
    EXPECT_EQ(carAI->speed, 0.0f);
    EXPECT_EQ(carAI->DefSpeed(), 0.0f);

    // Flying, away from the car and up, for 0.7 s of game time: 350 frames of 0.02 s at 0.1.
    RunFrames(100, kDt);
    EXPECT_LT(player->transform().position().z, start.z - 1);
    EXPECT_GT(player->transform().position().y, start.y + 0.5f);
    EXPECT_TRUE(Ragdoll());
    int frames = 100;
    while (!Controlled() && frames < 500) {
        RunFrames(1, kDt);
        ++frames;
    }
    EXPECT_NEAR(frames, 350, 3);
    EXPECT_TRUE(Controlled());
    EXPECT_EQ(Time::timeScale(), 1.0f);

    // One frame later: upright as at the start, with the heading it landed with.
    Vec3 landed = player->transform().eulerAngles();
    Vec3 initial = Quaternion::EulerAngles(impacts->initialRotation);
    // The torque tumbled it (with the run's fixed seed), so the upright step has work to do.
    EXPECT_GT(AngleGap(landed.x, initial.x) + AngleGap(landed.z, initial.z), 5.0f);
    RunFrames(1, kDt);
    Vec3 now = player->transform().eulerAngles();
    EXPECT_LT(AngleGap(now.x, initial.x), 0.01f);
    EXPECT_LT(AngleGap(now.z, initial.z), 0.01f);
    EXPECT_LT(AngleGap(now.y, landed.y), 0.01f);
    EXPECT_EQ(Control::Health(), 80);

    // The car drives on at its town speed 3 s of game time after the contact.
    EXPECT_EQ(carAI->speed, 0.0f);
    RunFrames(100, kDt);  // 2.0 s more: 2.7 s
    EXPECT_EQ(carAI->speed, 0.0f);
    RunFrames(20, kDt);  // 3.1 s
    EXPECT_EQ(carAI->speed, 5.0f);
    EXPECT_EQ(carAI->DefSpeed(), 5.0f);
}

TEST_F(Impacts, ACarHitAtLowHealthOpensTheLoseScreenWithItsSecondDamage) {
    Control::Health(15);
    Audio::ClearRequests();
    Place("Car", Vec3(1.8f, 0, 0), 1);
    EXPECT_EQ(Control::Health(), 0);
    EXPECT_TRUE(Control::control->LoseMenu->activeSelf());
    EXPECT_TRUE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_EQ(Plays("game_over"), 1);
    EXPECT_EQ(Plays("player_hurt"), 2);
    // The recovery waits while the lose screen holds game time at 0.
    RunFrames(400, kDt);
    EXPECT_TRUE(Ragdoll());
}

TEST_F(Impacts, WaterDrownsTheBrumbletAndOpensTheLoseScreenTwice) {
    ASSERT_EQ(Control::control->dalayedGameOver, 0.0f);
    Audio::ClearRequests();
    Place("Water", Vec3(0, -0.5f, 0), 1);
    EXPECT_EQ(Control::Health(), 0);
    EXPECT_EQ(Plays("game_over"), 2);
    EXPECT_EQ(Plays("player_hurt"), 2);
    EXPECT_TRUE(Control::control->LoseMenu->activeSelf());
    EXPECT_TRUE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(Ragdoll());
    // Two interstitials about 2 s of real time later; the game stays paused.
    RunFrames(98, kDt);
    EXPECT_EQ(LogLines(log_, "Ad"), 0);
    RunFrames(4, kDt);
    EXPECT_EQ(LogLines(log_, "Ad"), 2);
    RunFrames(50, kDt);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(Ragdoll());  // no recovery
}

// A train contact knocks the brumblet flying, and the lose screen opens once the flight has been
// seen (a second damage after the hold is released, as the car contact does), not on the frame
// of the hit, and never leaves health at 0 with no lose screen.
TEST_F(Impacts, ATrainKnocksTheBrumbletFlyingThenOpensTheLoseScreen) {
    Audio::ClearRequests();
    Place("Train", Vec3(2.2f, 1, 0), 1);
    EXPECT_EQ(Control::Health(), 0);
    EXPECT_TRUE(Ragdoll());
    EXPECT_FALSE(Control::control->LoseMenu->activeSelf()) << "not on the frame of the hit";
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.1f);
    const Vec3 hitAt = player->transform().position();

    // The flight: 0.15 s of game time, 1.5 s of real time in the slow motion. A second car of the
    // train meeting the flying brumblet opens no second lose screen.
    RunFrames(40, kDt);
    Object("Train")->SetActive(false);
    Place("Train", Vec3(0, 0, 0), 1);
    RunFrames(30, kDt);
    EXPECT_FALSE(Control::control->LoseMenu->activeSelf()) << "still in the air";
    EXPECT_GT(glm::distance(player->transform().position(), hitAt), 0.3f) << "it was seen flying";
    RunFrames(10, kDt);
    EXPECT_TRUE(Control::control->LoseMenu->activeSelf());
    EXPECT_EQ(Control::control->dalayedGameOver, 0.0f);
    EXPECT_TRUE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_EQ(Plays("game_over"), 1);
    EXPECT_TRUE(Ragdoll());
    RunFrames(102, kDt);
    EXPECT_EQ(LogLines(log_, "Ad"), 1);
    EXPECT_EQ(Plays("game_over"), 1);
    // Knocked down while the lose screen pauses: the recovery waits for game time.
    RunFrames(300, kDt);
    EXPECT_TRUE(Ragdoll());
    // A health gain does not bring the brumblet back: the lose screen is already open.
    Control::AddHP(20);
    EXPECT_TRUE(Control::control->LoseMenu->activeSelf());
}

}  // namespace
