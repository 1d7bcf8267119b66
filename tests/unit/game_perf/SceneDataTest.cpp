// The five components as scene data: registered under their names with their fields, read from
// a scene file with the player references, and run from it.
#include "engine/render/Render.h"
#include "game/perf/CullDistances.h"
#include "game/perf/Hide.h"
#include "tests/support/Registered.h"
#include "tests/unit/game_perf/PerfFixture.h"

#include <gmock/gmock.h>

using namespace engine;
using namespace perf_test;

namespace {

class SceneData : public PerfTest {};

// An unknown type name records a failure and gives an empty list, so the caller's comparison fails
// too and no null type is dereferenced. The check is an EXPECT because a fatal ASSERT cannot be
// used in a function that returns a value.
std::vector<std::string> FieldNames(const char* type) {
    const TypeInfo* t = Registry::Find(type);
    EXPECT_NE(t, nullptr) << type;
    return t ? testing_support::FieldNames(*t) : std::vector<std::string>{};
}

TEST_F(SceneData, TheComponentsAreRegisteredWithTheirFieldsInOrder) {
    using V = std::vector<std::string>;
    // Vectors compare element by element, so a field that is added, dropped or moved fails here.
    // The parentheses around each V{...} keep the macro from splitting its arguments at the commas
    // inside the braces.
    EXPECT_EQ(FieldNames("Optimiser"), (V{"player", "childs", "goS", "peopleAI", "timerCheckDist"}));
    EXPECT_EQ(FieldNames("OptimizerSimple"), (V{"player", "childs", "goS", "peopleAI", "timerCheckDist"}));
    EXPECT_EQ(FieldNames("CarOptimizer"), (V{"player", "childs", "goS", "carAI", "timerCheckDist", "timer"}));
    EXPECT_EQ(FieldNames("Hide"), (V{"distanceMin", "target", "menTag"}));
    EXPECT_EQ(FieldNames("CullDistances"), (V{"distances"}));
}

TEST_F(SceneData, ASceneWiresThePlayerReferencesAndRunsTheActivators) {
    // Far stands at 151 against a range of 150, and W at 61 against 60, so each is one unit
    // outside its own activator's range. Near, at 10, is well inside.
    const auto file = WriteFile("town.json", R"({
 "objects": [
  {"name": "Player", "tag": "Player", "position": [0, 0, 0],
   "children": [{"name": "PLAYER", "position": [0, 0, 0]}]},
  {"name": "Camera", "tag": "MainCamera",
   "components": [{"type": "Camera"}, {"type": "CullDistances", "distances": [0, 0, 0, 0, 0, 0, 0, 0, 0, 25]}]},
  {"name": "Lights", "components": [{"type": "OptimizerSimple", "player": {"ref": "Player"}}],
   "children": [
    {"name": "Near", "tag": "Men", "position": [10, 0, 0], "components": [{"type": "PeopleAISimple"}]},
    {"name": "Far", "tag": "Men", "position": [0, 0, 151], "components": [{"type": "PeopleAISimple"}]}
   ]},
  {"name": "Walkers", "components": [{"type": "Optimiser", "player": {"ref": "Player"}}],
   "children": [
    {"name": "W", "position": [0, 0, 61], "components": [{"type": "NavMeshAgent"}, {"type": "PeopleAI"}]}
   ]},
  {"name": "Traffic", "components": [{"type": "CarOptimizer", "player": {"ref": "Player"}}],
   "children": [
    {"name": "Car", "position": [100, 0, 0], "components": [{"type": "CarAI", "citySpeed": 3}]}
   ]},
  {"name": "Hider", "components": [{"type": "Hide"}]}
 ]
})");
    ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
    // The pedestrian activators check in frame 31 and next in frame 62, so stopping at 60 shows
    // the outcome of a single check.
    RunTo(60);
    auto* lights = World::Find("Lights")->GetComponent<OptimizerSimple>();
    EXPECT_EQ(FieldOf(lights, "player"), RefToJson(&World::Find("Player")->transform()));
    EXPECT_EQ(FieldOf(lights, "peopleAI").size(), 2u);
    // Near is shown by Hide; Far and W are switched off by their activators (and hidden).
    EXPECT_TRUE(World::Find("Lights/Near") != nullptr);
    // Far, W and Car are inactive by now. They are reached through the transform of their active
    // parent, which still finds inactive children.
    GameObject* lightsGo = World::Find("Lights");
    auto* far = lightsGo->transform().Find("Far")->gameObject().GetComponent<PeopleAISimple>();
    EXPECT_FALSE(far->on);
    auto* w = World::Find("Walkers")->transform().Find("W")->gameObject().GetComponent<PeopleAI>();
    EXPECT_FALSE(w->on);
    auto* car = World::Find("Traffic")->transform().Find("Car")->gameObject().GetComponent<CarAI>();
    EXPECT_FALSE(car->on);
    EXPECT_FALSE(car->gameObject().activeSelf());
    auto* cam = World::Find("Camera")->GetComponent<Camera>();
    // Index 9 is the tenth and last entry of the distances in the scene, the one that is not zero.
    EXPECT_FLOAT_EQ(cam->layerCullDistances[9], 25);
    auto* hide = World::Find("Hider")->GetComponent<Hide>();
    // The scene gives Hide no target, so Hide has to find it by itself, and it must be the child
    // PLAYER, not its parent Player.
    EXPECT_EQ(hide->target.get(), World::Find("Player/PLAYER"));
    // Near and Far are the two objects tagged Men in the scene; W has no tag and is not counted.
    // Far stays in the list although it is switched off.
    EXPECT_EQ(Hide::men.size(), 2u);

    // The state dump carries the shared men as Hide's class-level state.
    const Json dump = World::DumpState();
    ASSERT_TRUE(dump["classState"].contains("Hide")) << dump["classState"].dump();
    EXPECT_EQ(dump["classState"]["Hide"]["men"].size(), 2u);
}

}  // namespace
