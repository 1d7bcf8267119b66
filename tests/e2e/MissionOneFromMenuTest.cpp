// Mission 1 played from the main menu by the real executable, headless, with an input script:
// choose the missions, press level 1, skip the first-run tutorial, walk the brumblet through the coin line with the
// on-screen stick until the win screen shows, press next. The saved progress must then hold the unlocked second mission
// and every coin of gold.
#include "engine/ads/Ads.h"
#include "tests/support/GameBuildSettings.h"
#include "engine/render/Render.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UI.h"
#include "game/missions/TaskController.h"
#include "game/services/PlayerData.h"
#include "tests/support/GameProcess.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kScreenW = 1280, kScreenH = 720;
// The frames at which the script acts: the menu loads at once, the town a frame after level 1
// is pressed; the stick is held long enough to cross the whole coin line.
constexpr int kTapMissions = 10, kTapLevel1 = 30, kTapSkip = 50, kStickDown = 80, kStickUp = 1400, kTapNext = 1700,
              kFrames = 1800;

struct Taps {
    Vec2 missions, level1, skip, joystick, next;
};

class MissionOneFromMenu : public testing_support::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        PlayerPrefs::ResetForTests();
        UiKit::SetScreenSize({kScreenW, kScreenH});
        // The scenes are measured with the game's own settings, as the executable runs them.
        std::vector<std::string> errors;
        auto settings =
            testing_support::LoadGameBuildSettings(std::string(BRUMBLET_DATA_DIR) + "/settings.json", errors);
        ASSERT_TRUE(settings) << testing::PrintToString(errors);
        SetCurrentBuildSettings(*settings);
        Ads::Reset();
        Ads::Configure(AdsSimulation{}, 1);
    }
    void TearDown() override {
        PlayerPrefs::ResetForTests();
        Ads::Reset();
        RuntimeTest::TearDown();
    }

    // Finds by path from an active root, through inactive panels too.
    static GameObject* FindAny(const std::string& path) {
        const auto slash = path.find('/');
        GameObject* root = World::Find(path.substr(0, slash));
        if (!root || slash == std::string::npos) return root;
        Transform* t = root->transform().Find(path.substr(slash + 1));
        return t ? &t->gameObject() : nullptr;
    }

    static Vec2 CentreOf(const std::string& path) {
        GameObject* go = FindAny(path);
        EXPECT_NE(go, nullptr) << path;
        if (!go) return {};
        if (auto* rt = go->GetComponent<RectTransform>()) return rt->screenRect().center();
        return {};
    }

    // Where the script must touch, read off the real scenes so that a new layout moves the taps.
    Taps Measure() {
        Taps t;
        EXPECT_TRUE(World::LoadSceneNow(std::string(BRUMBLET_DATA_DIR) + "/scenes/menu.json"));
        RunFrames(1);
        t.missions = CentreOf("Menu/MainPanel/MissionsButton");
        t.level1 = CentreOf("Menu/Levels/Grid/Level1");

        EXPECT_TRUE(World::LoadSceneNow(std::string(BRUMBLET_DATA_DIR) + "/scenes/suburbScene.json"));
        RunFrames(1);
        t.next = CentreOf("LevelCore/HUD/WinMenu/Card/Next");
        t.skip = CentreOf("LevelCore/Overlay/Tutorial/Popup/Skip");
        GameObject* stick = FindAny("LevelCore/GUI/Panel/joystick_11");
        GameObject* gui = FindAny("LevelCore/GUI/GUICam");
        EXPECT_TRUE(stick && gui);
        if (stick && gui) {
            Vec3 p = gui->GetComponent<Camera>()->WorldToScreenPoint(stick->transform().position());
            t.joystick = {p.x, p.y};
        }
        return t;
    }

    static nlohmann::json Touch(int frame, const char* type, Vec2 p) {
        return {{"frame", frame}, {"type", type}, {"id", 0}, {"x", p.x}, {"y", p.y}};
    }

    fs::path WriteScript(const Taps& t) {
        nlohmann::json s = nlohmann::json::array();
        auto tap = [&](int frame, Vec2 p) {
            s.push_back(Touch(frame, "down", p));
            s.push_back(Touch(frame + 2, "up", p));
        };
        tap(kTapMissions, t.missions);
        tap(kTapLevel1, t.level1);
        // A fresh save starts with the tutorial over a paused level.
        tap(kTapSkip, t.skip);
        // The floating stick centres where the finger lands; pushing the finger up walks forward.
        s.push_back(Touch(kStickDown, "down", t.joystick));
        s.push_back(Touch(kStickDown + 2, "move", t.joystick + Vec2(0, 60)));
        s.push_back(Touch(kStickDown + 4, "move", t.joystick + Vec2(0, 120)));
        s.push_back(Touch(kStickUp, "up", t.joystick + Vec2(0, 120)));
        tap(kTapNext, t.next);
        return WriteFile("mission1.json", s.dump(1));
    }

    // Runs the game binary and returns what it printed.
    static std::string Run(const std::string& args) {
        testing_support::GameRun run = testing_support::RunGame(args);
        EXPECT_EQ(run.code, 0) << run.output;
        return run.output;
    }
};

TEST_F(MissionOneFromMenu, TheCoinLineWinsItAndNextStartsMissionTwoWithTheProgressSaved) {
    const Taps taps = Measure();
    const int reward = [] {
        GameObject* tasks = FindAny("LevelCore/Level/Tasks");
        auto* tc = tasks ? tasks->GetComponent<TaskController>() : nullptr;
        return tc && tc->rewards.size() > 1 ? tc->rewards[1] : -1;
    }();
    ASSERT_GT(reward, 0);
    World::Reset();

    const fs::path script = WriteScript(taps);

    const fs::path save = dir_ / "save";
    const fs::path dump = dir_ / "state.json";
    const std::string out =
        Run("--headless --seed 3 --scene menu --frames " + std::to_string(kFrames) + " --save-dir '" + save.string() +
            "' --input '" + script.string() + "' --dump-state '" + dump.string() + "'");
    EXPECT_THAT(out, testing::HasSubstr("summary frames=" + std::to_string(kFrames)));
    EXPECT_THAT(out, testing::Not(testing::HasSubstr("error"))) << out;

    // After next: the town again, now on mission 2.
    nlohmann::json state = nlohmann::json::parse(std::ifstream(dump));
    const auto& cls = state.at("classState");
    EXPECT_EQ(cls.at("PlayerData").at("missionLevel"), 2);
    const int score = cls.at("Control").at("score");

    ASSERT_TRUE(PlayerPrefs::Open(save));
    EXPECT_EQ(PlayerPrefs::GetInt("HigestLevel"), 2);
    const int gold = PlayerPrefs::GetInt("GoldCurrent");
    // Fifteen coins of 5 and the mission's reward, and the store holds what the game holds.
    EXPECT_GE(gold, 15 * 5 + reward);
    EXPECT_EQ(gold, score);
}

}  // namespace
