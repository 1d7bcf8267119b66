// The house advertisement as a player meets it in a window: it stays up until its close button
// is pressed, and a rewarded one shows no close button before its countdown.
#include "engine/ads/Ads.h"
#include "engine/app/HouseAd.h"
#include "engine/input/Input.h"
#include "tests/support/Runtime.h"

#include <map>

using namespace engine;

namespace {

// Plays scripted taps through the frame loop and checks when the ad leaves the screen. SetUp puts
// Ads into a simulated state with fixed timings, then installs the tap source and the three
// modules that carry input and ads through RunFrames. The tests load, wait, show and tap, and read
// the outcome from Ads::OnScreen(). A tap must be queued before its frame runs, because Poll looks
// up that exact frame number.
class Taps : public InputSource {
public:
    std::multimap<int, InputEvent> events;
    void Poll(int frame, std::vector<InputEvent>& out) override {
        auto [lo, hi] = events.equal_range(frame);
        for (auto it = lo; it != hi; ++it) out.push_back(it->second);
    }
    void Tap(int frame, Vec2 p) {
        events.insert({frame, {InputEvent::Kind::MouseDown, 0, p}});
        events.insert({frame + 1, {InputEvent::Kind::MouseUp, 0, p}});
    }
};

class AdsPoll : public EngineModule {
public:
    void PollInput() override { Ads::Poll(Time::realtimeSinceStartup()); }
};

class HouseAd : public testing_support::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Ads::Reset();
        AdsSimulation sim;
        // Equal bounds fix the load time at 0.1 s, so the ten frames each test waits, about 0.17
        // s, are enough.
        sim.loadLatencyMinSeconds = sim.loadLatencyMaxSeconds = 0.1;
        sim.displaySeconds = 1;
        sim.rewardedCountdownSeconds = 0.5;
        Ads::Configure(sim, 3);
        Ads::SetAutoClose(false);
        Ads::SetSdkKey(std::string(86, 'k'));
        Ads::InitializeSdk();
        auto src = std::make_unique<Taps>();
        // Taken before the move, which leaves src null. Input owns the source from then on and
        // taps only borrows it.
        taps = src.get();
        Input::SetSource(std::move(src));
        World::AddModule(&InputModule::Instance());
        World::AddModule(&poll_);
        World::AddModule(&HouseAdModule::Instance());
        RunFrames(5);
    }
    void TearDown() override {
        World::RemoveModule(&HouseAdModule::Instance());
        // poll_ is a member of the fixture, so World has to let go of it before the fixture is
        // destroyed.
        World::RemoveModule(&poll_);
        Input::SetSource(nullptr);
        Ads::Reset();
        RuntimeTest::TearDown();
    }
    // The close button's middle, in pointer pixels (bottom left) on the 1280x720 screen.
    static constexpr Vec2 kClose{1280 - 20 - 36, 720 - 20 - 36};
    Taps* taps = nullptr;
    AdsPoll poll_;
};

TEST_F(HouseAd, StaysUpUntilItsCloseButtonIsPressed) {
    Ads::LoadInterstitial("inter");
    RunFrames(10);
    ASSERT_TRUE(Ads::IsInterstitialReady("inter"));
    Ads::ShowInterstitial("inter");
    RunFrames(120);  // two seconds, twice its display time: nobody closed it
    ASSERT_TRUE(Ads::OnScreen().has_value());
    int f = Time::frameCount() + 1;
    taps->Tap(f, {200, 200});  // not on the button
    RunFrames(3);
    EXPECT_TRUE(Ads::OnScreen().has_value());
    // If the count was N, f is N + 1 and three frames have run since. The press falls on N + 5 and
    // the release on N + 6, inside the next four frames.
    taps->Tap(f + 4, kClose);
    RunFrames(4);
    EXPECT_FALSE(Ads::OnScreen().has_value());
}

TEST_F(HouseAd, ARewardedAdCannotBeClosedDuringItsCountdown) {
    Ads::LoadRewardedAd("reward");
    RunFrames(10);
    ASSERT_TRUE(Ads::IsRewardedAdReady("reward"));
    Ads::ShowRewardedAd("reward");
    RunFrames(2);
    ASSERT_TRUE(Ads::OnScreen().has_value());
    EXPECT_FALSE(Ads::OnScreen()->closeButtonVisible);
    int f = Time::frameCount() + 1;
    taps->Tap(f, kClose);
    RunFrames(3);
    EXPECT_TRUE(Ads::OnScreen().has_value());
    // With the 2 and 3 frames before, 45 have run: 0.75 s, past the 0.5 s countdown.
    RunFrames(40);
    EXPECT_TRUE(Ads::OnScreen()->closeButtonVisible);
    taps->Tap(Time::frameCount() + 1, kClose);
    RunFrames(3);
    EXPECT_FALSE(Ads::OnScreen().has_value());
}

}  // namespace
