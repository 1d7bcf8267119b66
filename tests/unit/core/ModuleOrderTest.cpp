// Engine modules take their turn in ModuleOrder, whatever order they were added in.
#include "tests/support/Runtime.h"

#include <string>
#include <vector>

using namespace engine;

namespace {

// A module writes its name to this shared list when its PollInput turn comes, so after one frame
// the list is the running order.
std::vector<std::string> g_turns;

class Named final : public EngineModule {
public:
    Named(ModuleOrder order, std::string name) : EngineModule(order), name_(std::move(name)) {}
    void PollInput() override { g_turns.push_back(name_); }

private:
    std::string name_;
};

class ModuleOrderTest : public testing_support::RuntimeTest {};

TEST_F(ModuleOrderTest, ModulesRunByRankAndInAddingOrderWithinARank) {
    Named physics(ModuleOrder::Physics, "physics"), render(ModuleOrder::Render, "render"),
        overlay(ModuleOrder::Overlay, "overlay"), toolA(ModuleOrder::Other, "toolA"),
        toolB(ModuleOrder::Other, "toolB");
    // The adding order differs from the rank order, and render is added twice but expected to run
    // once.
    for (Named* m : {&toolA, &physics, &render, &toolB, &overlay, &render}) World::AddModule(m);
    g_turns.clear();
    RunFrames(1);
    // The modules are locals the world knows by pointer, so they must be removed before they go
    // out of scope.
    for (Named* m : {&physics, &render, &overlay, &toolA, &toolB}) World::RemoveModule(m);
    EXPECT_EQ(g_turns, (std::vector<std::string>{"overlay", "render", "physics", "toolA", "toolB"}));
}

}  // namespace
