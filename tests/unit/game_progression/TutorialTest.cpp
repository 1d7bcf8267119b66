// The first-run tutorial in the level: shown once on a fresh save, stepped through by taps and
// by the two buttons it lifts, and the level resumed at its end.
#include "game/level/MainConroller.h"
#include "game/progression/TutorialController.h"
#include "game/progression/UpgradeBox.h"
#include "tests/unit/game_progression/OverlayFixture.h"

#include <gmock/gmock.h>

using namespace engine;

namespace {

class Tutorial : public game_test::OverlayTest {
protected:
    static TutorialController* Ctl() {
        GameObject* go = At("Tutorial");
        return go ? go->GetComponent<TutorialController>() : nullptr;
    }
    // Somewhere on the window that is neither a button of the tutorial nor of the controls.
    void TapAnywhere() { PressAt({100, 420}); }
    static bool ArrowShown() { return At("Tutorial/Arrow") != nullptr; }
};

TEST_F(Tutorial, AFreshSaveWalksThroughEveryStepAndTheLevelResumes) {
    Load();
    TutorialController* t = Ctl();
    ASSERT_NE(t, nullptr) << "no tutorial on a fresh save";
    EXPECT_TRUE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 0.0f);

    const auto& messages = TutorialController::Messages();
    const std::vector<bool> arrows = {false, true, true, true, true,  true,  true, true, true,
                                      true,  true, true, true, false, false, true, false};
    Transform* overlay = &World::Find("LevelCore/Overlay")->transform();
    const int iconIndex = World::Find("LevelCore/Overlay/MenuIcon")->transform().GetSiblingIndex();
    for (int k = 0; k < TutorialController::kStepCount; ++k) {
        ASSERT_EQ(t->step, k);
        EXPECT_EQ(TextOf("Tutorial/Popup/Message"), messages[size_t(k)]) << "step " << k;
        EXPECT_EQ(ArrowShown(), arrows[size_t(k)]) << "step " << k;
        const Vec2 popup = At("Tutorial/Popup")->GetComponent<RectTransform>()->anchoredPosition;
        if (k == 0 || k == 11) {
            EXPECT_EQ(popup, Vec2(0, 0)) << "step " << k;
        } else {
            EXPECT_EQ(popup, t->popup_positions[k < 9 ? 0 : 1]) << "step " << k;
        }
        if (ArrowShown()) {
            EXPECT_EQ(At("Tutorial/Arrow")->GetComponent<RectTransform>()->anchoredPosition,
                      Vec2(t->arrow_values[size_t(k)]))
                << "step " << k;
        }

        if (k == 10) {
            // Only the lifted brumblet icon goes on; it opens the in-game menu as well.
            TapAnywhere();
            EXPECT_EQ(t->step, 10);
            ASSERT_NE(At("Tutorial/MenuIcon"), nullptr);
            Press("Tutorial/MenuIcon");
            EXPECT_EQ(t->step, 11);
            GameObject* icon = At("MenuIcon");
            ASSERT_NE(icon, nullptr) << "the icon is not back in its place";
            EXPECT_EQ(icon->transform().parent(), overlay);
            EXPECT_EQ(icon->transform().GetSiblingIndex(), iconIndex);
            EXPECT_TRUE(Control::Pause);
        } else if (k == 15) {
            TapAnywhere();
            EXPECT_EQ(t->step, 15);
            Press("Tutorial/ShopButton");
            EXPECT_EQ(t->step, 16);
            EXPECT_NE(At("Shop"), nullptr) << "the shop button did not open the shop";
        } else {
            TapAnywhere();
        }
    }
    // Finished: hidden, the shop it opened closed, and the level running again.
    EXPECT_EQ(At("Tutorial"), nullptr);
    EXPECT_EQ(At("Shop"), nullptr);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(Control::Pause);
    EXPECT_EQ(PlayerPrefs::GetInt("Help"), 1);

    // A later level start does not show it.
    World::LoadScene(LevelCoreScene());
    RunFrames(3, kDt);
    EXPECT_EQ(At("Tutorial"), nullptr);
    EXPECT_FALSE(Control::Pause);
}

// The cards say how to go on: a tap anywhere (or Return, or Escape) on the plain cards; on the two
// that lift a button, only that button, named by what it shows.
TEST_F(Tutorial, TheHintSaysWhatGoesOnAndTheKeysGoOnAsATapDoes) {
    Load();
    TutorialController* t = Ctl();
    ASSERT_NE(t, nullptr);
    auto press = [&](KeyCode key) {
        const int f = Time::frameCount() + 1;
        input->events.insert({f, {InputEvent::Kind::KeyDown, 0, {0, 0}, key}});
        input->events.insert({f + 1, {InputEvent::Kind::KeyUp, 0, {0, 0}, key}});
        RunFrames(3, kDt);
    };
    while (t->step < 10) {
        SCOPED_TRACE(t->step);
        EXPECT_EQ(TextOf("Tutorial/Popup/Hint"), "Tap to continue");
        const int before = t->step;
        press(before % 2 ? KeyCode::Escape : KeyCode::Return);
        ASSERT_EQ(t->step, before + 1) << "a key did not go on";
        EXPECT_TRUE(Control::Pause) << "Escape left the tutorial's pause";
        EXPECT_EQ(Time::timeScale(), 0.0f);
    }
    EXPECT_EQ(TextOf("Tutorial/Popup/Hint"), "Tap ☰ to continue");
    for (KeyCode key : {KeyCode::Return, KeyCode::Escape}) press(key);
    TapAnywhere();
    EXPECT_EQ(t->step, 10) << "only the icon goes on";
    Press("Tutorial/MenuIcon");
    ASSERT_EQ(t->step, 11);
    EXPECT_EQ(TextOf("Tutorial/Popup/Hint"), "Tap to continue");
    while (t->step < 15) press(KeyCode::Return);
    EXPECT_EQ(TextOf("Tutorial/Popup/Hint"), "Tap SHOP to continue");
    press(KeyCode::Return);
    EXPECT_EQ(t->step, 15);
    Press("Tutorial/ShopButton");
    ASSERT_EQ(t->step, 16);
    EXPECT_EQ(TextOf("Tutorial/Popup/Hint"), "Tap to continue");
    press(KeyCode::Return);
    EXPECT_EQ(At("Tutorial"), nullptr);
    EXPECT_FALSE(Control::Pause);
}

TEST_F(Tutorial, SkippingLeavesItForGood) {
    Load();
    ASSERT_NE(Ctl(), nullptr);
    TapAnywhere();
    Press("Tutorial/Popup/Skip");
    EXPECT_EQ(At("Tutorial"), nullptr);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(PlayerPrefs::GetInt("Help"), 1);
    World::LoadScene(LevelCoreScene());
    RunFrames(3, kDt);
    EXPECT_EQ(At("Tutorial"), nullptr);
}

TEST_F(Tutorial, AReturningPlayerIsNotShownIt) {
    Returning();
    Load();
    EXPECT_EQ(At("Tutorial"), nullptr);
    EXPECT_FALSE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

}  // namespace
