// The ads manager and its test panel through the frame loop, on the local ads provider: the one
// surviving manager, initialisation, keeping ads requested, the three events, placeholder mode,
// banners and the panel's buttons.
#include "game/services/GMAdsManager.h"
#include "game/services/GMAdsTestPanel.h"

#include "engine/ads/Ads.h"
#include "engine/core/BuildSettings.h"
#include "engine/input/Input.h"
#include "engine/ui/UI.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;
using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Runs the ads manager in small scenes against a simulated provider and compares two records:
// sdk_, filled by the provider's callbacks, and heard_, filled by the manager's static events.
// SetUp puts the build settings, provider, input and polling in place before a test loads its
// scene; the test then lets frames pass and looks at both lists. Provider, events and settings are
// shared by the whole process, so TearDown restores them, and Fresh resets the provider and the
// events between the rows of a table.
const std::string kFixtures = std::string(BRUMBLET_TEST_FIXTURES) + "/ads/";
// Its length matters: the SDK refuses a key that is not 86 characters long, and ads then stay off.
const std::string kKey = "3YeL96Q6r3NGlPRz9IwGCueGy_3NXp0izL_bsoRBRMcPfF9Q-w0Yg8m7kVbZS0kU1GOd3GXQi4YKasODkSqUmB";
// Ten frames make a second, so a time recorded in a test can be late by about a frame. The
// tolerances of 0.15 s below allow for that.
constexpr double kDt = 0.1;
constexpr const char* kNoEventSystem = "It seems that the scene doesn't have EventSystem.";

// Loads answer after exactly 0.5 s; shown ads stay 6 s, a rewarded one counts down 5 s.
AdsSimulation Simulation(double fillRate) {
    AdsSimulation sim;
    sim.fillRate = fillRate;
    sim.loadLatencyMinSeconds = 0.5;
    sim.loadLatencyMaxSeconds = 0.5;
    sim.displaySeconds = 6.0;
    // Shorter than the display time, which leaves a second in which a rewarded ad may be closed by
    // hand before it closes itself.
    sim.rewardedCountdownSeconds = 5.0;
    return sim;
}

// The game's runner polls the provider each frame; so does this module in tests.
class AdsPoll final : public EngineModule {
public:
    // Uses the real clock, not game time. With a time scale of 0 the provider therefore goes on
    // answering, while the manager's scheduled calls wait.
    void PollInput() override { Ads::Poll(Time::realtimeSinceStartup()); }
};

// Delivers an event when its frame number equals the polled frame. Entries stay in the list, and
// one whose frame has already passed is not delivered, so events must be scheduled for a coming
// frame.
class ScriptInput final : public InputSource {
public:
    std::vector<std::pair<int, InputEvent>> events;
    void Poll(int frame, std::vector<InputEvent>& out) override {
        for (auto& [f, e] : events)
            if (f == frame) out.push_back(e);
    }
};

// What the provider says to anyone listening, so a test can see which requests were made.
struct SdkCall {
    // Real seconds since startup, so the gap between two entries includes time spent paused.
    double time;
    Ads::AdKind kind;
    std::string what, unit;
    // Stays 0 for callbacks that carry no error code.
    int code;
};

class AdsManagerTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Kept so that TearDown can put it back. The edits below go to a copy, which is installed
        // before a scene loads because the manager fills its empty ad unit ids from it.
        savedSettings_ = CurrentBuildSettings();
        BuildSettings build = savedSettings_;
        build.Edit<AdsSettings>().sdkKey = kKey;
        build.Edit<AdsSettings>().interstitialAdUnitId = "inter-build";
        build.Edit<AdsSettings>().rewardedAdUnitId = "rewarded-build";
        build.Edit<AdsSettings>().bannerAdUnitId = "banner-build";
        SetCurrentBuildSettings(build);
        Ads::Reset();
        Ads::Configure(Simulation(1.0), 7);
        Ads::SetAutoClose(true);
        UiKit::SetScreenSize({1280, 720});
        auto source = std::make_unique<ScriptInput>();
        // The raw pointer is taken before ownership moves to Input; the tests use it to add events
        // to the script.
        input_ = source.get();
        Input::SetSource(std::move(source));
        World::AddModule(&InputModule::Instance());
        World::AddModule(&poll_);
        // Both recorders subscribe before a manager exists, so the answers to its very first
        // requests are in the lists too.
        RecordSdk();
        Listen();
    }
    void TearDown() override {
        RuntimeTest::TearDown();
        // World was given a pointer to a member of this fixture, so it has to be removed before
        // the fixture is destroyed.
        World::RemoveModule(&poll_);
        World::RemoveModule(&InputModule::Instance());
        Input::SetSource(nullptr);
        // The subscribed lambdas hold this fixture's pointer while the events are static. Left in
        // place, they would be called on a destroyed object in the next test.
        GMAdsManager::IncentivizedComplited.Clear();
        GMAdsManager::IncentivizedIncomplited.Clear();
        GMAdsManager::InterstitialCompleted.Clear();
        Ads::Reset();
        SetCurrentBuildSettings(savedSettings_);
    }

    // Starts a case of a table over: no objects, a fresh provider, nothing heard yet.
    void Fresh(double fillRate = 1.0) {
        // The world goes first, so the old manager is gone before its provider is reset. Build
        // settings and the input script are kept.
        World::Reset();
        Registry::ResetClassState();  // also empties the manager's events
        Ads::Reset();
        Ads::Configure(Simulation(fillRate), 7);
        sdk_.clear();
        heard_.clear();
        log_.Clear();
        // The resets have dropped the fixture's subscriptions. Without subscribing again, both
        // lists would stay empty for the rest of the row.
        RecordSdk();
        Listen();
    }
    void Listen() {
        GMAdsManager::IncentivizedComplited.Subscribe([this] { heard_.push_back("IncentivizedComplited"); });
        GMAdsManager::IncentivizedIncomplited.Subscribe([this] { heard_.push_back("IncentivizedIncomplited"); });
        GMAdsManager::InterstitialCompleted.Subscribe([this] { heard_.push_back("InterstitialCompleted"); });
    }
    void RecordSdk() {
        for (auto kind : {Ads::AdKind::Interstitial, Ads::AdKind::Rewarded, Ads::AdKind::Banner}) {
            // The kind is captured by value because the callbacks outlive the loop; each callback
            // then holds its own copy of this lambda.
            auto note = [this, kind](const char* what, const std::string& unit, int code = 0) {
                sdk_.push_back({Time::realtimeSinceStartup(), kind, what, unit, code});
            };
            Ads::Listener l;
            l.loaded = [note](const std::string& u) { note("loaded", u); };
            l.loadFailed = [note](const std::string& u, int c) { note("loadFailed", u, c); };
            l.displayFailed = [note](const std::string& u, int c) { note("displayFailed", u, c); };
            l.displayed = [note](const std::string& u) { note("displayed", u); };
            l.hidden = [note](const std::string& u) { note("hidden", u); };
            l.rewardReceived = [note](const std::string& u, const Ads::Reward&) { note("reward", u); };
            Ads::Subscribe(kind, std::move(l));
        }
    }
    // Times come in order of arrival, so the difference of two neighbours is the gap between two
    // answers.
    std::vector<double> TimesOf(Ads::AdKind kind, const std::string& what) const {
        std::vector<double> out;
        for (auto& c : sdk_)
            if (c.kind == kind && c.what == what) out.push_back(c.time);
        return out;
    }
    static Json Fixture(const std::string& file) {
        std::ifstream in(kFixtures + file);
        return Json::parse(in);
    }
    // Returns a reference into the scene, so edits through it end up in the file that Load writes.
    // Adding or erasing objects afterwards can invalidate it.
    static Json& Object(Json& scene, const std::string& name) {
        for (auto& o : scene["objects"])
            if (o["name"] == name) return o;
        // A missing name stops the test here instead of letting it edit nothing and pass for the
        // wrong reason.
        throw std::runtime_error("no object " + name);
    }
    static Json& ManagerFields(Json& scene, const std::string& object = "AdsManager") {
        // Relies on the manager being the first component of its object in the fixture file.
        return Object(scene, object)["components"][0];
    }
    bool Load(const Json& scene, const std::string& name = "scene.json") {
        // The scene is written to a file because loading takes a path. The result is returned as
        // well as checked, so that a caller can stop with ASSERT_TRUE.
        bool ok = World::LoadSceneNow(WriteFile(name, scene.dump()).string());
        EXPECT_TRUE(ok) << testing::PrintToString(log_.Texts());
        return ok;
    }
    // The fixture scene with some of the manager's fields changed.
    bool LoadWith(const Json& managerFields) {
        Json scene = Fixture("ads_scene.json");
        // A null value means no changes. Otherwise the named fields are overwritten and the others
        // keep what the fixture file says.
        if (!managerFields.is_null()) ManagerFields(scene).update(managerFields);
        return Load(scene);
    }
    // Rounded, not cut off: 0.7 / 0.1 comes out slightly below 7 in doubles and would otherwise
    // run 6 frames.
    void RunSeconds(double seconds) { RunFrames(int(std::lround(seconds / kDt)), kDt); }

    // A press and release on the middle of a button, as a player's tap.
    void Tap(const std::string& path) {
        GameObject* go = World::Find(path);
        ASSERT_NE(go, nullptr) << path;
        Vec2 at = go->GetComponent<RectTransform>()->screenRect().center();
        // The press comes in the next frame, the release in the one after, and a third frame lets
        // the effects settle. A tap thus takes 0.3 s, which counts towards the timings in the
        // tests.
        int next = Time::frameCount() + 1;
        input_->events.push_back({next, {InputEvent::Kind::MouseDown, 0, at}});
        input_->events.push_back({next + 1, {InputEvent::Kind::MouseUp, 0, at}});
        RunFrames(3, kDt);
    }

    static GMAdsManager* Manager() { return GMAdsManager::Instance.get(); }
    // Goes by name alone, at whatever depth, and also finds hidden objects such as a closed
    // AdCanvas. The first match wins.
    static GameObject* FindAny(const std::string& name) {
        for (GameObject* go : World::SceneObjects())
            if (go->name() == name) return go;
        return nullptr;
    }
    static bool TextOnScreen(const std::string& text) {
        // Asks what would be drawn, not what a component holds, so the message of a hidden overlay
        // counts as absent.
        for (auto& item : UiKit::BuildDrawList())
            if (item.kind == UiDrawItem::Kind::Text && item.text == text) return true;
        return false;
    }

    BuildSettings savedSettings_;
    AdsPoll poll_;
    // Not owned: the source belongs to Input and may not be used once TearDown has replaced it.
    ScriptInput* input_ = nullptr;
    std::vector<SdkCall> sdk_;
    std::vector<std::string> heard_;
};

// --- one manager for the whole run ---------------------------------------------------------------

TEST_F(AdsManagerTest, FirstManagerSurvivesSceneLoadsAndALaterOneRemovesItself) {
    ASSERT_TRUE(LoadWith({}));
    GMAdsManager* first = Manager();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(&first->gameObject(), World::Find("AdsManager"));
    RunSeconds(1);
    // The first manager now holds a loaded ad, which is shown after the scene change to prove that
    // it still works.
    ASSERT_TRUE(GMAdsManager::IsAvailableRewarded());

    // The later scene has a manager of its own, with other settings, and no EventSystem.
    ASSERT_TRUE(World::LoadSceneNow(kFixtures + "later_scene.json"));
    EXPECT_EQ(World::Find("LaterAdsManager"), nullptr);  // out of the frame at once
    RunFrames(1, kDt);
    // Removal has two steps: Find misses the object at once, and after a frame it has also left
    // the list of scene objects.
    EXPECT_EQ(FindAny("LaterAdsManager"), nullptr);
    EXPECT_NE(World::Find("Town"), nullptr);
    EXPECT_EQ(World::Find("EventSystem"), nullptr);  // the first scene's other objects are gone

    EXPECT_EQ(Manager(), first);
    EXPECT_NE(World::Find("AdsManager"), nullptr);
    EXPECT_EQ(first->adCanvasGO.get(), FindAny("AdCanvas"));  // only the first one's overlay is left
    EXPECT_FALSE(first->isDebugAds);
    EXPECT_EQ(first->interstitialAdUnitId, "inter-build");
    EXPECT_EQ(first->rewardedAdUnitId, "rewarded-build");
    EXPECT_EQ(first->bannerPosition, Ads::BannerPosition::TopCenter);
    // The check for an EventSystem is the first manager's, made once.
    EXPECT_EQ(log_.Count(kNoEventSystem), 0);

    // Subscriptions were made once: one rewarded ad pays once.
    Manager()->ShowRewarded();
    // Long enough for both the 5 s countdown and the 6 s display. A second subscription would show
    // up as repeated entries, and IncentivizedIncomplited is expected at the close even though the
    // ad has paid.
    RunSeconds(6.5);
    EXPECT_THAT(heard_, ElementsAre("IncentivizedComplited", "IncentivizedIncomplited"));
}

TEST_F(AdsManagerTest, ACopyOfTheManagerRemovesItselfToo) {
    ASSERT_TRUE(LoadWith({}));
    GMAdsManager* first = Manager();
    GameObject* copy = World::Instantiate(*World::Find("AdsManager"));
    // The copy switches itself off while it is being instantiated and is gone a frame later, so
    // the pointer must not be used after the next line.
    EXPECT_FALSE(copy->activeSelf());
    RunFrames(1, kDt);
    EXPECT_EQ(Manager(), first);
    int managers = 0;
    // The comparison adds 1 for an object that has the component and 0 for the others.
    for (GameObject* go : World::SceneObjects()) managers += go->GetComponent<GMAdsManager>() != nullptr;
    EXPECT_EQ(managers, 1);
}

TEST_F(AdsManagerTest, AMissingEventSystemIsReportedOnceAndTheManagerWorksOn) {
    struct Case {
        const char* name;
        int eventSystemAt;  // index in the file, or -1 for none
        int errors;
    } cases[] = {{"first in the file", 0, 0}, {"last in the file", 99, 0}, {"none", -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Json scene = Fixture("ads_scene.json");
        // Copied before the erase, because a reference into the array would no longer point at
        // this object. It is then put back first, last or not at all.
        Json eventSystem = Object(scene, "EventSystem");
        auto& objects = scene["objects"];
        objects.erase(objects.begin());
        if (c.eventSystemAt == 99) objects.push_back(eventSystem);
        if (c.eventSystemAt == 0) objects.insert(objects.begin(), eventSystem);
        // Looked up after the array has its final shape, since inserting would invalidate an
        // earlier reference. Placeholder mode lets the manager be tried without waiting for an ad
        // to load.
        ManagerFields(scene)["isDebugAds"] = true;
        ASSERT_TRUE(Load(scene));
        RunFrames(2, kDt);
        EXPECT_EQ(log_.Count(kNoEventSystem), c.errors);
        if (c.errors) {
            auto errors = log_.Texts(LogLevel::Error);
            EXPECT_NE(std::find(errors.begin(), errors.end(), kNoEventSystem), errors.end());
        }
        Manager()->ShowInterstitial();
        EXPECT_TRUE(Manager()->adCanvasGO->activeSelf());
        Manager()->CloseFakeAd();
        EXPECT_FALSE(Manager()->adCanvasGO->activeSelf());
        EXPECT_THAT(heard_, ElementsAre("InterstitialCompleted"));
    }
}

// --- settings ----------------------------------------------------------------------------------

TEST_F(AdsManagerTest, AdUnitIdsLeftEmptyInTheSceneComeFromTheBuildSettings) {
    struct Case {
        const char* name;
        Json fields;
        std::string inter, rewarded, banner;
    } cases[] = {
        {"all empty", Json::object(), "inter-build", "rewarded-build", "banner-build"},
        {"all set",
         {{"interstitialAdUnitId", "inter-scene"},
          {"rewardedAdUnitId", "rewarded-scene"},
          {"bannerAdUnitId", "banner-scene"}},
         "inter-scene",
         "rewarded-scene",
         "banner-scene"},
        {"rewarded set", {{"rewardedAdUnitId", "rewarded-scene"}}, "inter-build", "rewarded-scene", "banner-build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ASSERT_TRUE(LoadWith(c.fields));
        EXPECT_EQ(Manager()->interstitialAdUnitId, c.inter);
        EXPECT_EQ(Manager()->rewardedAdUnitId, c.rewarded);
        EXPECT_EQ(Manager()->bannerAdUnitId, c.banner);
        // Covers the start of the SDK and the 0.5 s that a load takes.
        RunSeconds(1);
        // The SDK key came from the build settings: the SDK started and loaded the manager's units.
        EXPECT_TRUE(Ads::IsInterstitialReady(c.inter));
        EXPECT_TRUE(Ads::IsRewardedAdReady(c.rewarded));
        Manager()->ShowBanner();
        // A banner is created 2 s after it was asked for; one more frame makes sure that moment
        // has passed.
        RunSeconds(2.1);
        auto banners = Ads::Banners();
        ASSERT_EQ(banners.size(), 1u);
        EXPECT_EQ(banners[0].adUnitId, c.banner);
    }
}

TEST_F(AdsManagerTest, ABadSdkKeyInTheBuildSettingsLeavesAdsOff) {
    BuildSettings build = CurrentBuildSettings();
    build.Edit<AdsSettings>().sdkKey = "short";
    // Replaces the key from SetUp, which must happen before the manager loads and starts the SDK
    // with it.
    SetCurrentBuildSettings(build);
    ASSERT_TRUE(LoadWith({}));
    // Five seconds would leave room for another attempt, so a count of one message also shows that
    // the start is not repeated.
    RunSeconds(5);
    EXPECT_FALSE(Ads::IsInitialized());
    EXPECT_FALSE(GMAdsManager::IsAvailableRewarded());
    EXPECT_EQ(log_.Count("SDK key must be 86 characters"), 1);
}

TEST_F(AdsManagerTest, BannerPositionIsReadByNameOrNumberAndAnythingElseRefusesTheScene) {
    ASSERT_TRUE(LoadWith({{"bannerPosition", 8}}));
    EXPECT_EQ(Manager()->bannerPosition, Ads::BannerPosition::BottomRight);
    World::Reset();
    Json scene = Fixture("ads_scene.json");
    ManagerFields(scene)["bannerPosition"] = "Bottom";
    EXPECT_FALSE(World::LoadSceneNow(WriteFile("bad.json", scene.dump()).string()));
    // The path counts from zero: the manager is the second object of the fixture, and the field
    // belongs to its first component.
    EXPECT_EQ(log_.Count("/objects/1/components/0/bannerPosition: unknown banner position \"Bottom\""), 1);
}

// --- initialisation and keeping ads requested ------------------------------------------------------

TEST_F(AdsManagerTest, TheSdkStartsBeforeTheFirstFrameAndOneAdOfEachKindIsRequested) {
    ASSERT_TRUE(LoadWith({}));
    // Loading alone runs no frame, and the SDK has not been initialised at this point.
    EXPECT_FALSE(Ads::IsInitialized());
    RunFrames(2, kDt);
    EXPECT_TRUE(Ads::IsInitialized());
    // Two frames are 0.2 s, less than the 0.5 s a load takes, so the SDK is up but has nothing to
    // show.
    EXPECT_FALSE(GMAdsManager::IsAvailableInterstitial());
    RunSeconds(1);
    EXPECT_TRUE(GMAdsManager::IsAvailableInterstitial());
    EXPECT_TRUE(GMAdsManager::IsAvailableRewarded());
    // Exactly one: an ad that waits to be shown is not requested again.
    EXPECT_THAT(TimesOf(Ads::AdKind::Interstitial, "loaded"), testing::SizeIs(1));
    EXPECT_THAT(TimesOf(Ads::AdKind::Rewarded, "loaded"), testing::SizeIs(1));
    EXPECT_THAT(heard_, IsEmpty());
}

TEST_F(AdsManagerTest, WithoutTheMediationSdkNothingIsRequestedButShowsStillGoToTheSdk) {
    ASSERT_TRUE(LoadWith({{"isUsedMediationSDK", false}}));
    RunSeconds(5);
    EXPECT_FALSE(Ads::IsInitialized());
    EXPECT_THAT(sdk_, IsEmpty());
    // The panel's load buttons do nothing: not even a refused request reaches the SDK.
    Tap("TestPanel/LoadInter");
    Tap("TestPanel/LoadReward");
    RunSeconds(1);
    EXPECT_THAT(sdk_, IsEmpty());
    // Shows are handed to the SDK as they are, and its refusal raises nothing.
    Manager()->ShowInterstitial();
    Manager()->ShowRewarded();
    RunFrames(2, kDt);
    // One refusal for each show, in the order of the calls, as the SDK was never initialised.
    ASSERT_EQ(sdk_.size(), 2u);
    EXPECT_EQ(sdk_[0].what, "displayFailed");
    EXPECT_EQ(sdk_[0].unit, "inter-build");
    EXPECT_EQ(sdk_[1].what, "displayFailed");
    EXPECT_EQ(sdk_[1].unit, "rewarded-build");
    EXPECT_THAT(heard_, IsEmpty());
}

TEST_F(AdsManagerTest, AClosedInterstitialRaisesInterstitialCompletedAndIsReplaced) {
    ASSERT_TRUE(LoadWith({}));
    RunSeconds(1);
    Manager()->ShowInterstitial();
    RunFrames(2, kDt);
    ASSERT_TRUE(Ads::OnScreen());
    EXPECT_EQ(Ads::OnScreen()->kind, Ads::AdKind::Interstitial);
    EXPECT_FALSE(GMAdsManager::IsAvailableInterstitial());  // shown, so used up
    // With the two frames above the ad has been up for 5.2 s, short of its 6 s. The next 1.2 s
    // bring it to 6.4 s, past the close.
    RunSeconds(5);
    EXPECT_THAT(heard_, IsEmpty());
    RunSeconds(1.2);  // it closes itself after 6 s
    EXPECT_FALSE(Ads::OnScreen());
    EXPECT_THAT(heard_, ElementsAre("InterstitialCompleted"));
    // The replacement is requested at the close and needs 0.5 s, so it has arrived by now.
    RunSeconds(0.7);
    EXPECT_TRUE(GMAdsManager::IsAvailableInterstitial());
    EXPECT_TRUE(GMAdsManager::IsAvailableRewarded());  // untouched
}

TEST_F(AdsManagerTest, ARewardedAdPaysThenClosesAndIsReplaced) {
    // Keeps the ad on screen until Close is accepted, so the countdown alone decides when that is.
    Ads::SetAutoClose(false);
    ASSERT_TRUE(LoadWith({}));
    RunSeconds(1);
    Manager()->ShowRewarded();
    RunFrames(2, kDt);
    EXPECT_FALSE(GMAdsManager::IsAvailableRewarded());
    RunSeconds(3);
    EXPECT_FALSE(Ads::Close());  // still counting down
    // The first try came at about 3.2 s of the 5 s countdown; this wait moves the second one to
    // about 5.7 s.
    RunSeconds(2.5);
    EXPECT_TRUE(Ads::Close());
    RunFrames(2, kDt);
    EXPECT_THAT(heard_, ElementsAre("IncentivizedComplited", "IncentivizedIncomplited"));
    RunSeconds(0.7);
    EXPECT_TRUE(GMAdsManager::IsAvailableRewarded());
    // The ad that was shown and its replacement.
    EXPECT_THAT(TimesOf(Ads::AdKind::Rewarded, "loaded"), testing::SizeIs(2));
    EXPECT_TRUE(GMAdsManager::IsAvailableInterstitial());
}

TEST_F(AdsManagerTest, ALoadFailureIsRetriedThreeSecondsOfGameTimeLaterWithoutLimit) {
    for (Ads::AdKind kind : {Ads::AdKind::Interstitial, Ads::AdKind::Rewarded}) {
        SCOPED_TRACE(kind == Ads::AdKind::Interstitial ? "interstitial" : "rewarded");
        Fresh(0.0);  // nothing fills
        ASSERT_TRUE(LoadWith({}));
        // Failures fall at about 0.6, 4.1 and 7.6 s, and the next would come at about 11.1 s, so
        // nine seconds hold exactly three.
        RunSeconds(9);
        // Each failure (0.5 s after its request) brings exactly one new request 3 s later.
        auto failures = TimesOf(kind, "loadFailed");
        ASSERT_EQ(failures.size(), 3u);
        // 3 s until the retry plus 0.5 s until the provider answers.
        for (size_t i = 1; i < failures.size(); ++i) EXPECT_NEAR(failures[i] - failures[i - 1], 3.5, 0.15);

        // Paused, the retry waits; game time goes on where it stopped.
        double last = failures.back();
        // The pending call is looked up by the name it was scheduled under, so these strings must
        // match the manager's own.
        EXPECT_TRUE(Manager()->IsInvoking(kind == Ads::AdKind::Interstitial ? "LoadInterstitial" : "LoadRewardedAd"));
        RunSeconds(0.2);
        Time::timeScale(0);
        RunSeconds(10);
        EXPECT_EQ(TimesOf(kind, "loadFailed").size(), 3u);
        Time::timeScale(1);
        Ads::Configure(Simulation(1.0), 7);  // the next request fills
        // About 1.6 s of the 3 s wait had passed before the pause, so some 1.4 s remain, plus 0.5
        // s for the load.
        RunSeconds(3.5);
        EXPECT_EQ(TimesOf(kind, "loadFailed").size(), 3u);
        auto loaded = TimesOf(kind, "loaded");
        ASSERT_EQ(loaded.size(), 1u);
        // The recorded times are real ones, so the 10 paused seconds are added to the usual 3.5 s.
        EXPECT_NEAR(loaded[0] - last, 3.5 + 10, 0.15);
        EXPECT_TRUE(kind == Ads::AdKind::Interstitial ? GMAdsManager::IsAvailableInterstitial()
                                                      : GMAdsManager::IsAvailableRewarded());
        EXPECT_THAT(heard_, IsEmpty());
    }
}

TEST_F(AdsManagerTest, ADisplayFailureRequestsANewAdAtOnceAndRaisesNothing) {
    for (Ads::AdKind kind : {Ads::AdKind::Interstitial, Ads::AdKind::Rewarded}) {
        SCOPED_TRACE(kind == Ads::AdKind::Interstitial ? "interstitial" : "rewarded");
        Fresh(0.0);
        ASSERT_TRUE(LoadWith({}));
        RunSeconds(1);  // the first loads failed; their retries are 3 s away
        ASSERT_EQ(TimesOf(kind, "loadFailed").size(), 1u);
        Ads::Configure(Simulation(1.0), 7);
        // No ad has been loaded yet, so this show is bound to fail. The provider fills again from
        // here on, so the request that follows can succeed.
        if (kind == Ads::AdKind::Interstitial)
            Manager()->ShowInterstitial();
        else
            Manager()->ShowRewarded();
        // By now about 1.8 s have passed, while the retry is due at about 3.6 s. An ad that is
        // loaded here can only come from the display failure.
        RunSeconds(0.8);
        EXPECT_EQ(TimesOf(kind, "displayFailed").size(), 1u);
        // Loaded well before the retry would have asked.
        EXPECT_EQ(TimesOf(kind, "loaded").size(), 1u);
        EXPECT_FALSE(Ads::OnScreen());
        EXPECT_THAT(heard_, IsEmpty());
    }
}

TEST_F(AdsManagerTest, AGoneManagerHearsNoMoreFromTheSdk) {
    ASSERT_TRUE(LoadWith({}));
    RunSeconds(1);
    Manager()->ShowRewarded();
    RunFrames(2, kDt);
    World::Reset();  // the end of the run: the manager goes while its ad is on screen
    EXPECT_EQ(Manager(), nullptr);
    // The static queries must answer false without an instance, as callers may ask at any time.
    EXPECT_FALSE(GMAdsManager::IsAvailableRewarded());
    EXPECT_FALSE(GMAdsManager::IsAvailableInterstitial());
    // No frames run any more, so the provider is polled by hand. The jump to 100 s takes it past
    // the countdown of the ad it is still showing.
    Ads::Poll(100);
    EXPECT_THAT(TimesOf(Ads::AdKind::Rewarded, "reward"), testing::SizeIs(1));  // the SDK did report
    EXPECT_THAT(heard_, IsEmpty());
}

// --- placeholder mode --------------------------------------------------------------------------

TEST_F(AdsManagerTest, PlaceholderOpensTheOverlayWithItsMessageAndItsCloseButtonEndsIt) {
    struct Case {
        // A pointer to member, so that both show methods go through the same steps below.
        void (GMAdsManager::*show)();
        const char* message;
    } cases[] = {{&GMAdsManager::ShowInterstitial, "Interstitial"}, {&GMAdsManager::ShowRewarded, "Incentivized"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Fresh();
        ASSERT_TRUE(LoadWith({{"isDebugAds", true}}));
        // Saved open in the scene, the overlay starts hidden; no ad was shown, so nothing is heard.
        GMAdsManager* m = Manager();
        ASSERT_TRUE(m->adCanvasGO);
        ASSERT_TRUE(m->fakeAdevertText);
        ASSERT_TRUE(m->fakeAdevertButton);
        EXPECT_FALSE(m->adCanvasGO->activeSelf());
        RunSeconds(1);
        EXPECT_THAT(heard_, IsEmpty());
        ASSERT_TRUE(GMAdsManager::IsAvailableRewarded());
        // The first loads are in the list by now. An unchanged size later on proves that the
        // placeholder made no request and no show.
        size_t sdkCalls = sdk_.size();

        (m->*c.show)();
        RunFrames(1, kDt);
        EXPECT_TRUE(m->adCanvasGO->activeInHierarchy());
        EXPECT_EQ(m->fakeAdevertText->text, c.message);
        EXPECT_TRUE(TextOnScreen(c.message));
        EXPECT_FALSE(Ads::OnScreen());  // the SDK was not asked
        EXPECT_EQ(sdk_.size(), sdkCalls);

        // The overlay covers the panel: a tap on a panel button goes to the overlay.
        Tap("TestPanel/ShowInter");
        EXPECT_FALSE(Ads::OnScreen());
        EXPECT_THAT(heard_, IsEmpty());

        Tap("AdsManager/AdCanvas/CloseButton");
        EXPECT_FALSE(m->adCanvasGO->activeSelf());
        EXPECT_FALSE(TextOnScreen(c.message));
        // Both rows expect the same event: closing the overlay raises InterstitialCompleted for
        // the Incentivized placeholder too, and no reward.
        EXPECT_THAT(heard_, ElementsAre("InterstitialCompleted"));
        // Closing again, or waiting, is no second ad; and a placeholder never pays.
        m->CloseFakeAd();
        // Longer than the 6 s a real ad stays, so a late event would have shown up.
        RunSeconds(7);
        EXPECT_THAT(heard_, ElementsAre("InterstitialCompleted"));
        EXPECT_TRUE(GMAdsManager::IsAvailableRewarded());  // the real ad is still there
        EXPECT_EQ(sdk_.size(), sdkCalls);
    }
}

TEST_F(AdsManagerTest, APlaceholderWithoutItsOverlayShowsNothingAndCrashesNothing) {
    Json scene = Fixture("ads_scene.json");
    // The overlay is a child of the manager, so this leaves its references empty. Showing and
    // closing must both cope with that.
    Object(scene, "AdsManager").erase("children");
    ManagerFields(scene)["isDebugAds"] = true;
    ASSERT_TRUE(Load(scene));
    RunFrames(2, kDt);
    GMAdsManager* m = Manager();
    EXPECT_FALSE(m->adCanvasGO);
    m->ShowInterstitial();
    m->ShowRewarded();
    m->CloseFakeAd();
    RunFrames(2, kDt);
    EXPECT_FALSE(Ads::OnScreen());
    EXPECT_THAT(heard_, IsEmpty());
}

// --- banner ------------------------------------------------------------------------------------

TEST_F(AdsManagerTest, ShowBannerCreatesAndShowsTheBannerTwoSecondsOfGameTimeLater) {
    ASSERT_TRUE(LoadWith({}));
    RunSeconds(1);
    Manager()->ShowBanner();
    // 1.9 s is just short of the 2 s delay, and the next 0.2 s go past it.
    RunSeconds(1.9);
    EXPECT_THAT(Ads::Banners(), IsEmpty());
    RunSeconds(0.2);
    auto banners = Ads::Banners();
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].adUnitId, "banner-build");
    EXPECT_EQ(banners[0].position, Ads::BannerPosition::TopCenter);
    EXPECT_TRUE(banners[0].visible);
    RunSeconds(0.7);
    EXPECT_TRUE(Ads::Banners()[0].loaded);
    Manager()->HideBanner();
    // Checked without running a frame: the banner is gone from the provider at once, not merely
    // invisible.
    EXPECT_THAT(Ads::Banners(), IsEmpty());
}

TEST_F(AdsManagerTest, BannerRequestsWaitOnGameTimeAndHideBannerDropsThem) {
    struct Case {
        const char* name;
        bool isNeedBanner;
        // Times must ascend, since the loop below walks through both lists once and does not look
        // back.
        std::vector<std::pair<double, const char*>> script;  // seconds from the first frame, action
        std::vector<std::pair<double, bool>> expect;         // seconds, banner present
    } cases[] = {
        {"not wanted", false, {{0, "show"}}, {{3, false}}},
        // Two requests within 2 s make two creations for the same unit.
        {"twice", true, {{0, "show"}, {1, "show"}, {2.5, "sdk destroy"}}, {{2.2, true}, {2.7, false}, {3.2, true}}},
        // Hidden while it is still scheduled: it does not come afterwards.
        {"hidden before it came", true, {{0, "show"}, {1, "hide"}}, {{3, false}, {6, false}}},
        // Scheduled on game time: it waits while paused.
        {"paused", true, {{0, "show"}, {0.5, "pause"}, {5.5, "resume"}}, {{5, false}, {7.2, true}}},
    };
    // In "twice" the creations are due at 2 s and 3 s. The first banner is destroyed at 2.5 s, so
    // it is missing at 2.7 s and back at 3.2 s. In "paused" half a second counts before the pause;
    // the other 1.5 s start at 5.5 s and end at 7 s, before the check at 7.2 s.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ASSERT_TRUE(LoadWith({{"isNeedBanner", c.isNeedBanner}}));
        RunFrames(1, kDt);
        double start = Time::realtimeSinceStartup();
        size_t nextAction = 0, nextCheck = 0;
        while (nextCheck < c.expect.size()) {
            // Sums of 0.1 can end up just below a whole second. The small addition keeps an action
            // or check from slipping to the next frame.
            double now = Time::realtimeSinceStartup() - start + 1e-6;
            // Actions due in this frame run before its check, so a check sees their immediate
            // effect.
            while (nextAction < c.script.size() && c.script[nextAction].first <= now) {
                std::string action = c.script[nextAction++].second;
                if (action == "show") Manager()->ShowBanner();
                if (action == "hide") Manager()->HideBanner();
                // Goes past the manager, so unlike HideBanner it leaves the second scheduled
                // creation in place.
                if (action == "sdk destroy") Ads::DestroyBanner("banner-build");
                if (action == "pause") Time::timeScale(0);
                if (action == "resume") Time::timeScale(1);
            }
            if (c.expect[nextCheck].first <= now) {
                SCOPED_TRACE(c.expect[nextCheck].first);
                EXPECT_EQ(Ads::Banners().size(), c.expect[nextCheck].second ? 1u : 0u);
                ++nextCheck;
            }
            RunFrames(1, kDt);
        }
        // The time scale is global, so a row that ended while paused would stall the next one.
        Time::timeScale(1);
    }
}

// --- test panel --------------------------------------------------------------------------------

TEST_F(AdsManagerTest, PanelButtonsShowAdsAndItsLineTellsWhetherARewardedAdIsReady) {
    ASSERT_TRUE(LoadWith({}));
    auto* line = World::Find("TestPanel/Available")->GetComponent<Text>();
    // A single frame is too short for an ad to load, so the line starts out with False.
    RunFrames(1, kDt);
    EXPECT_EQ(line->text, "IsAvailableRew = False");
    RunSeconds(1);
    EXPECT_EQ(line->text, "IsAvailableRew = True");
    EXPECT_TRUE(TextOnScreen("IsAvailableRew = True"));

    Tap("TestPanel/ShowInter");
    ASSERT_TRUE(Ads::OnScreen());
    EXPECT_EQ(Ads::OnScreen()->kind, Ads::AdKind::Interstitial);
    // Past the 6 s display time, so the interstitial has closed itself and no longer covers the
    // panel for the next tap.
    RunSeconds(6.5);
    EXPECT_THAT(heard_, ElementsAre("InterstitialCompleted"));

    Tap("TestPanel/ShowReward");
    ASSERT_TRUE(Ads::OnScreen());
    EXPECT_EQ(Ads::OnScreen()->kind, Ads::AdKind::Rewarded);
    EXPECT_EQ(line->text, "IsAvailableRew = False");
    RunSeconds(6.5);
    EXPECT_THAT(heard_, ElementsAre("InterstitialCompleted", "IncentivizedComplited", "IncentivizedIncomplited"));
    // Time for the replacement to load, after which the line changes back without a tap.
    RunSeconds(0.7);
    EXPECT_EQ(line->text, "IsAvailableRew = True");

    Tap("TestPanel/LoadBanner");
    // Longer than the 2 s delay of a banner, so this button is shown to schedule none.
    RunSeconds(3);
    EXPECT_THAT(Ads::Banners(), IsEmpty());
    Tap("TestPanel/ShowBanner");
    // The frames of the tap count as well: together with them this is still under 2 s, and the
    // following 0.7 s go beyond it.
    RunSeconds(1.5);
    EXPECT_THAT(Ads::Banners(), IsEmpty());
    RunSeconds(0.7);
    ASSERT_EQ(Ads::Banners().size(), 1u);
    EXPECT_EQ(Ads::Banners()[0].position, Ads::BannerPosition::TopCenter);
}

TEST_F(AdsManagerTest, PanelLoadButtonsAskTheSdkForAnAdAtOnce) {
    for (auto [button, kind] : {std::pair{"TestPanel/LoadInter", Ads::AdKind::Interstitial},
                                std::pair{"TestPanel/LoadReward", Ads::AdKind::Rewarded}}) {
        SCOPED_TRACE(button);
        Fresh(0.0);  // failures show every request
        ASSERT_TRUE(LoadWith({}));
        RunSeconds(1.5);  // the first failure came at about 0.6 s; its retry is due at about 3.6 s
        ASSERT_EQ(TimesOf(kind, "loadFailed").size(), 1u);
        double tapped = Time::realtimeSinceStartup();
        Tap(button);
        // With the tap's three frames this makes 0.9 s, enough for an answer after 0.5 s. The
        // clock is then at about 2.4 s, so the second failure cannot stem from the retry at 3.6 s.
        RunSeconds(0.6);
        auto failures = TimesOf(kind, "loadFailed");
        ASSERT_EQ(failures.size(), 2u);
        EXPECT_LT(failures[1] - tapped, 1.0);
    }
}

TEST_F(AdsManagerTest, APanelWithoutButtonsOrWithoutAManagerDoesNothing) {
    Json scene = Fixture("ads_scene.json");
    auto& objects = scene["objects"];
    // The manager is the second object in the fixture file. The panel with its buttons stays.
    objects.erase(objects.begin() + 1);  // no manager
    // A panel with nothing attached: no buttons and no text line. Loading it and running frames is
    // the whole test for it.
    Json bare = {{"name", "BarePanel"}, {"components", {{{"type", "GMAdsTestPanel"}}}}};
    objects.push_back(bare);
    ASSERT_TRUE(Load(scene));
    RunFrames(2, kDt);
    EXPECT_EQ(Manager(), nullptr);
    EXPECT_EQ(World::Find("TestPanel/Available")->GetComponent<Text>()->text, "IsAvailableRew = False");
    // With no instance to call, each of the six buttons must do nothing when tapped.
    for (auto* button : {"LoadInter", "ShowInter", "LoadReward", "ShowReward", "LoadBanner", "ShowBanner"})
        Tap(std::string("TestPanel/") + button);
    // Outlasts the 2 s banner delay, so a banner scheduled by a tap would be seen here.
    RunSeconds(3);
    EXPECT_THAT(sdk_, IsEmpty());
    EXPECT_THAT(Ads::Banners(), IsEmpty());
}

}  // namespace
