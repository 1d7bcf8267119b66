// Counting in a level scene: kinds set on props in data, the per-level tables, reloads, bad data.
#include "game/missions/TaskController.h"
#include "game/world/ItemInfo.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace engine;
using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Stands in for a hitting part: reports its prop's kind once, in its first frame.
class DeedReporter : public Behaviour {
public:
    // Set through the field registered below. While it is empty, Start reports nothing and the
    // prop goes uncounted.
    Ref<TaskController> tracker;
    void Start() override {
        // Both conditions must hold before the call: a tracker is set and the same object carries
        // an ItemInfo. The kind is read in Start, so it is the value the scene data gave the prop.
        if (auto* info = GetComponent<ItemInfo>(); tracker && info) tracker->IncrementItem(info->itemType);
    }
};
ENGINE_COMPONENT(DeedReporter) { type.Field("tracker", &DeedReporter::tracker); }

namespace {

const std::string kScene = std::string(BRUMBLET_TEST_FIXTURES) + "/missions/counting.json";

TaskController* Tracker() { return World::FindObjectOfType<TaskController>(); }

class CountingScene : public RuntimeTest {};

TEST_F(CountingScene, PropsCountTheirKindsAndAReloadStartsFromZero) {
    ASSERT_TRUE(World::LoadSceneNow(kScene)) << testing::PrintToString(log_.Texts());
    std::vector<ItemType> heard;
    // Subscribe before any frame runs, because the reporters speak in their first frame and a
    // later listener would miss them. The handler refers to the local list, and its tracker is
    // replaced by the reload further down.
    Tracker()->ItemIncremented.Subscribe([&](ItemType k) { heard.push_back(k); });

    auto* bin = World::Find("Bin A")->GetComponent<ItemInfo>();
    EXPECT_EQ(bin->scores, 5);
    EXPECT_FALSE(bin->block);
    EXPECT_EQ(bin->soundOnHit, "bin_hit");
    EXPECT_EQ(bin->itemType, ItemType::Bin);
    // A prop whose kind the scene leaves out counts as nothing.
    EXPECT_EQ(World::Find("Crate")->GetComponent<ItemInfo>()->itemType, ItemType::Default);

    // The first frame runs every Start. The second would show a reporter that counts again on
    // later frames.
    RunFrames(2);
    TaskController* t = Tracker();
    EXPECT_EQ(t->CurrentBin(), 2);  // one kind named, one by number
    EXPECT_EQ(t->Currentlamp(), 1);
    EXPECT_EQ(t->currentZontik(), 1);
    EXPECT_EQ(t->CurrentMan(), 0);
    // Order matters here as well as the number of events: both bins come first, then the lamp,
    // then the zontik.
    EXPECT_THAT(heard, ElementsAre(ItemType::Bin, ItemType::Bin, ItemType::Lamp, ItemType::Zontik));

    // The counters are part of the state that two runs compare.
    Json state = World::DumpState(), tasks;
    // Copies the first component of the object at that path, so the tracker has to stay first on
    // Level/Tasks. With no match, tasks stays null and the expectations below fail.
    for (auto& o : state["objects"])
        if (o["path"] == "Level/Tasks") tasks = o["components"][0];
    // These are the keys of the dumped state, and their capitals differ from the accessors:
    // currentBin against CurrentBin(), CurrentZontik against currentZontik().
    EXPECT_EQ(tasks["currentBin"], 2);
    EXPECT_EQ(tasks["CurrentZontik"], 1);

    World::LoadScene(kScene);
    RunFrames(2);
    // Look the tracker up again, since t belongs to the scene that was replaced. Counts carried
    // over the reload would read 4 bins and 2 lamps here.
    EXPECT_EQ(Tracker()->CurrentBin(), 2);
    EXPECT_EQ(Tracker()->Currentlamp(), 1);
}

TEST_F(CountingScene, PerLevelTablesComeFromTheScene) {
    ASSERT_TRUE(World::LoadSceneNow(kScene)) << testing::PrintToString(log_.Texts());
    TaskController* t = Tracker();
    // Stops the test on a wrong size, because the lines below index the table directly. 31 entries
    // cover levels 0 to 30.
    ASSERT_EQ(t->positions.size(), 31u);
    EXPECT_FALSE(t->positions[0]);  // an empty entry: the zone stays where the tracker stands
    EXPECT_EQ(t->positions[1].get(), &World::Find("Zones/Square")->transform());
    EXPECT_EQ(t->positions[3].get(), &World::Find("Zones/Park")->transform());
    EXPECT_FLOAT_EQ(t->radiuses[1], 12.5f);
    EXPECT_FLOAT_EQ(t->radiuses[2], 0);
    EXPECT_EQ(t->rewards[0], 0);
    EXPECT_EQ(t->rewards[30], 400);
    EXPECT_EQ(t->special_names[0], "Free roam");
    // The briefing keeps its backslash-n pairs; they become line breaks when it is shown.
    EXPECT_EQ(t->descriptions[1], "Do deed 1\\nthen come back");
    // Tables that are already full length must not trigger the report that short ones do.
    EXPECT_EQ(log_.Count("per-level lists"), 0);
}

TEST_F(CountingScene, ShortTablesAreFilledWithEmptyLevelsAndReportedOnce) {
    // Builds the JSON text [0, 1, ..., 34]. Each value equals its index, so a dropped or shifted
    // entry would show.
    std::string longList = "[";
    for (int i = 0; i < 35; ++i) longList += std::to_string(i) + (i < 34 ? ", " : "]");
    // Four lists are given too short and positions is left out altogether, which the report treats
    // differently.
    auto file = WriteFile("short.json", R"({"objects": [{"name": "Tasks", "components": [{"type": "TaskController",
        "radiuses": [0, 5], "rewards": [], "special_names": ["Free"], "descriptions": []}]}]})");
    ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
    TaskController* t = Tracker();
    EXPECT_EQ(t->radiuses.size(), 31u);
    EXPECT_FLOAT_EQ(t->radiuses[1], 5);
    EXPECT_FLOAT_EQ(t->radiuses[30], 0);
    EXPECT_EQ(t->rewards.size(), 31u);
    EXPECT_EQ(t->rewards[30], 0);
    EXPECT_EQ(t->special_names[0], "Free");
    EXPECT_EQ(t->special_names[30], "");
    EXPECT_EQ(t->descriptions.size(), 31u);
    EXPECT_EQ(t->positions.size(), 31u);
    ASSERT_EQ(log_.Count("per-level lists"), 1);
    std::string line;
    for (auto& l : log_.Texts())
        if (l.find("per-level lists") != std::string::npos) line = l;
    EXPECT_THAT(line, HasSubstr("radiuses (2), rewards (0), special_names (1), descriptions (0)"));
    // The missing list was still filled to 31 entries, yet only lists that the data gives too
    // short are named.
    EXPECT_THAT(line, ::testing::Not(HasSubstr("positions")));

    // Levels beyond 30 are kept for whoever adds them.
    World::Reset();
    auto longFile = WriteFile("long.json", R"({"objects": [{"name": "Tasks", "components": [{"type": "TaskController",
        "rewards": )" + longList + R"(}]}]})");
    ASSERT_TRUE(World::LoadSceneNow(longFile.string())) << testing::PrintToString(log_.Texts());
    EXPECT_EQ(Tracker()->rewards.size(), 35u);
    // The last of the 35 entries keeps its value, so the list is neither cut to 31 nor reordered.
    EXPECT_EQ(Tracker()->rewards[34], 34);
}

TEST_F(CountingScene, BadKindsInDataAreReported) {
    auto named = WriteFile("named.json", R"({"objects": [{"name": "Bin", "components": [
        {"type": "ItemInfo", "itemType": "Bins"}]}]})");
    EXPECT_FALSE(World::LoadSceneNow(named.string()));
    // The message carries the path to the faulty field, with indexes counted from 0, and quotes
    // the rejected name.
    EXPECT_EQ(log_.Count("/objects/0/components/0/itemType: unknown value \"Bins\""), 1);

    // A number past the table is refused too.
    auto numbered = WriteFile("numbered.json", R"({"objects": [
        {"name": "Tasks", "components": [{"type": "TaskController"}]},
        {"name": "Bin", "components": [{"type": "ItemInfo", "itemType": 57}]}]})");
    EXPECT_FALSE(World::LoadSceneNow(numbered.string()));
    // The path starts at object 1 because Tasks takes index 0 in this scene.
    EXPECT_EQ(log_.Count("/objects/1/components/0/itemType: value 57 is outside 0 to 42"), 1);
}

}  // namespace
