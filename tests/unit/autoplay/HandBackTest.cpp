// The demo hands the brumblet back: the autoplayer clicks its way through the real menu until a
// person touches a control, then lets go of everything and passes only the person's input on.
#include "autoplay/Autoplayer.h"
#include "engine/ads/Ads.h"
#include "engine/audio/Audio.h"
#include "engine/core/BuildSettings.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UI.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

using namespace engine;

namespace {

// A person's hands: a list of events by frame.
class Person final : public InputSource {
public:
    std::multimap<int, InputEvent> events;
    void Poll(int frame, std::vector<InputEvent>& out) override {
        auto [a, b] = events.equal_range(frame);
        for (auto it = a; it != b; ++it) out.push_back(it->second);
    }
};

// Records what reaches the game.
class Tap final : public InputSource {
public:
    explicit Tap(std::unique_ptr<InputSource> inner) : inner_(std::move(inner)) {}
    void Poll(int frame, std::vector<InputEvent>& out) override {
        const size_t from = out.size();
        inner_->Poll(frame, out);
        for (size_t i = from; i < out.size(); ++i) seen.push_back({frame, out[i]});
    }
    static inline std::vector<std::pair<int, InputEvent>> seen;

private:
    std::unique_ptr<InputSource> inner_;
};

class HandBack : public testing_support::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        PlayerPrefs::ResetForTests();
        UiKit::SetScreenSize({1280, 720});
        std::vector<std::string> errors;
        auto settings = LoadBuildSettings(std::string(BRUMBLET_DATA_DIR) + "/settings.json", errors);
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
    static int Count(InputEvent::Kind kind, int fromFrame, int toFrame) {
        int n = 0;
        for (auto& [f, e] : Tap::seen) n += f >= fromFrame && f < toFrame && e.kind == kind;
        return n;
    }
};

TEST_F(HandBack, APersonsKeyEndsTheDemosClicks) {
    auto person = std::make_unique<Person>();
    constexpr int kTouch = 25;
    InputEvent w;
    w.kind = InputEvent::Kind::KeyDown;
    w.key = KeyCode::W;
    person->events.insert({kTouch, w});
    Input::SetSource(std::make_unique<Tap>(std::make_unique<autoplay::Autoplayer>(0, false, std::move(person))));
    ASSERT_TRUE(World::LoadSceneNow(std::string(BRUMBLET_DATA_DIR) + "/scenes/menu.json"));

    RunFrames(kTouch - 1);
    // The demo was clicking the menu's buttons by itself.
    EXPECT_GE(Count(InputEvent::Kind::MouseDown, 1, kTouch), 1);

    RunFrames(200);
    // From the person's key on, no click of the demo's.
    EXPECT_EQ(Count(InputEvent::Kind::MouseDown, kTouch, 1000), 0);
}

TEST(MissionPlans, EveryMissionHasSomethingToDoAndNoneOutsideTheRange) {
    for (int m = 1; m <= 30; ++m) EXPECT_NE(autoplay::PlanFor(m).deed, autoplay::Deed::None) << m;
    EXPECT_EQ(autoplay::PlanFor(0).deed, autoplay::Deed::None);
    EXPECT_EQ(autoplay::PlanFor(31).deed, autoplay::Deed::None);
}

}  // namespace
