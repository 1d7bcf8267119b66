// Rig files: the shipped ones load and move every part they name; broken ones say where.
#include "engine/anim/Anim.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <map>

namespace {
using namespace engine;
using ::testing::HasSubstr;
using testing_support::RuntimeTest;

// Checks rig data from both sides: rigs found by name must move the parts they list without a
// warning, and faulty JSON must be refused with the place of each problem. The first test builds a
// bare figure from each rig's own part list, drives all its parameters and records the farthest
// each part gets from rest. The second hands JSON straight to Rigs::Parse and compares the errors
// it collects, so it needs neither a world nor a fixture.
class RigDataTest : public RuntimeTest {};

TEST_F(RigDataTest, EveryShippedRigLoadsAndMovesEveryPartItNames) {
    auto names = Rigs::Names();
    // A minimum, not the full list: further rigs may exist and are tested by the loop below as
    // well.
    for (const char* needed : {"brumblet", "pedestrian", "man", "dog", "cat", "car"})
        EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto rig = Rigs::Get(name);
        ASSERT_NE(rig, nullptr);
        auto* root = GameObject::Create(name);
        std::map<std::string, Transform*> parts;
        for (auto& p : rig->Parts()) {
            parts[p] = &GameObject::Create(p)->transform();
            parts[p]->SetParent(&root->transform(), false);
        }
        auto* a = root->AddComponent<Animator>();
        a->rig(name);
        // Everything at once: each parameter on, each trigger now and then, and the body moving.
        std::map<std::string, float> most;
        for (int frame = 0; frame < 150; ++frame) {
            for (auto& p : rig->parameters) {
                switch (p.type) {
                    case AnimatorParameterType::Float: a->SetFloat(p.name, 1.1f); break;
                    // The first 75 frames use 1 and the rest 2, so motions tied to either value
                    // get their turn.
                    case AnimatorParameterType::Int: a->SetInteger(p.name, frame < 75 ? 1 : 2); break;
                    case AnimatorParameterType::Bool: a->SetBool(p.name, true); break;
                    case AnimatorParameterType::Trigger:
                        // Fires on frames 0, 40, 80 and 120, leaving time between for an action to
                        // play.
                        if (frame % 40 == 0) a->SetTrigger(p.name);
                        break;
                }
            }
            // Parts driven by travel, such as wheels, would stay still if the object did not move.
            root->transform().Translate({0, 0, 0.06f});
            RunFrames(1);
            for (auto& [p, t] : parts)
                most[p] = std::max(most[p], Quaternion::Angle(t->localRotation(), Quaternion::identity) +
                                                100 * Vector3::Magnitude(t->localPosition()));
        }
        // The unit is degrees plus hundredths of a unit, so a turn of 0.2 degrees with a shift of
        // 0.002 gives 0.4 and passes.
        for (auto& [p, away] : most) EXPECT_GT(away, 0.3f) << p << " never moves";
        // Empties the world for the next rig. The transforms kept in parts are not to be used
        // after this.
        World::Reset();
    }
    // Checked once after the loop, so a warning from any of the rigs fails the test.
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << ::testing::PrintToString(log_.Texts());
}

// A path such as /motions/0/swing names the key swing in the first motion. Two of the cases expect
// two errors, which shows that parsing goes on after the first problem. Names are compared with
// their case, so 'run' does not match Run.
TEST(RigErrors, EveryProblemIsReportedWithWhereItIs) {
    // A faulty rig and a piece of each message it must give, in the order they are reported.
    struct Case {
        const char* rig;
        std::vector<const char*> errors;
    };
    const Case cases[] = {
        {R"({"motions": [{"part": "Leg", "swing": "w", "amplitude": 10}]})",
         {"rig.json: /motions/0/swing: expected an axis"}},
        {R"({"motions": [{"part": "Leg", "swing": "x"}]})", {"/motions/0: a motion needs an \"amplitude\""}},
        {R"({"motions": [{"part": "Leg", "swing": "x", "bob": "y", "amplitude": 1}]})",
         {"/motions/0: a motion needs exactly one of"}},
        {R"({"parameters": {"Run": "float"}, "motions": [{"part": "Leg", "swing": "x", "amplitude": 1, "weight": "run"}]})",
         {"/motions/0/weight: 'run' is not one of the rig's parameters"}},
        {R"({"parameters": {"Go": "trigger"}, "motions": [{"part": "Leg", "tilt": "x", "amplitude": 1, "rate": {"param": "Go"}}]})",
         {"/motions/0/rate/param: a trigger starts actions"}},
        {R"({"parameters": {"v": "float"}, "motions": [{"part": "Leg", "tilt": "x", "amplitude": 1, "weight": {"param": "v", "table": [0, 1]}}]})",
         {"/motions/0/weight/param: a table needs an integer or bool parameter"}},
        {R"({"parameters": {"n": "number"}, "motions": [{"part": "Leg", "tilt": "x", "amplitude": 1, "frequency": -1}]})",
         {"/parameters/n: expected a type", "/motions/0/frequency: -1 is out of range"}},
        {R"({"parameters": {"Run": "float"}, "actions": [{"trigger": "Run", "duration": 0.3, "motions": [{"part": "A", "lunge": "z", "amplitude": 1}]}]})",
         {"/actions/0/trigger: 'Run' is not one of the rig's triggers"}},
        {R"({"parameters": {"Hit": "trigger"}, "actions": [{"trigger": "Hit", "duration": 0.3}]})",
         {"/actions/0/motions: an action needs a list of motions"}},
        {R"({"parameters": {}, "blend": 0.1})", {"rig.json: /: the rig moves nothing"}},
        {R"({"motions": [{"part": "Leg", "spin": [0, 0, 0], "amplitude": 1, "wieght": 1}]})",
         {"/motions/0/wieght: unknown key", "/motions/0/spin: expected an axis"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rig);
        std::vector<std::string> errors;
        // A single error is enough for a null result; no half-read rig comes back.
        EXPECT_EQ(Rigs::Parse("bad", Json::parse(c.rig), errors, "rig.json"), nullptr);
        // Has to stop the test on a mismatch, because the loop below indexes the expected list by
        // the number of actual errors and could run past its end.
        ASSERT_EQ(errors.size(), c.errors.size()) << ::testing::PrintToString(errors);
        for (size_t i = 0; i < errors.size(); ++i) EXPECT_THAT(errors[i], HasSubstr(c.errors[i]));
    }
}

}  // namespace
