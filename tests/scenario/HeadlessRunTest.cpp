// Headless runs: the summary line, the state dump, and determinism for a seed and input script.
#include "engine/app/App.h"
#include "engine/input/Input.h"
#include "tests/support/GameBuildSettings.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <fstream>

using namespace engine;
using namespace testing_support;

namespace {

// Drifts at random, and steps right while the W key or a touch is held.
class Drifter : public Behaviour {
public:
    float speed = 1;
    // Static, so both drifters add to one count, which the dump reports as class state and not
    // under either object.
    static int steps;
    void Update() override {
        // The drift scales with speed and frame time: at speed 3 and a step of 0.02 it is at most
        // 0.06 along each axis in a frame.
        transform().Translate(Vec3(Random::Range(-1.0f, 1.0f), 0, Random::Range(-1.0f, 1.0f)) * speed *
                              Time::deltaTime());
        if (Input::GetKey(KeyCode::W) || Input::touchCount() > 0) {
            // A whole unit per frame, not scaled by time, so held input shifts the final state far
            // more than the drift does.
            transform().Translate(Vec3(1, 0, 0));
            ++steps;
        }
    }
};
int Drifter::steps = 0;

// These strings are the keys used outside the class: the scene sets "speed" by name, and the dump
// lists "speed" per component and "steps" under classState.
ENGINE_COMPONENT(Drifter) { type.Field("speed", &Drifter::speed).ClassField("steps", &Drifter::steps); }

class HeadlessRun : public RuntimeTest {
protected:
    // Plays the current scene_ in this process and returns what it printed, so a test may point
    // scene_ elsewhere first.
    std::string Run(uint64_t seed, const std::string& input, const std::string& dump = {}) {
        RunOptions o;
        o.headless = true;
        o.frames = 120;
        // 120 frames of 0.02 make the 2.400 seconds expected in the summary line.
        o.dt = 0.02;
        o.seed = seed;
        o.scene = scene_.string();
        o.inputFile = input;
        o.dumpState = dump;
        o.saveDir = (dir_ / "save").string();
        testing::internal::CaptureStdout();
        int rc = App::RunHeadless(o);
        std::string out = testing::internal::GetCapturedStdout();
        // Checked after the capture has ended. ASSERT_EQ would not compile here, since it returns
        // without a value.
        EXPECT_EQ(rc, 0);
        return out;
    }
    void SetUp() override {
        RuntimeTest::SetUp();
        App::SetGame(testing_support::GameSettingsOnly());
        scene_ = WriteFile("drift.json", R"({"objects": [
            {"name": "D1", "components": [{"type": "Drifter"}]},
            {"name": "D2", "components": [{"type": "Drifter", "speed": 3}]}]})");
        input_ = WriteFile("input.json", R"([
            {"frame": 10, "type": "key_down", "key": "W"}, {"frame": 20, "type": "key_up", "key": "W"},
            {"frame": 30, "type": "down", "id": 0, "x": 100, "y": 50}, {"frame": 35, "type": "up", "id": 0}])")
                     .string();
    }
    void TearDown() override {
        // The game settings outlive the fixture object, so they are put back to empty here.
        App::SetGame({});
        RuntimeTest::TearDown();
    }
    std::filesystem::path scene_;
    std::string input_;
};

TEST_F(HeadlessRun, SameSeedAndInputGiveTheSameStateAndOtherSeedsDoNot) {
    std::string a = Run(7, input_);
    std::string b = Run(7, input_);
    std::string c = Run(8, input_);
    std::string d = Run(7, "");
    const std::string head = "summary frames=120 time=2.400 objects=2 hash=";
    // The 17 characters are 16 hash digits and one closing character that is not a lowercase hex
    // digit, as the search below confirms.
    ASSERT_EQ(a.size(), head.size() + 17) << a;
    EXPECT_EQ(a.substr(0, head.size()), head);
    EXPECT_EQ(a.substr(head.size()).find_first_not_of("0123456789abcdef"), 16u) << a;
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);  // the input moved them
}

TEST_F(HeadlessRun, DumpsEveryObjectWithFieldsAndClassState) {
    auto dump = (dir_ / "state.json").string();
    Run(1, input_, dump);
    std::ifstream in(dump);
    Json state = Json::parse(in);
    ASSERT_EQ(state["objects"].size(), 2u);
    const Json& d2 = state["objects"][1];
    EXPECT_EQ(d2["path"], "D2");
    EXPECT_EQ(d2["tag"], "Untagged");
    EXPECT_EQ(d2["components"][0]["type"], "Drifter");
    EXPECT_EQ(d2["components"][0]["speed"], 3.0);
    // Both drifters stepped for frames 10 to 19 (the key) and 30 to 35 (the touch, ended in 35).
    EXPECT_EQ(state["classState"]["Drifter"]["steps"], 2 * 16);
    EXPECT_EQ(state["frame"], 120);
}

TEST_F(HeadlessRun, ASceneFileNameThatIsNotTextEndsInASoundDump) {
    // A file name is any bytes; the scene it names is written into the hash and the dump.
    std::filesystem::copy_file(scene_, dir_ / "drift\xff.json");
    // The byte 0xff never occurs in valid UTF-8. The hex escape ends at the dot, which is no hex
    // digit.
    scene_ = dir_ / "drift\xff.json";
    auto dump = (dir_ / "state.json").string();
    EXPECT_THAT(Run(1, input_, dump), testing::StartsWith("summary frames=120"));
    std::ifstream in(dump);
    Json state = Json::parse(in);
    // The dump holds the name without its extension, the bad byte replaced by U+FFFD, whose UTF-8
    // form is EF BF BD.
    EXPECT_EQ(state["scene"], "drift\xEF\xBF\xBD");
}

TEST_F(HeadlessRun, BadInputScriptIsRefusedWithItsProblems) {
    auto bad =
        WriteFile("bad-input.json", R"([{"frame": 0, "type": "down"}, {"frame": 3, "type": "key_down", "key": "Q!"}])");
    // Options are filled in by hand because Run expects a return code of 0.
    RunOptions o;
    o.headless = true;
    o.frames = 5;
    o.scene = scene_.string();
    o.inputFile = bad.string();
    o.saveDir = (dir_ / "save").string();
    EXPECT_EQ(App::RunHeadless(o), 1);
    // The number in the path is the entry's index from zero. Both entries are reported from a
    // single run.
    EXPECT_EQ(log_.Count("bad-input.json: /0/frame: expected a frame number of at least 1"), 1);
    EXPECT_EQ(log_.Count("bad-input.json: /1/key: unknown key \"Q!\""), 1);
}

}  // namespace
