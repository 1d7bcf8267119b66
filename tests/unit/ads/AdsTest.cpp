/*
 * Drives the simulated ad SDK through engine::Ads on a hand-fed clock and compares the callbacks
 * with exact timelines. SDK state sits behind free functions, so a test that runs ads begins with
 * Reset, then Configure, SetSdkKey and its subscriptions, and only then InitializeSdk. The fixture
 * turns callbacks into lines stamped with the poll time, and tests alternate calls, polling and
 * reading the lines gathered since the last read. A callback waits for the next Poll, so an ad
 * shown at 0.5 is reported displayed at 0.6, while state queries such as OnScreen change at once.
 * A separate session test replays random outcomes and expects equal seeds to give equal output.
 */
#include "engine/ads/Ads.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

namespace Ads = engine::Ads;
using Ads::AdKind;
using engine::LogCapture;
using engine::LogLevel;

// Must be a key the SDK accepts. The bad-key test drops its first character to get a refused one
// and searches the log for characters 4 to 43, so a replacement has to be longer than that.
const std::string kKey = "3YeL96Q6r3NGlPRz9IwGCueGy_3NXp0izL_bsoRBRMcPfF9Q-w0Yg8m7kVbZS0kU1GOd3GXQi4YKasODkSqUmB";

// Equal latency bounds and a fill rate of 1 take chance out: a load asked for at 0.0 succeeds at
// 0.5. The 5 s countdown ends before the 6 s display does, so the two can be told apart, and an
// interval of 0 leaves the frequency cap off.
engine::AdsSimulation Simulation() {
    engine::AdsSimulation sim;
    sim.fillRate = 1.0;
    sim.loadLatencyMinSeconds = 0.5;
    sim.loadLatencyMaxSeconds = 0.5;
    sim.displaySeconds = 6.0;
    sim.rewardedCountdownSeconds = 5.0;
    sim.rewardLabel = "coins";
    sim.rewardAmount = 3;
    sim.interstitialIntervalSeconds = 0;
    return sim;
}

// Records every callback as "time kind what unit [detail]" and checks it came from Poll.
class AdsSdk : public ::testing::Test {
protected:
    std::vector<std::string> log;
    double now = 0.0;
    // True just while PollAt is inside Ads::Poll, so a callback fired directly from a load, show
    // or close call fails the test.
    bool inPoll = false;

    void SetUp() override {
        Ads::Reset();
        Ads::Configure(Simulation(), 1);
        Ads::SetSdkKey(kKey);
        RecordInto(log);
    }
    void TearDown() override { Ads::Reset(); }

    // The subscriptions keep a reference to out, so it has to outlive them; log does, because
    // TearDown resets the SDK before the fixture goes away.
    void RecordInto(std::vector<std::string>& out) {
        auto note = [this, &out](const char* kind, const char* what, const std::string& unit, std::string detail = "") {
            EXPECT_TRUE(inPoll) << what << " delivered outside Poll";
            out.push_back(fmt::format("{:.1f} {} {} {}{}", now, kind, what, unit, detail.empty() ? "" : " " + detail));
        };
        Ads::SubscribeInitialized([this, &out](const Ads::SdkConfiguration&) {
            EXPECT_TRUE(inPoll);
            out.push_back(fmt::format("{:.1f} initialized", now));
        });
        for (auto [kind, name] : {std::pair{AdKind::Interstitial, "inter"}, std::pair{AdKind::Rewarded, "rewarded"},
                                  std::pair{AdKind::Banner, "banner"}}) {
            // The handlers copy note and name instead of referring to them, since both are locals
            // here and callbacks arrive after this function has returned.
            Ads::Listener l;
            l.loaded = [=](const std::string& u) { note(name, "loaded", u); };
            l.loadFailed = [=](const std::string& u, int code) { note(name, "loadFailed", u, std::to_string(code)); };
            l.displayFailed = [=](const std::string& u, int code) {
                note(name, "displayFailed", u, std::to_string(code));
            };
            l.displayed = [=](const std::string& u) { note(name, "displayed", u); };
            l.hidden = [=](const std::string& u) { note(name, "hidden", u); };
            l.rewardReceived = [=](const std::string& u, const Ads::Reward& r) {
                note(name, "reward", u, fmt::format("{} {}", r.label, r.amount));
            };
            Ads::Subscribe(kind, l);
        }
    }

    // now is set before polling because the handlers print it while Poll runs.
    void PollAt(double t) {
        now = t;
        inPoll = true;
        Ads::Poll(t);
        inPoll = false;
    }
    // Frames of 0.1 s up to and including t; times are tenths so they print and compare exactly.
    void RunTo(double t) {
        // Starts one frame after now, so the current time is not polled twice: from 0.5,
        // RunTo(0.7) polls 0.6 and 0.7. Counting whole frames keeps rounding errors from adding
        // up, and a t at or before now polls nothing.
        for (long frame = std::lround(now * 10) + 1; frame <= std::lround(t * 10); ++frame) PollAt(frame / 10.0);
    }
    // Time 0.0 needs its own poll, which delivers the initialized callback; RunTo from 0.0 would
    // begin at 0.1.
    void Start() {
        Ads::InitializeSdk();
        PollAt(0.0);
    }
    // Hands over the lines and leaves log empty, so each comparison covers just what happened
    // since the previous Take.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

using Lines = std::vector<std::string>;

// The 6 s on screen count from the Show call at 0.5, not from the displayed callback at 0.6, which
// is why hidden comes at 6.5. The second show finds nothing loaded and fails with -24.
TEST_F(AdsSdk, InterstitialLoadsShowsClosesByItselfAndMustBeLoadedAgain) {
    Ads::InitializeSdk();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(Ads::IsInitialized());
    PollAt(0.0);
    EXPECT_EQ(Take(), Lines{"0.0 initialized"});

    Ads::LoadInterstitial("inter-1");
    RunTo(0.4);
    EXPECT_FALSE(Ads::IsInterstitialReady("inter-1"));
    RunTo(0.5);
    EXPECT_EQ(Take(), Lines{"0.5 inter loaded inter-1"});
    EXPECT_TRUE(Ads::IsInterstitialReady("inter-1"));

    Ads::ShowInterstitial("inter-1");
    EXPECT_FALSE(Ads::IsInterstitialReady("inter-1"));  // showing uses it up
    ASSERT_TRUE(Ads::OnScreen());
    EXPECT_EQ(Ads::OnScreen()->kind, AdKind::Interstitial);
    EXPECT_TRUE(Ads::OnScreen()->closeButtonVisible);
    RunTo(6.4);
    EXPECT_EQ(Take(), Lines{"0.6 inter displayed inter-1"});
    RunTo(6.5);
    EXPECT_EQ(Take(), Lines{"6.5 inter hidden inter-1"});
    EXPECT_FALSE(Ads::OnScreen());

    Ads::ShowInterstitial("inter-1");
    RunTo(6.6);
    EXPECT_EQ(Take(), Lines{"6.6 inter displayFailed inter-1 -24"});
}

// Pacing: the cap counts from the end of the last interstitial, an ad refused for it stays
// loaded, and rewarded ads are never held back.
TEST_F(AdsSdk, InterstitialsWaitForTheAppAndForTheFrequencyCap) {
    // Configure is called again before Start to replace the fixture's settings; the recording
    // subscriptions made in SetUp are still expected to report.
    engine::AdsSimulation sim = Simulation();
    sim.interstitialIntervalSeconds = 30;
    Ads::Configure(sim, 1);
    Start();
    Ads::SetInterstitialsAllowed(false);
    Ads::LoadInterstitial("i");
    Ads::LoadRewardedAd("r");
    RunTo(0.5);
    Take();
    Ads::ShowInterstitial("i");
    RunTo(0.6);
    EXPECT_EQ(Take(), Lines{"0.6 inter displayFailed i -5603"});
    EXPECT_TRUE(Ads::IsInterstitialReady("i"));
    // Shown at 0.6 while interstitials are disallowed, so it also proves that the switch leaves
    // rewarded ads alone. It closes at 6.6, and the interstitial shown right then is accepted, so
    // a rewarded ad does not start the cap.
    Ads::ShowRewardedAd("r");
    RunTo(6.6);
    EXPECT_EQ(Take(), (Lines{"0.7 rewarded displayed r", "6.6 rewarded reward r coins 3", "6.6 rewarded hidden r"}));

    Ads::SetInterstitialsAllowed(true);
    Ads::ShowInterstitial("i");  // no interstitial yet: the cap does not apply
    RunTo(12.6);
    EXPECT_EQ(Take(), (Lines{"6.7 inter displayed i", "12.6 inter hidden i"}));
    Ads::LoadInterstitial("i");
    struct Case {
        double at;
        const char* expected;
    };
    // The interstitial closed at 12.6, so the 30 s cap ends at 42.6. Shows at 13.5 and 42.5 are
    // refused, the latter after 29.9 s, and the one at 42.7 passes after 30.1 s. There is a single
    // load before the loop, so the last case also needs the ad to have survived both refusals.
    for (Case c : {Case{13.5, "13.6 inter displayFailed i -5602"}, Case{42.5, "42.6 inter displayFailed i -5602"},
                   Case{42.7, "42.8 inter displayed i"}}) {
        RunTo(c.at);
        // Drops the loaded line of 13.1 in the first round, so that the comparison sees the answer
        // to the show alone.
        Take();
        Ads::ShowInterstitial("i");
        RunTo(c.at + 0.1);
        EXPECT_EQ(Take(), Lines{c.expected}) << c.at;
    }
}

// The countdown runs from the Show call at 1.0: at 1.1 there are 4.9 s left, at 5.9 Close is still
// refused, and at 6.0 the button appears. Close clears the screen immediately, but the reward and
// hidden callbacks wait for the poll at 20.1.
TEST_F(AdsSdk, RewardedCloseButtonWaitsForTheCountdownAndTheRewardComesBeforeHidden) {
    Ads::SetAutoClose(false);
    Start();
    Ads::LoadRewardedAd("rew-1");
    RunTo(1.0);
    Ads::ShowRewardedAd("rew-1");
    RunTo(1.1);
    auto ad = Ads::OnScreen();
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->kind, AdKind::Rewarded);
    EXPECT_EQ(ad->adUnitId, "rew-1");
    EXPECT_FALSE(ad->closeButtonVisible);
    EXPECT_NEAR(ad->secondsUntilClose, 4.9, 1e-9);
    EXPECT_FALSE(Ads::Close());

    RunTo(5.9);
    EXPECT_FALSE(Ads::Close());
    RunTo(6.0);
    EXPECT_TRUE(Ads::OnScreen()->closeButtonVisible);
    RunTo(20.0);  // with auto-close off it stays until pressed
    ASSERT_TRUE(Ads::OnScreen());
    EXPECT_TRUE(Ads::Close());
    EXPECT_FALSE(Ads::OnScreen());
    RunTo(20.1);
    EXPECT_EQ(Take(), (Lines{"0.0 initialized", "0.5 rewarded loaded rew-1", "1.1 rewarded displayed rew-1",
                             "20.1 rewarded reward rew-1 coins 3", "20.1 rewarded hidden rew-1"}));
}

TEST_F(AdsSdk, RewardedClosingByItselfStillRewardsFirst) {
    Start();
    Ads::LoadRewardedAd("rew-1");
    RunTo(1.0);
    Ads::ShowRewardedAd("rew-1");
    RunTo(8.0);
    EXPECT_EQ(Take(), (Lines{"0.0 initialized", "0.5 rewarded loaded rew-1", "1.1 rewarded displayed rew-1",
                             "7.0 rewarded reward rew-1 coins 3", "7.0 rewarded hidden rew-1"}));
}

// With a fill rate of 0 every load fails, with 204 when no codes are configured and otherwise with
// a configured one. The shows that follow fail with -24 because nothing was loaded.
TEST_F(AdsSdk, FailuresReportTheirCodes) {
    struct Case {
        const char* name;
        double fillRate;
        std::vector<int> codes;
        Lines expected;
    };
    const Case cases[] = {
        {"no fill",
         0.0,
         {},
         {"0.5 inter loadFailed i 204", "0.5 rewarded loadFailed r 204", "0.6 inter displayFailed i -24",
          "0.6 rewarded displayFailed r -24"}},
        {"configured code",
         0.0,
         {-1001},
         {"0.5 inter loadFailed i -1001", "0.5 rewarded loadFailed r -1001", "0.6 inter displayFailed i -24",
          "0.6 rewarded displayFailed r -24"}},
    };
    for (const Case& c : cases) {
        // Repeats the SetUp sequence for each case, so the second one does not inherit ads,
        // settings or subscriptions from the first.
        Ads::Reset();
        auto sim = Simulation();
        sim.fillRate = c.fillRate;
        sim.failureCodes = c.codes;
        Ads::Configure(sim, 5);
        Ads::SetSdkKey(kKey);
        RecordInto(log);
        now = 0.0;
        Start();
        Take();
        Ads::LoadInterstitial("i");
        Ads::LoadRewardedAd("r");
        RunTo(0.5);
        EXPECT_FALSE(Ads::IsInterstitialReady("i")) << c.name;
        EXPECT_FALSE(Ads::IsRewardedAdReady("r")) << c.name;
        Ads::ShowInterstitial("i");
        Ads::ShowRewardedAd("r");
        EXPECT_FALSE(Ads::OnScreen()) << c.name;
        // Runs far past the 6 s display time, so a stray displayed, hidden or second failure line
        // would show up in the comparison.
        RunTo(10.0);
        EXPECT_EQ(Take(), c.expected) << c.name;
    }
}

// The interstitial takes the screen inside its Show call, so the rewarded show in the same frame
// already fails, with -23. Unlike a successful show, this refusal does not use up the loaded ad.
TEST_F(AdsSdk, ShowingWhileAnotherAdIsUpFailsAndKeepsTheLoadedAd) {
    Start();
    Ads::LoadInterstitial("i");
    Ads::LoadRewardedAd("r");
    RunTo(0.5);
    Ads::ShowInterstitial("i");
    Ads::ShowRewardedAd("r");
    RunTo(0.6);
    EXPECT_TRUE(Ads::IsRewardedAdReady("r"));
    EXPECT_EQ(Take(), (Lines{"0.0 initialized", "0.5 inter loaded i", "0.5 rewarded loaded r", "0.6 inter displayed i",
                             "0.6 rewarded displayFailed r -23"}));
}

// The same id "a" is loaded as an interstitial and yet not ready as a rewarded ad. The unit "b",
// asked for at 0.5, answers at 1.0 independently of "a".
TEST_F(AdsSdk, AdsAreKeptPerKindAndAdUnitId) {
    Start();
    Ads::LoadInterstitial("a");
    Ads::LoadInterstitial("a");  // already loading: no second answer
    RunTo(0.5);
    Ads::LoadInterstitial("a");  // already loaded: nothing
    Ads::LoadInterstitial("b");
    RunTo(1.0);
    EXPECT_TRUE(Ads::IsInterstitialReady("a"));
    EXPECT_TRUE(Ads::IsInterstitialReady("b"));
    EXPECT_FALSE(Ads::IsRewardedAdReady("a"));
    EXPECT_FALSE(Ads::IsInterstitialReady("c"));
    EXPECT_EQ(Take(), (Lines{"0.0 initialized", "0.5 inter loaded a", "1.0 inter loaded b"}));
}

// A load before initialisation is answered with -5601 at the next poll. A refused key logs one
// error and gives no callback, but it is not final: setting a good key and initialising again
// works, and doing so twice still reports once.
TEST_F(AdsSdk, NothingWorksBeforeInitialisationAndABadKeyKeepsAdsOff) {
    Ads::LoadInterstitial("i");
    PollAt(0.0);
    EXPECT_EQ(Take(), Lines{"0.0 inter loadFailed i -5601"});

    Ads::SetSdkKey(kKey.substr(1));
    LogCapture capture;
    Ads::InitializeSdk();
    RunTo(1.0);
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(Ads::IsInitialized());
    EXPECT_EQ(capture.Texts(LogLevel::Error).size(), 1u);

    // A good key is named in the log, but never whole.
    Ads::SetSdkKey(kKey);
    Ads::InitializeSdk();
    Ads::InitializeSdk();
    RunTo(1.1);
    EXPECT_EQ(Take(), Lines{"1.1 initialized"});
    for (const std::string& line : capture.Texts()) EXPECT_EQ(line.find(kKey.substr(4, 40)), std::string::npos) << line;
}

TEST_F(AdsSdk, BannerIsCreatedLoadedShownMovedAndDestroyed) {
    Start();
    Ads::CreateBanner("ban", Ads::BannerPosition::TopLeft);
    Ads::CreateBanner("ban", Ads::BannerPosition::BottomCenter);  // moves it, no second load
    Ads::ShowBanner("ban");
    ASSERT_EQ(Ads::Banners().size(), 1u);
    EXPECT_FALSE(Ads::Banners()[0].loaded);
    RunTo(0.5);
    auto b = Ads::Banners().at(0);
    EXPECT_TRUE(b.loaded);
    EXPECT_TRUE(b.visible);
    EXPECT_EQ(b.position, Ads::BannerPosition::BottomCenter);
    Ads::HideBanner("ban");
    EXPECT_FALSE(Ads::Banners().at(0).visible);
    Ads::DestroyBanner("ban");
    EXPECT_TRUE(Ads::Banners().empty());

    // A banner destroyed while loading never reports.
    Ads::CreateBanner("late", Ads::BannerPosition::Centered);
    Ads::DestroyBanner("late");
    RunTo(2.0);
    EXPECT_EQ(Take(), (Lines{"0.0 initialized", "0.5 banner loaded ban"}));

    LogCapture capture;
    Ads::ShowBanner("never-created");
    EXPECT_EQ(capture.Count("never-created"), 1);
}

// With zero latency the reload is due the moment it is asked for. If Poll also delivered what its
// own handlers queue, one call would run to the bound of 100; one failure per poll shows that it
// does not.
TEST_F(AdsSdk, AHandlerThatReloadsOnFailureWaitsForTheNextPoll) {
    auto sim = Simulation();
    sim.fillRate = 0.0;
    sim.loadLatencyMinSeconds = sim.loadLatencyMaxSeconds = 0.0;
    Ads::Configure(sim, 1);
    Start();
    int failures = 0;
    Ads::Listener retry;
    retry.loadFailed = [&](const std::string& unit, int) {
        if (++failures < 100) Ads::LoadInterstitial(unit);  // bounded, so a regression fails instead of hanging
    };
    Ads::Subscribe(AdKind::Interstitial, retry);
    Ads::LoadInterstitial("i");
    PollAt(0.1);
    EXPECT_EQ(failures, 1);
    PollAt(0.2);
    EXPECT_EQ(failures, 2);
}

// The game's use of the SDK: keep one of each loaded, retry failures 3 s later, show now and then.
Lines PlaySession(std::uint64_t seed) {
    Ads::Reset();
    engine::AdsSimulation sim = Simulation();
    sim.fillRate = 0.5;
    sim.loadLatencyMinSeconds = 0.1;
    sim.loadLatencyMaxSeconds = 2.0;
    sim.failureCodes = {204, -1000, -1001};
    Ads::Configure(sim, seed);
    Ads::SetSdkKey(kKey);
    Lines out;
    double now = 0.0;
    std::vector<std::pair<double, AdKind>> retries;
    auto load = [](AdKind k) { k == AdKind::Rewarded ? Ads::LoadRewardedAd("r") : Ads::LoadInterstitial("i"); };
    Ads::SubscribeInitialized([&](const Ads::SdkConfiguration&) {
        load(AdKind::Interstitial);
        load(AdKind::Rewarded);
    });
    for (AdKind k : {AdKind::Interstitial, AdKind::Rewarded}) {
        Ads::Listener l;
        l.loaded = [&](const std::string& u) { out.push_back(fmt::format("{:.1f} {} loaded", now, u)); };
        l.loadFailed = [&, k](const std::string& u, int code) {
            out.push_back(fmt::format("{:.1f} {} failed {}", now, u, code));
            retries.push_back({now + 3.0, k});
        };
        // Loading again is right for either refusal: with nothing loaded it starts a load, and if
        // the ad was kept because another was on screen, the call does nothing.
        l.displayFailed = [&, k](const std::string& u, int code) {
            out.push_back(fmt::format("{:.1f} {} display failed {}", now, u, code));
            load(k);
        };
        l.hidden = [&, k](const std::string& u) {
            out.push_back(fmt::format("{:.1f} {} hidden", now, u));
            load(k);
        };
        l.rewardReceived = [&](const std::string& u, const Ads::Reward& r) {
            out.push_back(fmt::format("{:.1f} {} reward {}", now, u, r.amount));
        };
        Ads::Subscribe(k, l);
    }
    Ads::InitializeSdk();
    for (int frame = 0; frame <= 1200; ++frame) {
        now = frame * 0.1;
        // load only queues an answer, so no handler adds to retries while this loop holds an
        // iterator into it. The small tolerance keeps a retry from slipping a frame when now + 3.0
        // and frame * 0.1 round differently.
        for (auto it = retries.begin(); it != retries.end();) {
            if (it->first <= now + 1e-9) {
                load(it->second);
                it = retries.erase(it);
            } else {
                ++it;
            }
        }
        // Interstitials are tried every 5 s from 2.5 s and rewarded ads every 7 s from 3.5 s. An
        // ad stays up for 6 s, so some attempts meet a busy screen, and at 17.5 s both are asked
        // for in one frame.
        if (frame % 50 == 25) Ads::ShowInterstitial("i");
        if (frame % 70 == 35) Ads::ShowRewardedAd("r");
        Ads::Poll(now);
    }
    Ads::Reset();
    return out;
}

// Running seed 42 twice in one process also checks that nothing from the first session leaks into
// the second. Seed 43 must differ, or the seed would have no effect.
TEST(AdsSdkSession, SameSeedSameCallbacks) {
    Lines first = PlaySession(42);
    EXPECT_EQ(PlaySession(42), first);
    EXPECT_NE(PlaySession(43), first);
    // The session exercised every outcome, so the comparison means something.
    auto has = [&](const char* what) {
        return std::any_of(first.begin(), first.end(),
                           [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_TRUE(has("loaded"));
    // Matches both -1000 and -1001, so it proves that a configured code other than 204 was drawn.
    EXPECT_TRUE(has("failed -100"));
    EXPECT_TRUE(has("display failed"));
    EXPECT_TRUE(has("reward"));
    EXPECT_TRUE(has("hidden"));
}

// Each name is checked in both directions, so parsing and printing cannot drift apart. Parsing is
// case-sensitive: "bottomcenter" gives no position.
TEST(AdsBannerPositions, NamesMatchTheSdkPositions) {
    using P = Ads::BannerPosition;
    const std::pair<const char*, P> cases[] = {
        {"TopLeft", P::TopLeft},       {"TopCenter", P::TopCenter},       {"TopRight", P::TopRight},
        {"Centered", P::Centered},     {"CenterLeft", P::CenterLeft},     {"CenterRight", P::CenterRight},
        {"BottomLeft", P::BottomLeft}, {"BottomCenter", P::BottomCenter}, {"BottomRight", P::BottomRight},
    };
    for (auto [name, position] : cases) {
        EXPECT_EQ(Ads::ParseBannerPosition(name), position) << name;
        EXPECT_EQ(Ads::BannerPositionName(position), name);
    }
    EXPECT_FALSE(Ads::ParseBannerPosition("bottomcenter"));
}

}  // namespace
