// The demo hands the brumblet back: the autoplayer clicks its way through the real menu until a
// person touches a control, then lets go of everything and passes only the person's input on.
#include "autoplay/Autoplayer.h"
#include "engine/ads/Ads.h"
#include "engine/audio/Audio.h"
#include "tests/support/GameBuildSettings.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UI.h"
#include "game/player/Control.h"
#include "tests/support/Runtime.h"
#include "tests/unit/autoplay/Hands.h"

#include <gmock/gmock.h>

using namespace engine;
using autoplay_test::Person;
using autoplay_test::Tap;

namespace {

class HandBack : public testing_support::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        PlayerPrefs::ResetForTests();
        UiKit::SetScreenSize({1280, 720});
        std::vector<std::string> errors;
        auto settings =
            testing_support::LoadGameBuildSettings(std::string(BRUMBLET_DATA_DIR) + "/settings.json", errors);
        ASSERT_TRUE(settings) << testing::PrintToString(errors);
        SetCurrentBuildSettings(*settings);
        Ads::Reset();
        Ads::Configure(AdsSimulation{}, 1);
        Tap::seen.clear();
        World::AddModule(&InputModule::Instance());
        Audio::Init(AudioBackend::Recording);
    }
    void TearDown() override {
        Input::SetSource(nullptr);
        PlayerPrefs::ResetForTests();
        Ads::Reset();
        RuntimeTest::TearDown();
    }
};

TEST_F(HandBack, APersonsKeyEndsTheDemoAndTheirHeldKeyKeepsActing) {
    auto person = std::make_unique<Person>();
    constexpr int kTouch = 12;  // the mission list is open, no mission chosen yet
    person->Key(kTouch, true, KeyCode::W);
    Input::SetSource(std::make_unique<Tap>(std::make_unique<autoplay::Autoplayer>(0, false, std::move(person))));
    ASSERT_TRUE(World::LoadSceneNow(std::string(BRUMBLET_DATA_DIR) + "/scenes/menu.json"));

    RunFrames(kTouch - 1);
    // The demo opened the mission list with a click of its own.
    EXPECT_GE(Tap::Count(InputEvent::Kind::MouseDown, 1, kTouch), 1);
    EXPECT_NE(World::Find("Menu/Levels"), nullptr);

    RunFrames(200);
    // From the person's key on, no click of the demo's: no mission was chosen, and the W the
    // person pressed, and never let go, is still held.
    EXPECT_EQ(Tap::Count(InputEvent::Kind::MouseDown, kTouch, 1000), 0);
    EXPECT_NE(World::Find("Menu/Levels"), nullptr);
    EXPECT_EQ(World::Find("LevelCore"), nullptr);
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
}

// In a window the demo still hears the window: looking away pauses the level (and, through the
// focus, silences the game), the demo holds still meanwhile, and on the way back it plays on.
TEST_F(HandBack, TheWindowLosingFocusPausesTheDemoAndItPlaysOnWhenBack) {
    auto owned = std::make_unique<Person>();
    Person* person = owned.get();
    auto pilot = std::make_unique<autoplay::Autoplayer>(1, false, std::move(owned));
    const autoplay::Autoplayer* demo = pilot.get();
    Input::SetSource(std::make_unique<Tap>(std::move(pilot)));
    ASSERT_TRUE(World::LoadSceneNow(std::string(BRUMBLET_DATA_DIR) + "/scenes/menu.json"));
    auto playing = [] { return World::Find("LevelCore") && !Control::Pause && Time::timeScale() > 0; };
    for (int f = 0; f < 900 && !playing(); ++f) RunFrames(1);
    ASSERT_TRUE(playing()) << "the demo never got into mission 1";
    RunFrames(60);
    ASSERT_TRUE(playing());

    auto focus = [person](int frame, bool on) {
        InputEvent e;
        e.kind = InputEvent::Kind::Focus;
        e.value = on ? 1.0f : 0.0f;
        person->events.insert({frame, e});
    };
    const int away = Time::frameCount() + 1;
    focus(away, false);
    RunFrames(3);
    EXPECT_FALSE(Input::hasFocus());
    EXPECT_TRUE(Control::Pause);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    RunFrames(100);
    EXPECT_TRUE(Control::Pause) << "the demo resumed a window nobody looks at";
    EXPECT_EQ(Tap::Count(InputEvent::Kind::MouseDown, away, away + 200), 0);
    EXPECT_EQ(Tap::Count(InputEvent::Kind::KeyDown, away, away + 200), 0);

    const int back = Time::frameCount() + 1;
    focus(back, true);
    RunFrames(30);
    EXPECT_TRUE(Input::hasFocus());
    EXPECT_FALSE(Control::Pause) << Tap::Count(InputEvent::Kind::KeyDown, back, back + 100) << " keys; "
                                 << Tap::Count(InputEvent::Kind::Focus, back, back + 100) << " focus";
    EXPECT_GT(Time::timeScale(), 0.0f);
    EXPECT_FALSE(demo->handedBack()) << "the window's focus is no hand on the controls";
}

TEST(MissionPlans, EveryMissionHasSomethingToDoAndNoneOutsideTheRange) {
    for (int m = 1; m <= 30; ++m) EXPECT_NE(autoplay::PlanFor(m).deed, autoplay::Deed::None) << m;
    EXPECT_EQ(autoplay::PlanFor(0).deed, autoplay::Deed::None);
    EXPECT_EQ(autoplay::PlanFor(31).deed, autoplay::Deed::None);
}

}  // namespace
