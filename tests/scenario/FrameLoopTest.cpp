// The order of one frame, and how game time, real time and the time scale drive what waits.
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

using namespace engine;
using namespace testing_support;
using ::testing::ElementsAre;

namespace {

class FrameLoop : public RuntimeTest {};

// Stands in for input, physics and rendering, so the loop's calls to its modules land in the same
// journal as a behaviour's callbacks.
struct Recorder : EngineModule {
    void PollInput() override { Journal().push_back("poll"); }
    void FixedStep(float) override { Journal().push_back("physics"); }
    void Render() override { Journal().push_back("render"); }
    void EndFrame() override { Journal().push_back("end"); }
};

struct Everything : Behaviour {
    void Start() override {
        Journal().push_back("Start");
        // The routine runs at once up to its first wait, so it writes nothing in this frame; its
        // first entry comes in frame two, after Update.
        StartCoroutine(Loop());
        // With a delay of 0 the first call falls in the same frame as Start, after Update. The
        // repeat of 0.02 s equals the frame length, which gives one call per frame.
        InvokeRepeating(
            "call", [] { Journal().push_back("invoke"); }, 0, 0.02f);
    }
    void FixedUpdate() override { Journal().push_back("FixedUpdate"); }
    void Update() override { Journal().push_back("Update"); }
    void LateUpdate() override { Journal().push_back("LateUpdate"); }
    void OnGUI() override { Journal().push_back("OnGUI"); }
    Routine Loop() {
        for (;;) {
            co_await NextFrame();
            Journal().push_back("routine");
        }
    }
};

TEST_F(FrameLoop, RunsThePhasesInOrder) {
    Recorder rec;
    // The loop gets a pointer to a local, so the module must be removed again before the test
    // returns.
    World::AddModule(&rec);
    GameObject::Create("E")->AddComponent<Everything>();
    RunFrames(2, 0.02);
    World::RemoveModule(&rec);
    EXPECT_THAT(Journal(), ElementsAre("poll", "Start", "FixedUpdate", "physics", "Update", "invoke", "LateUpdate",
                                       "render", "OnGUI", "end", "poll", "FixedUpdate", "physics", "Update", "routine",
                                       "invoke", "LateUpdate", "render", "OnGUI", "end"));
}

TEST_F(FrameLoop, FrameCountAndDeltasFollowTheRealDelta) {
    EXPECT_EQ(Time::frameCount(), 0);
    RunFrames(1, 0.5);  // capped at a third of a second
    EXPECT_EQ(Time::frameCount(), 1);
    EXPECT_NEAR(Time::deltaTime(), 1.0 / 3.0, 1e-6);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 0.5, 1e-6);
    // Game time now runs at half speed: a frame of 0.1 s adds 0.05 s to the 1/3 s so far, while
    // unscaled time adds up the uncapped 0.5 and 0.1 to 0.6.
    Time::timeScale(0.5f);
    RunFrames(1, 0.1);
    EXPECT_NEAR(Time::deltaTime(), 0.05, 1e-6);
    EXPECT_NEAR(Time::time(), 1.0 / 3.0 + 0.05, 1e-5);
    EXPECT_NEAR(Time::unscaledTime(), 0.6, 1e-6);
    Time::timeScale(-1);
    EXPECT_EQ(Time::timeScale(), 0.5f);
    EXPECT_EQ(log_.Count("time scale -1 refused"), 1);
}

struct Waiter : Behaviour {
    int fixedSteps = 0;
    bool scaledDone = false, realDone = false, invoked = false, fixedWaitDone = false;
    void FixedUpdate() override { ++fixedSteps; }
    void Start() override {
        StartCoroutine(Scaled());
        StartCoroutine(Real());
        StartCoroutine(Fixed());
        Invoke(
            "call", [this] { invoked = true; }, 1.0f);
    }
    Routine Scaled() {
        co_await WaitSeconds(1.0f);
        scaledDone = true;
    }
    Routine Real() {
        co_await WaitRealSeconds(1.0f);
        realDone = true;
    }
    Routine Fixed() {
        co_await WaitFixedStep();
        fixedWaitDone = true;
    }
};

TEST_F(FrameLoop, TimeScaleZeroStopsGameTimeButNotRealTime) {
    auto* w = GameObject::Create("W")->AddComponent<Waiter>();
    // Set before the first frame, so the waits begin with game time at 0 and it stays there. Start
    // itself still runs, or realDone could not become true.
    Time::timeScale(0);
    RunFrames(100, 0.02);  // two seconds of real time
    EXPECT_TRUE(w->realDone);
    EXPECT_FALSE(w->scaledDone);
    EXPECT_FALSE(w->invoked);
    EXPECT_FALSE(w->fixedWaitDone);
    EXPECT_EQ(w->fixedSteps, 0);
    EXPECT_EQ(Time::time(), 0.0f);
    Time::timeScale(1);
    // 49 frames of 0.02 s make 0.98 s of game time, one frame short of both one-second waits.
    // Fixed steps have come by then, which frees the routine that waits for one.
    RunFrames(49, 0.02);
    EXPECT_FALSE(w->scaledDone);
    EXPECT_FALSE(w->invoked);
    EXPECT_TRUE(w->fixedWaitDone);
    RunFrames(1, 0.02);  // game time reaches one second
    EXPECT_TRUE(w->scaledDone);
    EXPECT_TRUE(w->invoked);
    EXPECT_EQ(w->fixedSteps, 50);
}

TEST_F(FrameLoop, ATenthTimeScaleGivesOneFixedStepPerFifthOfASecond) {
    auto* w = GameObject::Create("W")->AddComponent<Waiter>();
    Time::timeScale(0.1f);
    RunFrames(100, 0.02);  // 2 s real, 0.2 s game
    // 0.2 s of game time holds ten fixed steps of 0.02 s. Nine more frames reach 0.218 s, short of
    // the 0.22 s where the eleventh is due; the tenth frame gets there.
    EXPECT_EQ(w->fixedSteps, 10);
    RunFrames(9, 0.02);
    EXPECT_EQ(w->fixedSteps, 10);
    RunFrames(1, 0.02);
    EXPECT_EQ(w->fixedSteps, 11);
    EXPECT_NEAR(Time::fixedDeltaTime(), 0.02, 1e-7);
}

struct Blinker : Behaviour {
    int ticks = 0, calls = 0;
    Routine Count() {
        for (;;) {
            // Counted ahead of the wait, so starting the routine gives one tick at once and each
            // later frame one more.
            ++ticks;
            co_await NextFrame();
        }
    }
    void Start() override {
        StartCoroutine(Count());
        Invoke(
            "call", [this] { ++calls; }, 0.5f);
    }
};

TEST_F(FrameLoop, DeactivationEndsRoutinesAndLeavesDelayedCallsPending) {
    GameObject* go = GameObject::Create("B");
    auto* b = go->AddComponent<Blinker>();
    RunFrames(5, 0.02);
    EXPECT_EQ(b->ticks, 5);
    go->SetActive(false);
    RunFrames(30, 0.02);
    EXPECT_EQ(b->ticks, 5);  // the routine ended with the deactivation
    EXPECT_EQ(b->calls, 1);  // the delayed call ran while the object was inactive
    go->SetActive(true);
    RunFrames(5, 0.02);
    EXPECT_EQ(b->ticks, 5);  // and it does not come back by itself
    b->enabled(false);
    // Starting gives tick 6 at once although the component is disabled, and the three frames bring
    // it to 9.
    b->StartCoroutine(b->Count());
    RunFrames(3, 0.02);
    EXPECT_EQ(b->ticks, 9);  // disabling does not stop routines
}

TEST_F(FrameLoop, RoutinesStopOneOrAllAndNest) {
    struct Host : Behaviour {
        std::vector<std::string> seen;
        Routine Inner() {
            seen.push_back("inner start");
            co_await WaitSeconds(0.1f);
            seen.push_back("inner end");
        }
        Routine Outer() {
            seen.push_back("outer start");
            co_await Inner();
            seen.push_back("outer end");
        }
        Routine Forever(std::string name) {
            for (;;) {
                seen.push_back(name);
                co_await NextFrame();
            }
        }
    };
    auto* h = GameObject::Create("H")->AddComponent<Host>();
    h->StartCoroutine(h->Outer());
    Coroutine x = h->StartCoroutine(h->Forever("x"));
    h->StartCoroutine(h->Forever("y"));
    // All four entries are there before a frame has run: starting a routine, and a nested one with
    // it, runs it straight up to its first wait.
    EXPECT_EQ(h->seen, (std::vector<std::string>{"outer start", "inner start", "x", "y"}));
    h->seen.clear();
    h->StopCoroutine(x);
    RunFrames(5, 0.02);
    // Five frames make the 0.1 s that Inner waits for. In the fifth, Inner ends and Outer goes on
    // within the same frame, ahead of y, which was started later.
    EXPECT_EQ(h->seen, (std::vector<std::string>{"y", "y", "y", "y", "inner end", "outer end", "y"}));
    h->StopAllCoroutines();
    h->seen.clear();
    RunFrames(3, 0.02);
    EXPECT_TRUE(h->seen.empty());
}

TEST_F(FrameLoop, StartingARoutineOnAnInactiveObjectDoesNothing) {
    GameObject* go = GameObject::Create("I");
    auto* b = go->AddComponent<Blinker>();
    go->SetActive(false);
    // The refused routine yields an empty handle, and its body does not run even to the first
    // wait: ticks stays 0 though Count() was called to make the argument.
    EXPECT_FALSE(b->StartCoroutine(b->Count()));
    EXPECT_EQ(b->ticks, 0);
    EXPECT_EQ(log_.Count("routine not started: 'I' is inactive"), 1);
}

TEST_F(FrameLoop, DelayedCallsByNameRepeatAndCancel) {
    GameObject* go = GameObject::Create("P");
    auto* p = go->AddComponent<Probe>();
    p->InvokeRepeating("Ping", 0.1f, 0.1f);
    RunFrames(25, 0.02);                            // 0.5 s: pings at 0.1, 0.2, 0.3, 0.4, 0.5
    EXPECT_EQ(JournalOf("probe").size(), 3u + 5u);  // Awake, OnEnable, Start and the pings
    EXPECT_TRUE(p->IsInvoking("Ping"));
    p->CancelInvoke("Ping");
    EXPECT_FALSE(p->IsInvoking("Ping"));
    RunFrames(25, 0.02);
    EXPECT_EQ(JournalOf("probe").size(), 8u);
    p->Invoke("NoSuchMethod", 0.1f);
    EXPECT_EQ(log_.Count("Probe has no method 'NoSuchMethod' to invoke"), 1);
    // Routines by name.
    p->StartCoroutine("Tick");
    RunFrames(2, 0.02);
    p->StopCoroutine("Tick");
    RunFrames(2, 0.02);
    // One entry comes from the start, two from the frames after it; the frames after the stop add
    // none.
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "probe:Tick"), 3);
}

TEST_F(FrameLoop, DelayedCallsEndWithTheirComponent) {
    GameObject* go = GameObject::Create("P");
    auto* p = go->AddComponent<Probe>();
    p->Invoke("Ping", 0.1f);
    // Destruction is not carried out on the spot: Start still runs in the first frame, before
    // OnDisable and OnDestroy. The ten frames cover 0.2 s, well past the 0.1 s at which the ping
    // was due.
    World::Destroy(go);
    RunFrames(10, 0.02);
    EXPECT_TRUE(JournalOf("probe").size() == 5u);  // Awake, OnEnable, Start, OnDisable, OnDestroy
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "probe:Ping"), 0);
}

}  // namespace
