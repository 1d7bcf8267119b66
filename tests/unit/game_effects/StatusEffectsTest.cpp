// The brumblet's status effects and the town's knock-downs in the level fixture, with this
// folder's objects added, through the real frame loop and physics: mushrooms and the dizzy spell,
// the health pack's cure, peeing, and the figures that fall, pay and come back.
#include "tests/support/JsonFile.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/npc/RandomMovement.h"
#include "game/perf/Hide.h"
#include "game/player/CharHit.h"
#include "game/player/Control.h"
#include "game/player/Pee.h"
#include "game/player/Respavn.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace engine;
using game_test::LevelTest;

namespace {

using testing_support::ReadJsonFile;

int Plays(const std::string& clip) {
    int n = 0;
    for (auto& r : Audio::Requests())
        if (r.clip == clip) ++n;
    return n;
}

class Effects : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        Json level = ReadJsonFile(std::string(BRUMBLET_TEST_FIXTURES) + "/level/level.json");
        Json extra = ReadJsonFile((std::filesystem::path(__FILE__).parent_path() / "effect_objects.json").string());
        for (auto& o : extra["objects"]) level["objects"].push_back(o);
        auto file = WriteFile("level_with_effects.json", level.dump());
        PlayerPrefs::SetInt("Help", 1);
        ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
        RunFrames(1);
        body = World::Find("PLAYER");
        tasks = MainConroller::Instance->taskController.get();
        ASSERT_TRUE(body && tasks);
        blur = World::Find("DizzyCam")->GetComponent<MotionBlur>();
        mover = body->GetComponent<RandomMovement>();
        ASSERT_TRUE(blur && mover);
        tasks->MissionCompleted.Subscribe([this] { ++completions; });
        Audio::ClearRequests();
    }

    void BodyTo(Vec3 p, int frames = 2) {
        body->transform().position(p);
        RunFrames(frames);
    }
    void BodyAway() { BodyTo(Vec3(0, 0, -100)); }
    Vec3 At(const char* name) { return World::Find(name)->transform().position(); }
    bool Dizzy() const {
        EXPECT_EQ(blur->enabled(), mover->enabled()) << "the blur and the turning go together";
        return blur->enabled();
    }
    // Runs game time forward in quarter seconds, keeping the brumblet fed.
    void RunSeconds(float seconds) {
        const float until = Time::time() + seconds;
        while (Time::time() < until - 1e-4f && Time::timeScale() > 0) {
            RunFrames(1, 0.25);
            Control::Satiety(100);
        }
    }

    GameObject* body = nullptr;
    TaskController* tasks = nullptr;
    MotionBlur* blur = nullptr;
    RandomMovement* mover = nullptr;
    int completions = 0;
};

// --- mushrooms ------------------------------------------------------------------------------

TEST_F(Effects, AMushroomMakesTheBrumbletDizzyFor120SecondsAndGrowsBackAfter240EvenWhileGone) {
    GameObject* mushroom = World::Find("Mushroom");
    EXPECT_FALSE(Dizzy());
    BodyTo(At("Mushroom"));
    const float eatenAt = Time::time();
    EXPECT_TRUE(Dizzy());
    EXPECT_FALSE(mushroom->activeSelf());
    EXPECT_EQ(tasks->CurrentMushroom(), 1);
    BodyAway();

    RunSeconds(119.5f - (Time::time() - eatenAt));
    EXPECT_TRUE(Dizzy());
    RunSeconds(1);
    EXPECT_FALSE(Dizzy());

    // The regrowth is a delayed call, which runs although the mushroom is inactive.
    RunSeconds(239.5f - (Time::time() - eatenAt));
    EXPECT_FALSE(mushroom->activeSelf());
    RunSeconds(1);
    EXPECT_TRUE(mushroom->activeSelf());

    // Eaten again: it counts once per eating.
    BodyTo(At("Mushroom"));
    EXPECT_TRUE(Dizzy());
    EXPECT_EQ(tasks->CurrentMushroom(), 2);
}

TEST_F(Effects, ASecondMushroomDoesNotProlongTheFirstSpell) {
    BodyTo(At("Mushroom"));
    const float firstAt = Time::time();
    BodyAway();
    RunSeconds(100);
    BodyTo(At("Mushroom2"));
    BodyAway();
    EXPECT_TRUE(Dizzy());
    EXPECT_EQ(tasks->CurrentMushroom(), 2);
    // The first spell's time is up 120 s after the first mushroom and switches the effect off.
    RunSeconds(119.5f - (Time::time() - firstAt));
    EXPECT_TRUE(Dizzy());
    RunSeconds(1);
    EXPECT_FALSE(Dizzy());
}

TEST_F(Effects, AHealthPackEndsTheSpellAtOnceAndTheSpellsOwnEndChangesNothing) {
    BodyTo(At("Mushroom"));
    BodyAway();
    RunSeconds(10);
    ASSERT_TRUE(Dizzy());
    BodyTo(At("HealthPack"));
    EXPECT_FALSE(Dizzy());
    EXPECT_EQ(tasks->CurrentHealthPack(), 1);
    BodyAway();
    RunSeconds(115);
    EXPECT_FALSE(Dizzy());
}

TEST_F(Effects, OnlyThePlayersBodyEatsAMushroom) {
    GameObject* passer = World::Find("Passer");
    passer->transform().position(At("Mushroom"));
    RunFrames(3);
    EXPECT_FALSE(Dizzy());
    EXPECT_TRUE(World::Find("Mushroom")->activeSelf());
    EXPECT_EQ(tasks->CurrentMushroom(), 0);
}

// --- peeing ---------------------------------------------------------------------------------

TEST_F(Effects, TheButtonShowsInsideTheZoneAndEachPressCountsAndCompletes248SecondsLater) {
    auto* pee = World::Find("PeeZone")->GetComponent<Pee>();
    ASSERT_NE(pee, nullptr);
    GameObject* button = pee->peeButton.get();
    GameObject* stream = pee->peeParticles.get();
    ASSERT_TRUE(button && stream);
    EXPECT_FALSE(button->activeSelf());
    BodyTo(At("PeeZone"));
    EXPECT_TRUE(button->activeSelf());

    // Two presses a second apart, then the brumblet walks off: the button goes, the pee does not.
    pee->PlayerPee();
    const float first = Time::time();
    EXPECT_TRUE(stream->activeSelf());
    EXPECT_EQ(tasks->CurrentPee(), 1);
    EXPECT_EQ(Plays("pee"), 1);
    RunFrames(50, 0.02);
    pee->PlayerPee();
    EXPECT_EQ(tasks->CurrentPee(), 2);
    BodyAway();
    EXPECT_FALSE(button->activeSelf());

    while (Time::time() < first + 2.46f) RunFrames(1, 0.02);
    EXPECT_EQ(completions, 0);
    RunFrames(3, 0.02);
    EXPECT_EQ(completions, 1);
    // The first pee's end stops the particles although the second is still on.
    EXPECT_FALSE(stream->activeSelf());
    // The win screen paused the game; its clock waits, so the second completion comes once it goes on.
    Time::timeScale(1);
    while (Time::time() < first + 3.46f) RunFrames(1, 0.02);
    EXPECT_EQ(completions, 1);
    RunFrames(3, 0.02);
    EXPECT_EQ(completions, 2);
}

// --- knock-downs ----------------------------------------------------------------------------

TEST_F(Effects, AFigurePays10GoldOnceFallsWithASplashAndStandsAgainOnThe101stStep) {
    GameObject* gnome = World::Find("PropGnome");
    ASSERT_NE(gnome, nullptr);
    const Vec3 stood = gnome->transform().position();
    const int gold = Control::score;

    BodyTo(stood + Vec3(0, 0, -0.2f));
    // Paid straight into the counter, not saved.
    EXPECT_EQ(Control::score, gold + 10);
    EXPECT_EQ(PlayerPrefs::GetInt("GoldCurrent"), 0);
    Respavn* copy = World::FindObjectOfType<Respavn>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(World::Find("PropGnome"), nullptr);
    EXPECT_EQ(copy->objname, "PropGnome");
    EXPECT_TRUE(Vector3::Equal(copy->reP, stood));
    EXPECT_NEAR(copy->reR.y, 30, 1e-3);
    EXPECT_NE(copy->gameObject().GetComponentInChildren<ParticleSystem>(), nullptr) << "the splash rides on the copy";

    // The copy has no CharHit: standing in it pays nothing more.
    RunFrames(10);
    EXPECT_EQ(Control::score, gold + 10);

    // One fixed step a frame: the copy counts its steps from its first frame, and is replaced on the 101st.
    BodyAway();
    Ref<Respavn> down = copy;
    while (down && down->t < 100) RunFrames(1);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->t, 100);
    EXPECT_EQ(World::Find("PropGnome"), nullptr);
    RunFrames(1);
    EXPECT_FALSE(down) << "the copy is removed on its 101st step";
    EXPECT_EQ(World::FindObjectsOfType<ParticleSystem>().size(), 0u) << "the splash goes with the copy";
    GameObject* back = World::Find("PropGnome");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(Vector3::Equal(back->transform().position(), stood));
    EXPECT_NEAR(back->transform().eulerAngles().y, 30, 1e-3);
    ASSERT_NE(back->GetComponent<CharHit>(), nullptr);

    // It falls again like the first time.
    BodyTo(stood, 2);
    EXPECT_EQ(Control::score, gold + 20);
}

TEST_F(Effects, AFigureKnockedDownOnTheStepItStandsUpComesBackWhereItFirstStood) {
    const Vec3 stood = At("PropGnome");
    ASSERT_FALSE(Vector3::Equal(stood, Vec3(0, 0, 0)));
    // The brumblet stays on the spot: each time the gnome stands up again it is knocked down on
    // the physics step of its return, before its first frame.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        BodyTo(stood, 1);
        Ref<Respavn> down = World::FindObjectOfType<Respavn>();
        ASSERT_TRUE(down);
        EXPECT_TRUE(Vector3::Equal(down->reP, stood));
        EXPECT_NEAR(down->reR.y, 30, 1e-3);
        for (int frames = 0; down && frames < 120; ++frames) BodyTo(stood, 1);
        ASSERT_FALSE(down);
    }
    BodyAway();
    Ref<Respavn> down = World::FindObjectOfType<Respavn>();
    while (down) RunFrames(1);
    GameObject* back = World::Find("PropGnome");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(Vector3::Equal(back->transform().position(), stood));
    EXPECT_NEAR(back->transform().eulerAngles().y, 30, 1e-3);
}

TEST_F(Effects, TheReturnCountsPhysicsStepsWhateverTheirLengthPerFrame) {
    GameObject* gnome = World::Find("PropGnome");
    BodyTo(gnome->transform().position());
    BodyAway();
    Ref<Respavn> down = World::FindObjectOfType<Respavn>();
    ASSERT_TRUE(down);
    // Frames of 0.05 s: two or three fixed steps each, so the frame of the return comes earlier.
    int frames = 0;
    while (down && frames < 200) {
        RunFrames(1, 0.05);
        ++frames;
    }
    EXPECT_FALSE(down);
    EXPECT_NEAR(frames, 101 * 0.02 / 0.05, 1.5);
    EXPECT_NE(World::Find("PropGnome"), nullptr);
}

TEST_F(Effects, AManInTheSharedListStaysListedThroughTheFallAndTheReturn) {
    // The brumblet far away: the distance manager has hidden the cone.
    GameObject* cone = nullptr;
    for (GameObject* go : World::SceneObjects())
        if (go->name() == "PropCone") cone = go;
    ASSERT_NE(cone, nullptr);
    EXPECT_FALSE(cone->activeSelf());
    const Vec3 stood = cone->transform().position();
    ASSERT_EQ(Hide::men.size(), 1u);
    EXPECT_EQ(Hide::men[0].get(), cone);
    BodyTo(stood, 2);

    Respavn* copy = World::FindObjectOfType<Respavn>();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(Hide::men.size(), 1u);
    EXPECT_EQ(Hide::men[0].get(), &copy->gameObject());
    // The distance manager shows and hides the copy as it did the cone.
    BodyAway();
    EXPECT_FALSE(copy->gameObject().activeSelf());
    BodyTo(stood + Vec3(0, 0, -10));
    EXPECT_TRUE(copy->gameObject().activeSelf());

    Ref<Respavn> down = copy;
    while (down) RunFrames(1);
    GameObject* back = World::Find("PropCone");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(Hide::men.size(), 1u);
    EXPECT_EQ(Hide::men[0].get(), back);
}

TEST_F(Effects, OnlyThePlayersBodyKnocksAFigureDown) {
    const int gold = Control::score;
    World::Find("Passer")->transform().position(At("PropGnome"));
    RunFrames(3);
    EXPECT_EQ(Control::score, gold);
    EXPECT_NE(World::Find("PropGnome"), nullptr);
    EXPECT_EQ(World::FindObjectOfType<Respavn>(), nullptr);
}

}  // namespace
