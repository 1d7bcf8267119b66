// The input facade as behaviours see it in Update, fed by scripts, a recorder and the window's
// source, through the real frame loop.
#include "engine/input/Input.h"
#include "engine/input/Recorder.h"
#include "engine/input/SdlInput.h"
#include "tests/support/Runtime.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {
using namespace engine;
using testing_support::RuntimeTest;

// The phase's numeric value picks the name, so the table must stay in the enumerators' order and
// cover each of them; a value past 4 would read beyond its end.
const char* PhaseName(TouchPhase p) {
    static const char* names[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
    return names[int(p)];
}

// Writes what the game sees each frame: "frame: touches | pointer | keys".
class InputWatcher : public Behaviour {
public:
    // One line per Update, oldest first. It keeps growing until a test clears it.
    std::vector<std::string> trace;
    // Other keys leave no text of their own: the D pressed in the axes test shows up only as
    // "H=1".
    std::vector<KeyCode> keys{KeyCode::W, KeyCode::Space};
    void Update() override {
        // The frame number comes first so that each line can be held against the "frame" values in
        // the script.
        std::string s = fmt::format("{}:", Time::frameCount());
        for (const Touch& t : Input::touches())
            s += fmt::format(" t{}={}@{},{}", t.fingerId, PhaseName(t.phase), t.position.x, t.position.y);
        s += " |";
        // The three states are asked separately because they overlap: the frame of a press gives
        // both "down" and "held", while the frame of the release gives "up" alone.
        if (Input::GetMouseButtonDown(0)) s += " down";
        if (Input::GetMouseButton(0)) s += " held";
        if (Input::GetMouseButtonUp(0)) s += " up";
        if (Input::GetButton("Fire1")) s += " fire";
        Vec3 m = Input::mousePosition();
        s += fmt::format(" @{},{} |", m.x, m.y);
        for (KeyCode k : keys) {
            if (Input::GetKeyDown(k)) s += fmt::format(" {}down", KeyName(k));
            if (Input::GetKey(k)) s += fmt::format(" {}", KeyName(k));
            if (Input::GetKeyUp(k)) s += fmt::format(" {}up", KeyName(k));
        }
        // An axis at exactly 0 writes nothing, so a line without "V=" or "H=" asserts that the
        // axis is at rest.
        if (float v = Input::GetAxis("Vertical")) s += fmt::format(" V={}", v);
        if (float h = Input::GetAxis("Horizontal")) s += fmt::format(" H={}", h);
        trace.push_back(s);
    }
};

// Input is reached through static calls and outlives a test, so the fixture clears it at the start
// and takes its source and module away at the end.
class InputFacadeTest : public RuntimeTest {
protected:
    // The runtime is set up before the module is added and the watcher created, since both go into
    // its world.
    void SetUp() override {
        RuntimeTest::SetUp();
        World::AddModule(&InputModule::Instance());
        Input::Reset();  // state of earlier tests goes
        watcher_ = World::CreateObject("Watcher")->AddComponent<InputWatcher>();
    }
    // Undone in the opposite order: the source goes first, then the module that feeds from it,
    // then the runtime underneath.
    void TearDown() override {
        Input::SetSource(nullptr);
        World::RemoveModule(&InputModule::Instance());
        RuntimeTest::TearDown();
    }
    // A refused script fails the test here without stopping it, and the null result goes on to the
    // caller. Mistakes in a test's own script therefore show up as the printed errors first.
    static std::unique_ptr<ScriptedInput> Script(const char* json) {
        std::vector<std::string> errors;
        auto s = ScriptedInput::FromJson(Json::parse(json), "test.json", errors);
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        return s;
    }
    // Returns a copy of the whole trace, not just of the frames run now, so a test that calls it
    // twice looks at back() or clears the trace in between.
    std::vector<std::string> Run(int frames) {
        RunFrames(frames);
        return watcher_->trace;
    }
    // Belongs to the world, not to the fixture. A test that resets the world has to create a new
    // watcher and store it here before the next Run.
    InputWatcher* watcher_ = nullptr;
};

// The pointer follows the first touch in the list. In frame 6 finger 0 ends, so the button reads
// "up" although finger 1 is still down. In frame 7 finger 1 is the first, and its own end gives a
// second "up" at 900,50 with no "down" between them. The position stays there in frame 8, when no
// touch is left.
TEST_F(InputFacadeTest, TouchPhasesFollowTheFingersFrameByFrame) {
    // A script with fingers in it plays a touch screen.
    Input::SetSource(Script(R"([
        {"frame": 2, "type": "down", "id": 0, "x": 100, "y": 200},
        {"frame": 4, "type": "move", "id": 0, "x": 150, "y": 200},
        {"frame": 4, "type": "down", "id": 1, "x": 900, "y": 50},
        {"frame": 6, "type": "up", "id": 0, "x": 150, "y": 210},
        {"frame": 7, "type": "up", "id": 1, "x": 900, "y": 50},
        {"frame": 9, "type": "down", "id": 0, "x": 5, "y": 5},
        {"frame": 9, "type": "up", "id": 0, "x": 5, "y": 5}
    ])"));
    // With a touch screen the first finger is the pointer; a tap within one frame still
    // begins in that frame and ends in the next.
    EXPECT_EQ(Run(11), (std::vector<std::string>{
                           "1: | @0,0 |",
                           "2: t0=Began@100,200 | down held fire @100,200 |",
                           "3: t0=Stationary@100,200 | held fire @100,200 |",
                           "4: t0=Moved@150,200 t1=Began@900,50 | held fire @150,200 |",
                           "5: t0=Stationary@150,200 t1=Stationary@900,50 | held fire @150,200 |",
                           "6: t0=Ended@150,210 t1=Stationary@900,50 | up @150,210 |",
                           "7: t1=Ended@900,50 | up @900,50 |",
                           "8: | @900,50 |",
                           "9: t0=Began@5,5 | down held fire @5,5 |",
                           "10: t0=Ended@5,5 | up @5,5 |",
                           "11: | @5,5 |",
                       }));
}

// The script holds mouse events only, so button 0 stands in for a finger. For these events "id" is
// the button number: the press of button 1 in frame 7 moves the pointer to 1,1, but the watcher
// asks about button 0 only and the touch list stays empty.
TEST_F(InputFacadeTest, HeldMouseIsTouchZeroWithoutATouchScreen) {
    Input::SetSource(Script(R"([
        {"frame": 2, "type": "mouse_move", "x": 10, "y": 10},
        {"frame": 3, "type": "mouse_down", "id": 0, "x": 300, "y": 400},
        {"frame": 4, "type": "mouse_move", "x": 320, "y": 380},
        {"frame": 6, "type": "mouse_up", "id": 0, "x": 320, "y": 380},
        {"frame": 7, "type": "mouse_down", "id": 1, "x": 1, "y": 1}
    ])"));
    // A move without the button is no touch; the right button is no touch either.
    EXPECT_EQ(Run(8), (std::vector<std::string>{
                          "1: | @0,0 |",
                          "2: | @10,10 |",
                          "3: t0=Began@300,400 | down held fire @300,400 |",
                          "4: t0=Moved@320,380 | held fire @320,380 |",
                          "5: t0=Stationary@320,380 | held fire @320,380 |",
                          "6: t0=Ended@320,380 | up @320,380 |",
                          "7: | @1,1 |",
                          "8: | @1,1 |",
                      }));
}

// W drives Vertical and D drives Horizontal to 1 while held, and the value drops in the frame of
// the release. Axis 1 of a script also feeds Vertical, with its sign unchanged: -0.5 in frame 5
// reads as V=-0.5, and the 0 in frame 6 brings it back to rest.
TEST_F(InputFacadeTest, KeysAreDownHeldAndUpAndDriveTheAxes) {
    Input::SetSource(Script(R"([
        {"frame": 2, "type": "key_down", "key": "W"},
        {"frame": 3, "type": "key_down", "key": "Space"},
        {"frame": 3, "type": "key_down", "key": "D"},
        {"frame": 4, "type": "key_up", "key": "W"},
        {"frame": 4, "type": "key_up", "key": "Space"},
        {"frame": 5, "type": "key_up", "key": "D"},
        {"frame": 5, "type": "axis", "id": 1, "value": -0.5},
        {"frame": 6, "type": "axis", "id": 1, "value": 0}
    ])"));
    EXPECT_EQ(Run(6), (std::vector<std::string>{
                          "1: | @0,0 |",
                          "2: | @0,0 | Wdown W V=1",
                          "3: | @0,0 | W Spacedown Space V=1 H=1",
                          "4: | @0,0 | Wup Spaceup H=1",
                          "5: | @0,0 | V=-0.5",
                          "6: | @0,0 |",
                      }));
}

TEST_F(InputFacadeTest, ALiftWithoutAPlaceHappensWhereTheFingerOrPointerIs) {
    // The tap as the README writes it, then a mouse click lifted the same way.
    Input::SetSource(Script(R"([
        {"frame": 2, "type": "down", "id": 0, "x": 200, "y": 150},
        {"frame": 3, "type": "up", "id": 0}
    ])"));
    // Only the last line matters: the "up" event has no x and y, so 200,150 can only come from the
    // press one frame before.
    EXPECT_EQ(Run(3).back(), "3: t0=Ended@200,150 | up @200,150 |");
    // What the finger script left behind goes, so the click starts from a clean state. The frame
    // counter runs on, which is why the second script begins at frame 5: this Run covers frames 4
    // to 6.
    Input::Reset();
    watcher_->trace.clear();
    Input::SetSource(Script(R"([
        {"frame": 5, "type": "mouse_down", "button": 0, "x": 40, "y": 60},
        {"frame": 6, "type": "mouse_up", "button": 0}
    ])"));
    EXPECT_EQ(Run(3).back(), "6: t0=Ended@40,60 | up @40,60 |");
}

// Forty fingers go down in one frame and the first ten are kept, ids 0 to 9 in order of arrival;
// 10 to 39 never become touches.
TEST_F(InputFacadeTest, FingersBeyondWhatATouchScreenReportsAreIgnored) {
    std::string script = "[";
    for (int i = 0; i < 40; ++i)
        script +=
            fmt::format("{}{{\"frame\": 1, \"type\": \"down\", \"id\": {}, \"x\": {}, \"y\": 5}}", i ? "," : "", i, i);
    Input::SetSource(Script((script + "]").c_str()));
    // The second frame shows that the surplus fingers do not slip in later, once the first ten
    // have begun.
    RunFrames(2);
    EXPECT_EQ(Input::touchCount(), 10);
    EXPECT_EQ(Input::GetTouch(9).fingerId, 9);
}

struct BadEvent {
    // The text of one JSON object, put second in the script.
    const char* event;
    const char* message;  // what follows "test.json: "
};

class BadEvents : public ::testing::TestWithParam<BadEvent> {};

TEST_P(BadEvents, AreRefusedNamingTheEvent) {
    std::vector<std::string> errors;
    // A valid event comes first, so the bad one has index 1 and the "/1" in each message proves
    // that the right event is named.
    std::string text =
        std::string("[{\"frame\": 1, \"type\": \"key_down\", \"key\": \"W\"}, ") + GetParam().event + "]";
    EXPECT_EQ(ScriptedInput::FromJson(Json::parse(text), "test.json", errors), nullptr);
    // The whole list is compared: one bad event gives exactly one message, and the valid event
    // before it gives none.
    EXPECT_EQ(errors, std::vector<std::string>{std::string("test.json: ") + GetParam().message});
}

// The numbers are chosen to look harmless if narrowed carelessly: 4294967297 cut to 32 bits is
// frame 1, and the id 4294967296 would become 0. 1e300 does not fit a float, whereas -3e38 does,
// so that one has to be caught by the screen limit rather than by overflow. Cases are named by
// index because a test name may not hold JSON text.
INSTANTIATE_TEST_SUITE_P(
    Table, BadEvents,
    ::testing::Values(
        BadEvent{R"({"frame": 4294967297, "type": "key_down", "key": "W"})",
                 "/1/frame: frame 4294967297 is beyond the last frame a run can have (2147483647)"},
        BadEvent{R"({"frame": 18446744073709551615, "type": "key_down", "key": "W"})",
                 "/1/frame: frame 18446744073709551615 is beyond the last frame a run can have (2147483647)"},
        BadEvent{R"({"frame": 2, "type": "down", "x": 1e300, "y": 5})", "/1/x: 1e+300 pixels is off any screen"},
        BadEvent{R"({"frame": 2, "type": "move", "x": 5, "y": -3e38})", "/1/y: -3e+38 pixels is off any screen"},
        BadEvent{R"({"frame": 2, "type": "down", "id": 4294967296, "x": 5, "y": 5})", "/1/id: integer out of range"},
        BadEvent{R"({"frame": 2, "type": "axis", "id": 0, "value": 1e300})", "/1/value: number out of range"},
        BadEvent{R"({"frame": 2, "type": "down", "x": 5})", "/1: give both x and y, or neither"}),
    [](const ::testing::TestParamInfo<BadEvent>& info) { return "event" + std::to_string(info.index); });

// --- the recorder ---------------------------------------------------------------------------

class RecorderTest : public InputFacadeTest {};

// Compares twice: the recording with the script it was made from, then a replay of the saved file
// with both the first trace and the first recording.
TEST_F(RecorderTest, ARecordedSessionReplaysTheSameEvents) {
    // Written the way the recorder writes it, with the "id" given even for mouse_move, because the
    // recording is compared with it as JSON. The fractions 10.5, 20.25 and 0.75 are exact in
    // binary, so they survive the trip through float.
    const char* session = R"([
        {"frame": 1, "type": "down", "id": 0, "x": 10.5, "y": 20.25},
        {"frame": 2, "type": "move", "id": 0, "x": 11, "y": 700},
        {"frame": 2, "type": "key_down", "key": "Space"},
        {"frame": 3, "type": "mouse_down", "id": 0, "x": 640, "y": 360},
        {"frame": 3, "type": "axis", "id": 0, "value": 0.75},
        {"frame": 4, "type": "button", "id": 0, "value": 1},
        {"frame": 5, "type": "mouse_move", "id": 0, "x": 641, "y": 359},
        {"frame": 5, "type": "up", "id": 0, "x": 11, "y": 700},
        {"frame": 6, "type": "mouse_up", "id": 0, "x": 641, "y": 359},
        {"frame": 6, "type": "key_up", "key": "Space"},
        {"frame": 6, "type": "button", "id": 0, "value": 0}
    ])";
    auto file = dir_ / "recording.json";
    auto recorder = std::make_unique<Recorder>(Script(session), file);
    // Input takes ownership in the next line; this pointer is good only until another source is
    // set.
    Recorder* rec = recorder.get();
    Input::SetSource(std::move(recorder));
    // The last event is in frame 6; two more frames show that nothing further happens after it.
    std::vector<std::string> played = Run(8);
    Json recorded = rec->ToJson();
    ASSERT_TRUE(rec->Save());
    EXPECT_EQ(recorded, Json::parse(session)) << "the recording holds what the source gave, frame by frame";

    // The trace lines begin with the frame number, so the replay can match only if the count
    // starts at 1 again. The old watcher goes with the old world.
    World::Reset();
    Input::Reset();
    watcher_ = World::CreateObject("Watcher")->AddComponent<InputWatcher>();
    std::vector<std::string> errors;
    auto replay = ScriptedInput::Load(file, errors);
    ASSERT_TRUE(replay) << ::testing::PrintToString(errors);
    // The replay is wrapped in a recorder too, so the events themselves can be compared and not
    // just what the watcher made of them.
    auto again = std::make_unique<Recorder>(std::move(replay), dir_ / "again.json");
    Recorder* rec2 = again.get();
    Input::SetSource(std::move(again));
    EXPECT_EQ(Run(8), played);
    EXPECT_EQ(rec2->ToJson(), recorded);
}

TEST_F(RecorderTest, AFileThatCannotBeWrittenIsOneErrorLine) {
    Recorder rec(Script(R"([{"frame": 1, "type": "key_down", "key": "A"}])"), dir_ / "missing" / "dir" / "rec.json");
    std::vector<InputEvent> out;
    // Polled by hand, without Input or a frame loop, so there is something recorded to save.
    rec.Poll(1, out);
    EXPECT_FALSE(rec.Save());
    EXPECT_EQ(log_.Count("could not be written"), 1);
}

// --- the window's source ----------------------------------------------------------------------

class SdlInputTest : public InputFacadeTest {
protected:
    // Sizes are given in points and in pixels because they differ on a high-density display. The
    // source is configured before Input takes it over, and the returned pointer lasts until the
    // source is replaced.
    SdlInput* Window(int pointsW, int pointsH, int pixelsW, int pixelsH, bool touchScreen) {
        auto src = std::make_unique<SdlInput>();
        src->SetWindowSize(pointsW, pointsH, pixelsW, pixelsH);
        src->touchScreen(touchScreen);
        SdlInput* p = src.get();
        Input::SetSource(std::move(src));
        return p;
    }
    static constexpr int kLeftButton = 1, kRightButton = 3;                         // SDL's numbering
    static constexpr int kScancodeW = 26, kScancodeSpace = 44, kScancodeF13 = 104;  // USB HID usages
};

// Both axes double, and y is turned over: 10,20 in points from the top left is 20,40 in pixels,
// which gives y = 720 - 40 = 680.
TEST_F(SdlInputTest, MousePositionsArePixelsFromTheBottomLeftOnHighDpi) {
    // A window of 640x360 points drawn at 1280x720 pixels.
    SdlInput* in = Window(640, 360, 1280, 720, false);
    in->MouseButton(kLeftButton, true, 10, 20);
    // The calls on the source only collect events; a frame has to run before Input shows them.
    World::Frame(0.02);
    EXPECT_EQ(Input::mousePosition(), Vec3(20, 680, 0));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).position, Vec2(20, 680));
    in->MouseMotion(11, 20);
    in->MouseMotion(640, 0);  // only the last motion of a frame counts
    in->MouseButton(kRightButton, true, 640, 0);
    World::Frame(0.02);
    EXPECT_EQ(Input::GetTouch(0).position, Vec2(1280, 720));
    // Measured from the last frame's position, not from the skipped motion to 11,20: 1280 - 20 =
    // 1260 and 720 - 680 = 40.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vec2(1260, 40));
    // SDL's button 3 is button 1 here, as its button 1 is button 0.
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
}

// Finger positions are fractions of the window from the top left: 0.25,0.25 becomes 320 and 720 -
// 180 = 540, and 1,1 is the bottom right corner at 1280,0.
TEST_F(SdlInputTest, FingersGetSmallIdsAndPixelPositions) {
    SdlInput* in = Window(1280, 720, 1280, 720, true);
    in->Finger(90017, SdlInput::FingerPhase::Down, 0.25f, 0.25f);
    in->Finger(90023, SdlInput::FingerPhase::Down, 1.0f, 1.0f);
    World::Frame(0.02);
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).position, Vec2(320, 540));
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(1).position, Vec2(1280, 0));
    in->Finger(90017, SdlInput::FingerPhase::Up, 0.25f, 0.25f);
    in->Finger(5, SdlInput::FingerPhase::Move, 0.5f, 0.5f);  // never went down: ignored
    // This frame reports finger 0 as ended. Without it the lift and the next press would fall into
    // the same frame.
    World::Frame(0.02);
    // The freed id goes to the next finger down.
    in->Finger(777, SdlInput::FingerPhase::Down, 0.5f, 0.5f);
    World::Frame(0.02);
    std::vector<std::pair<int, TouchPhase>> seen;
    for (const Touch& t : Input::touches()) seen.emplace_back(t.fingerId, t.phase);
    // The list is in order of arrival, not of id: finger 1 has been down longer and stays ahead of
    // the newcomer that took over id 0.
    EXPECT_EQ(seen, (std::vector<std::pair<int, TouchPhase>>{{1, TouchPhase::Stationary}, {0, TouchPhase::Began}}));
}

TEST_F(SdlInputTest, KeysIgnoreRepeatsAndUnknownScancodes) {
    SdlInput* in = Window(1280, 720, 1280, 720, false);
    in->Key(kScancodeW, true, false);
    // A scancode with no KeyCode must pass without disturbing the W press of the same frame.
    in->Key(kScancodeF13, true, false);
    World::Frame(0.02);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::W));
    // The last argument marks the repeat. Taken as a new press, it would make GetKeyDown true a
    // second time.
    in->Key(kScancodeW, true, true);  // auto-repeat while held
    in->Key(kScancodeSpace, true, false);
    World::Frame(0.02);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::W));
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
}

TEST_F(SdlInputTest, StickUpIsPositiveAndRestingDriftIsZero) {
    SdlInput* in = Window(1280, 720, 1280, 720, false);
    // SDL counts up as negative, so the sign is turned here, unlike a script's axis value. The
    // lowest raw value has to give exactly 1: dividing by 32767 without a clamp would yield about
    // 1.00003 and fail.
    in->PadAxis(1, -32768);  // left stick pushed up
    // About 9 percent of the full range, which has to read as exactly at rest.
    in->PadAxis(0, 3000);    // drift
    World::Frame(0.02);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.0f);
}

}  // namespace
