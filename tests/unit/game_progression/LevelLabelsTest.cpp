// The level's own labels: the mission's title, and the debug overlays that only --debug (or F3)
// shows.
#include "game/debug/CameraGUI.h"
#include "game/debug/DebugToggle.h"
#include "game/debug/FPS.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "tests/unit/game_progression/OverlayFixture.h"

#include <gmock/gmock.h>

using namespace engine;

namespace {

// Loads the level at a chosen mission and reads its labels back through At and TextOf. SetUp marks
// the player as returning before a test calls Load, so no tutorial is shown over the level. The
// debug overlays are reached both ways: by a scripted F3 press, and by setting DebugToggle::on
// ahead of the load.
class LevelLabels : public game_test::OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        Returning();
    }
    static FPS* Fps() { return World::Find("LevelCore/CameraRig/MainCamera")->GetComponent<FPS>(); }
};

TEST_F(LevelLabels, TheMissionTitleIsShownInAMissionAndHiddenInTheFreeRegime) {
    Load(20);
    const auto& names = MainConroller::Instance->taskController->special_names;
    // An empty name here would let the next comparison pass on a blank title.
    ASSERT_FALSE(names[20].empty());
    EXPECT_EQ(TextOf("MissionTitle/Name"), names[20]);
    EXPECT_EQ(TextOf("MissionTitle/Caption"), "Mission:");
    World::LoadScene(LevelCoreScene());
    // Mission 0 is the free regime. It is set before the frames run, so the reloaded level starts
    // without a title.
    PlayerData::missionLevel = 0;
    RunFrames(3, kDt);
    EXPECT_EQ(At("MissionTitle"), nullptr);
}

TEST_F(LevelLabels, DebugOverlaysAreOffForPlayersAndF3FlipsThem) {
    Load(7);
    EXPECT_EQ(At("DebugLevel"), nullptr);
    EXPECT_FALSE(Fps()->enabled());
    // Press and release fall on consecutive frames counted from the current one, so the three
    // frames below see one full key stroke and the overlays flip once.
    input->events.insert({Time::frameCount() + 1, {InputEvent::Kind::KeyDown, 0, {0, 0}, KeyCode::F3}});
    input->events.insert({Time::frameCount() + 2, {InputEvent::Kind::KeyUp, 0, {0, 0}, KeyCode::F3}});
    RunFrames(3, kDt);
    ASSERT_NE(At("DebugLevel"), nullptr);
    EXPECT_EQ(TextOf("DebugLevel"), "7");
    EXPECT_TRUE(Fps()->enabled());
    EXPECT_TRUE(World::Find("LevelCore/CameraRig/MainCamera")->GetComponent<CameraGUI>()->enabled());
    // The overlay draws its readouts.
    bool label = false;
    for (const GuiDrawItem& item : UiKit::OverlayDrawList())
        if (item.kind == GuiDrawItem::Kind::Label && item.text.find("FPS(Min - ") != std::string::npos) label = true;
    EXPECT_TRUE(label);
}

TEST_F(LevelLabels, TheDebugSwitchOfTheRunShowsThemFromTheStart) {
    DebugToggle::on = true;
    Load(3);
    ASSERT_NE(At("DebugLevel"), nullptr);
    EXPECT_EQ(TextOf("DebugLevel"), "3");
    EXPECT_TRUE(Fps()->enabled());
}

}  // namespace
