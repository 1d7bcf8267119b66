// The level core with its overlay (shop, tutorial, mission title) in a small scene, pressed
// through the pointer as a player would.
#pragma once

#include "engine/ui/UI.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"
#include "tests/support/LevelFixture.h"

#include <string>

namespace game_test {

class OverlayTest : public GameDataLevelTest {
protected:
    static constexpr double kDt = 0.02;

    void Load(int mission = 1) {
        PlayerData::missionLevel = mission;
        ASSERT_TRUE(engine::World::LoadSceneNow(LevelCoreScene())) << testing::PrintToString(log_.Texts());
        RunFrames(2, kDt);
        ASSERT_NE(Control::control, nullptr);
    }
    // A returning player: the tutorial has been seen.
    static void Returning() { engine::PlayerPrefs::SetInt("Help", 1); }

    static engine::GameObject* At(const std::string& path) { return engine::World::Find("LevelCore/Overlay/" + path); }
    static engine::Vec2 Centre(const std::string& path) {
        engine::GameObject* go = At(path);
        EXPECT_NE(go, nullptr) << path;
        return go ? go->GetComponent<engine::RectTransform>()->screenRect().center() : engine::Vec2(-100, -100);
    }
    // Taps the middle of an overlay element, and lets the press and the release go through.
    void Press(const std::string& path) { PressAt(Centre(path)); }
    void PressAt(engine::Vec2 p) {
        input->Tap(engine::Time::frameCount() + 1, p);
        RunFrames(4, kDt);
    }
    static std::string TextOf(const std::string& path) {
        engine::GameObject* go = At(path);
        return go ? go->GetComponent<engine::Text>()->text : std::string("<missing>");
    }
};

}  // namespace game_test
