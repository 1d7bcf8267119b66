// Click handlers bound in scene data that pass an argument (a scene name, a level number) to a
// method of one text or one whole number.
#include "engine/ui/UI.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

using namespace engine;
using namespace testing_support;

namespace {

// Hears what the buttons pass.
class ClickReceiver : public Behaviour {
public:
    // Calls in order of arrival. The prefix tells which method ran, so a text "7" and the number 7
    // stay apart as "text:7" and "number:7".
    std::vector<std::string> heard;
    void Take(const std::string& text) { heard.push_back("text:" + text); }
    void Level(int n) { heard.push_back("number:" + std::to_string(n)); }
    void Ping() { heard.push_back("ping"); }
};

ENGINE_COMPONENT(ClickReceiver) {
    // Ping takes nothing and is registered as a plain method. Take is known only for a text and
    // Level only for a number, which the mismatch test relies on.
    type.Method("Ping", &ClickReceiver::Ping);
    PersistentCall::AddMethod(type, "Take", &ClickReceiver::Take);
    PersistentCall::AddMethod(type, "Level", &ClickReceiver::Level);
}

class ClickArguments : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // An empty stringArgument is not the same as none: the last call of "Scene" passes "" and
        // must run, while the third call of "Wrong" sets nothing and must be refused.
        auto file = WriteFile("buttons.json", R"({"objects": [
          {"name": "Receiver", "components": [{"type": "ClickReceiver"}]},
          {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
            {"name": "Scene", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button", "onClick": [
               {"target": {"ref": "Receiver"}, "component": "ClickReceiver", "method": "Take", "stringArgument": "suburbScene"},
               {"target": {"ref": "Receiver"}, "component": "ClickReceiver", "method": "Ping"},
               {"target": {"ref": "Receiver"}, "component": "ClickReceiver", "method": "Take", "stringArgument": ""}]}]},
            {"name": "Level7", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button", "onClick": [
               {"target": {"ref": "Receiver"}, "component": "ClickReceiver", "method": "Level", "intArgument": 7}]}]},
            {"name": "Wrong", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button", "onClick": [
               {"target": {"ref": "Receiver"}, "component": "ClickReceiver", "method": "Ping", "stringArgument": "x"},
               {"target": {"ref": "Receiver"}, "component": "ClickReceiver", "method": "Take", "intArgument": 1},
               {"target": {"ref": "Receiver"}, "component": "ClickReceiver", "method": "Take"},
               {"target": {"ref": "Receiver"}, "component": "ClickReceiver", "method": "Take",
                "stringArgument": "a", "intArgument": 1},
               {"target": {"ref": "Receiver"}, "component": "ClickReceiver", "method": "Level", "intArgument": 3}]}]}
          ]}]})");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null receiver.
        ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
        receiver = World::Find("Receiver")->GetComponent<ClickReceiver>();
    }
    Button* ButtonNamed(const char* path) { return World::Find(path)->GetComponent<Button>(); }
    ClickReceiver* receiver = nullptr;
};

TEST_F(ClickArguments, ASceneSetArgumentReachesTheMethodInOrderWithThePlainCalls) {
    ButtonNamed("Canvas/Scene")->Click();
    ButtonNamed("Canvas/Level7")->Click();
    // The bare "text:" is the empty argument arriving, after the plain Ping that sits between the
    // two Take calls.
    EXPECT_THAT(receiver->heard, testing::ElementsAre("text:suburbScene", "ping", "text:", "number:7"));
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << testing::PrintToString(log_.Texts());
}

TEST_F(ClickArguments, AMismatchedCallIsReportedAndSkippedAndTheRestStillRun) {
    ButtonNamed("Canvas/Wrong")->Click();
    // Of the five calls on this button only the last fits its method, and it still runs after four
    // refusals. The four messages below match those refusals in scene order.
    EXPECT_THAT(receiver->heard, testing::ElementsAre("number:3"));
    EXPECT_EQ(log_.Count("has no method 'Ping' taking a text"), 1);
    EXPECT_EQ(log_.Count("has no method 'Take' taking a number"), 1);
    EXPECT_EQ(log_.Count("ClickReceiver.Take takes an argument, and none is set"), 1);
    EXPECT_EQ(log_.Count("both a text and a number argument"), 1);
}

TEST_F(ClickArguments, CopiesKeepTheArgument) {
    // The receiver lies outside the copied object, so the copy's call must still reach the
    // original one. Only the copy is clicked, hence a single entry.
    GameObject* copy = World::Instantiate(*World::Find("Canvas/Level7"), &World::Find("Canvas")->transform());
    copy->GetComponent<Button>()->Click();
    EXPECT_THAT(receiver->heard, testing::ElementsAre("number:7"));
    const Json dumped = Codec<PersistentCall>::Write(copy->GetComponent<Button>()->onClickCalls.at(0));
    EXPECT_EQ(dumped["intArgument"], 7);
    // The kind of argument that was not set must stay unset; an empty text here would count as a
    // second argument beside the number.
    EXPECT_TRUE(dumped["stringArgument"].is_null());
}

}  // namespace
