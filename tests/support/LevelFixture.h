// A level scene fixture: the player controller with its HUD and on-screen controls, the level
// controller with its pool and tracker, and the services, run through the real frame loop with
// scripted pointer input and the ads provider polled between frames.
#pragma once

#include "engine/ads/Ads.h"
#include "engine/audio/Audio.h"
#include "engine/core/BuildSettings.h"
#include "engine/input/Input.h"
#include "engine/store/PlayerPrefs.h"
#include "game/services/PlayerData.h"
#include "tests/support/GameBuildSettings.h"
#include "tests/support/Runtime.h"

#include <map>

namespace game_test {

// Pointer events by frame; positions in screen pixels from the bottom left.
class PointerScript : public engine::InputSource {
public:
    std::multimap<int, engine::InputEvent> events;
    void Poll(int frame, std::vector<engine::InputEvent>& out) override {
        auto [lo, hi] = events.equal_range(frame);
        for (auto it = lo; it != hi; ++it) out.push_back(it->second);
    }
    void Down(int frame, engine::Vec2 p) { events.insert({frame, {engine::InputEvent::Kind::MouseDown, 0, p}}); }
    void Move(int frame, engine::Vec2 p) { events.insert({frame, {engine::InputEvent::Kind::MouseMove, 0, p}}); }
    void Up(int frame, engine::Vec2 p) { events.insert({frame, {engine::InputEvent::Kind::MouseUp, 0, p}}); }
    void Tap(int frame, engine::Vec2 p) {
        Down(frame, p);
        Up(frame + 2, p);
    }
};

// Delivers the ads provider's callbacks on the main loop, as the game's runner does.
class AdsPump : public engine::EngineModule {
public:
    void PollInput() override { engine::Ads::Poll(engine::Time::realtimeSinceStartup()); }
};

class LevelTest : public testing_support::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        engine::PlayerPrefs::ResetForTests();
        engine::Ads::Reset();
        engine::AdsSimulation sim;
        sim.fillRate = 1;
        sim.loadLatencyMinSeconds = sim.loadLatencyMaxSeconds = 0.1;
        sim.displaySeconds = 1;
        sim.rewardedCountdownSeconds = 0.5;
        sim.interstitialIntervalSeconds = 0;  // the tests of pacing set their own cap
        engine::Ads::Configure(sim, 1);
        engine::Ads::SetAutoClose(true);
        auto src = std::make_unique<PointerScript>();
        input = src.get();
        engine::Input::SetSource(std::move(src));
        engine::World::AddModule(&engine::InputModule::Instance());
        engine::World::AddModule(&pump_);
        engine::Audio::Init(engine::AudioBackend::Recording);
    }
    void TearDown() override {
        engine::World::RemoveModule(&pump_);
        engine::Input::SetSource(nullptr);
        engine::PlayerPrefs::ResetForTests();
        RuntimeTest::TearDown();
    }
    // Loads the level fixture, after letting the test change the store or the mission.
    bool LoadLevel() { return engine::World::LoadSceneNow(std::string(BRUMBLET_TEST_FIXTURES) + "/level/level.json"); }
    // Screen pixel of a point of the GUI camera's view (1 unit a pixel, centred).
    static engine::Vec2 Gui(float x, float y) { return {640 + x, 360 + y}; }
    PointerScript* input = nullptr;

private:
    AdsPump pump_;
};

// A level of the game's own data: the build settings are the executable's, so the ads manager
// takes its ad units from them as in a real run.
class GameDataLevelTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        std::vector<std::string> errors;
        auto settings =
            testing_support::LoadGameBuildSettings((engine::Data::Dir() / "settings.json").string(), errors);
        ASSERT_TRUE(settings) << testing::PrintToString(errors);
        engine::SetCurrentBuildSettings(*settings);
    }
    void TearDown() override {
        engine::SetCurrentBuildSettings(engine::BuildSettings{});
        LevelTest::TearDown();
    }
    // The town on a mission (0: the free regime) for a returning player (the tutorial seen).
    bool LoadTown(int mission) {
        PlayerData::missionLevel = mission;
        engine::PlayerPrefs::SetInt("Help", 1);
        const bool loaded = engine::World::LoadSceneNow("suburbScene");
        EXPECT_TRUE(loaded) << testing::PrintToString(log_.Texts());
        return loaded;
    }
    static std::string LevelCoreScene() { return std::string(BRUMBLET_TEST_FIXTURES) + "/levelcore/level_core.json"; }
    // The level core on a mission, for a returning player (the tutorial seen), after its first
    // frame: the brumblet's rig, or null once a check has failed.
    engine::GameObject* LoadLevelCore(int mission = 1) {
        PlayerData::missionLevel = mission;
        engine::PlayerPrefs::SetInt("Help", 1);
        const bool loaded = engine::World::LoadSceneNow(LevelCoreScene());
        EXPECT_TRUE(loaded) << testing::PrintToString(log_.Texts());
        if (!loaded) return nullptr;
        RunFrames(1, 0.02);
        engine::GameObject* rig = engine::World::Find("LevelCore/FROBBIN");
        EXPECT_NE(rig, nullptr) << "no LevelCore/FROBBIN";
        return rig;
    }
};

// The town in the free regime for a returning player, settled for 40 fixed steps, with the
// brumblet's rig at hand.
class FreeRoamTownTest : public GameDataLevelTest {
protected:
    void SetUp() override {
        GameDataLevelTest::SetUp();
        ASSERT_TRUE(LoadTown(0));
        RunFrames(40, 0.02);
        rig = engine::World::Find("LevelCore/FROBBIN");
        ASSERT_NE(rig, nullptr);
    }
    engine::GameObject* rig = nullptr;
};

}  // namespace game_test
