// The demo hands the brumblet back: the autoplayer clicks its way through the real menu until a
// person touches a control, then lets go of everything and passes only the person's input on.
#include "autoplay/Autoplayer.h"
#include "engine/ads/Ads.h"
#include "engine/audio/Audio.h"
#include "tests/support/GameBuildSettings.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UI.h"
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

TEST(MissionPlans, EveryMissionHasSomethingToDoAndNoneOutsideTheRange) {
    for (int m = 1; m <= 30; ++m) EXPECT_NE(autoplay::PlanFor(m).deed, autoplay::Deed::None) << m;
    EXPECT_EQ(autoplay::PlanFor(0).deed, autoplay::Deed::None);
    EXPECT_EQ(autoplay::PlanFor(31).deed, autoplay::Deed::None);
}

}  // namespace
