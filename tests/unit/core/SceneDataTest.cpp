// Scene and template files: references, templates, instances, and every kind of bad file.
#include "engine/core/SceneLoader.h"
#include "engine/render/Render.h"
#include "tests/support/GameProcess.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <cstdio>

using namespace engine;
using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Puts scene and template JSON through the loader and checks both what a good file builds and what
// a bad one reports. The fixture writes one template that loads and one that does not into a
// temporary data directory, and the tests add their own scene files beside it. Good scenes go
// through World and are inspected there, while the table of bad files goes to a SceneLoader
// directly so that its error list can be compared word for word. The last tests check the same
// reports as printed by the game's validate command, and the render settings on their own.
class SceneData : public RuntimeTest {
protected:
    // Template names are looked up under the directory given to Data::SetDir, so "Rocket" here
    // means data/resources/Rocket.json of this test and not a file of the game.
    void SetUp() override {
        RuntimeTest::SetUp();
        Data::SetDir(dir_ / "data");
        // The target is written as a path that starts at the template's own root, "Rocket/Flame".
        // An instance may carry another name, so the tests below check that this reference follows
        // the instance and not the written path.
        WriteFile("data/resources/Rocket.json", R"({"object": {"name": "Rocket", "tag": "Projectile",
            "components": [{"type": "Probe", "label": "rocket", "number": 5, "target": {"ref": "Rocket/Flame"}}],
            "children": [{"name": "Flame"}]}})");
        // Well-formed JSON whose only fault is the component type, so a failure to load it comes
        // from the content and not from the syntax.
        WriteFile("data/resources/Broken.json", R"({"object": {"name": "Broken", "components": [{"type": "Nope"}]}})");
    }
};

TEST_F(SceneData, ResolvesReferencesTemplatesAndInstances) {
    // Boss comes before Shot yet refers to it, so a reference has to work whatever the order of
    // the objects. Shot lists only the number of its Probe, which leaves the label and the target
    // to the template.
    auto file = WriteFile("s.json", R"({
      "settings": {"navigation": {"agentRadius": 0.5}},
      "objects": [
        {"name": "Town", "layer": "Water", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
         "children": [{"name": "Square", "tag": "Ground"}]},
        {"name": "Boss", "components": [{"type": "Probe", "label": "boss", "target": {"ref": "Town/Square"},
           "peer": {"ref": "Shot"}, "targets": [{"template": "Rocket"}, null]}]},
        {"name": "Shot", "template": "Rocket", "position": [0, 5, 0],
         "components": [{"type": "Probe", "number": 9}]}
      ]})");
    // An assertion that stops the test, because the pointers found below are used without a null
    // check. The captured log is printed on failure, as it holds the reason.
    ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
    GameObject* town = World::Find("Town");
    // The file names the layer, the object holds its number: "Water" is 4.
    EXPECT_EQ(town->layer(), 4);
    EXPECT_TRUE(Vector3::Equal(town->transform().position(), {1, 2, 3}));
    EXPECT_NEAR(town->transform().eulerAngles().y, 90, 1e-3);
    auto* boss = World::Find("Boss")->GetComponent<Probe>();
    EXPECT_EQ(boss->target.get(), World::Find("Town/Square"));
    GameObject* shot = World::Find("Shot");
    // The reference names an object but the field holds a Probe, so the loader picks that
    // component from the object. The table below has the case where the object has none.
    EXPECT_EQ(boss->peer.get(), shot->GetComponent<Probe>());
    ASSERT_EQ(boss->targets.size(), 2u);
    // A template reference yields the template object itself, the same pointer Resources::Load
    // returns, and makes no copy in the scene.
    EXPECT_EQ(boss->targets[0].get(), Resources::Load("Rocket"));
    // A null in the list is kept as an empty entry, so the size stays 2 and later entries would
    // keep their index.
    EXPECT_FALSE(boss->targets[1]);
    // The instance keeps the template's fields and structure, with its own overrides.
    auto* sp = shot->GetComponent<Probe>();
    EXPECT_EQ(sp->label, "rocket");
    // The template says 5 and the scene says 9. The scene's entry is merged into the template's
    // Probe field by field, which is why the label above is still "rocket".
    EXPECT_EQ(sp->number, 9);
    EXPECT_EQ(shot->tag(), "Projectile");
    // Written as "Rocket/Flame" in the template, but it must lead to the Flame under Shot, not to
    // the template's child.
    EXPECT_EQ(sp->target.get(), &shot->transform().Find("Flame")->gameObject());
    EXPECT_EQ(World::sceneSettings()["navigation"]["agentRadius"], 0.5);
    // Templates are not part of the scene.
    EXPECT_EQ(World::Find("Rocket"), nullptr);
    EXPECT_EQ(World::ObjectCount(), 5u);  // Town, Square, Boss, Shot and its Flame
}

TEST_F(SceneData, InstantiatesTemplatesByName) {
    GameObject* a = World::Instantiate("Rocket", {1, 0, 0}, Quaternion::identity);
    GameObject* b = World::Instantiate("Rocket", {2, 0, 0}, Quaternion::identity);
    ASSERT_TRUE(a && b);
    // Two instances must not share a target. If the reference were copied as it stands, both would
    // point to the template's Flame.
    EXPECT_NE(a->GetComponent<Probe>()->target.get(), b->GetComponent<Probe>()->target.get());
    EXPECT_EQ(a->GetComponent<Probe>()->target.get(), &a->transform().GetChild(0)->gameObject());
    // Asked for twice on purpose: both calls must return null, while the counts below allow only
    // one report.
    EXPECT_EQ(World::Instantiate("Broken", {}, Quaternion::identity), nullptr);
    EXPECT_EQ(World::Instantiate("Broken", {}, Quaternion::identity), nullptr);
    // Refused as a name, with a message of its own that differs from the one for a template that
    // fails to load.
    EXPECT_EQ(World::Instantiate("../../etc/passwd", {}, Quaternion::identity), nullptr);
    // One report per bad template, however often it is asked for.
    EXPECT_EQ(log_.Count("template 'Broken' was not loaded"), 1);
    // The cause has its own line, with the file and the place in it, apart from the line that says
    // the template was not loaded. Both appear once.
    EXPECT_EQ(log_.Count("Broken.json: /object/components/0/type: unknown component type 'Nope'"), 1);
    EXPECT_EQ(log_.Count("'../../etc/passwd' is not a template name"), 1);
}

struct BadFile {
    // Also becomes the test's name, so two rows must still differ once their punctuation and
    // spaces are replaced.
    const char* what;
    const char* text;
    const char* message;  // what follows "FILE: "
};

// Adds only the parameter interface, since the fixture is already a test class and TestWithParam
// would bring in a second testing::Test base.
class BadFiles : public SceneData, public testing::WithParamInterface<BadFile> {};

TEST_P(BadFiles, AreRefusedWithOneLineEach) {
    const BadFile& c = GetParam();
    auto file = WriteFile("bad.json", c.text);
    SceneLoader loader;
    EXPECT_FALSE(loader.LoadScene(file.string()));
    // Must stop here on a mismatch, because the next line reads the first error and the list could
    // be empty.
    ASSERT_EQ(loader.errors().size(), 1u) << testing::PrintToString(loader.errors());
    EXPECT_EQ(loader.errors()[0], file.string() + ": " + c.message);
    EXPECT_EQ(World::ObjectCount(), 0u);  // nothing of a refused file is left behind
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFiles,
    testing::Values(
        BadFile{"syntax", "{\"objects\": [\n  {\"name\": \"A\",}\n]}",
                "/: syntax error at line 2, column 16: syntax error while parsing object key - unexpected '}'; "
                "expected string literal"},
        // What the parser last read is quoted escaped: the file's bytes need not be text.
        BadFile{"bytes after the object", "{\"objects\": []}\xff\xfe",
                R"(/: syntax error at line 1, column 16: syntax error while parsing value - invalid literal; last )"
                R"(read: '"objects": []}\xff'; expected end of input)"},
        BadFile{"not an object", "[1, 2]", "/: expected an object at the top, found an array"},
        BadFile{"no objects", "{\"settings\": {}}", "/objects: expected an array of objects"},
        BadFile{"unknown component", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                "/objects/0/components/0/type: unknown component type 'Nope'"},
        BadFile{"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "speed": 3}]}]})",
                "/objects/0/components/0/speed: unknown field of Probe"},
        BadFile{"wrong type", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "number": "3"}]}]})",
                "/objects/0/components/0/number: expected an integer, found a string"},
        BadFile{"integer out of range",
                R"({"objects": [{"name": "A", "components": [{"type": "Probe", "number": 9999999999}]}]})",
                "/objects/0/components/0/number: integer out of range"},
        BadFile{"dangling reference",
                R"({"objects": [{"name": "A", "components": [{"type": "Probe", "target": {"ref": "Nowhere"}}]}]})",
                "/objects/0/components/0/target: no object at path 'Nowhere'"},
        BadFile{"duplicate path",
                R"({"objects": [{"name": "T"}, {"name": "T"},
                   {"name": "A", "components": [{"type": "Probe", "target": {"ref": "T"}}]}]})",
                "/objects/2/components/0/target: path 'T' names 2 objects; give them distinct names"},
        BadFile{
            "reference to a missing component",
            R"({"objects": [{"name": "P"}, {"name": "A", "components": [{"type": "Probe", "peer": {"ref": "P"}}]}]})",
            "/objects/1/components/0/peer: 'P' has no Probe"},
        BadFile{"missing template",
                R"({"objects": [{"name": "A", "components": [{"type": "Probe", "target": {"template": "Ghost"}}]}]})",
                "/objects/0/components/0/target: template 'Ghost' does not load"},
        // Each use of it is a consequence of the one cause, which the template's own lines give.
        BadFile{"missing template used again and again",
                R"({"objects": [{"name": "A", "components": [{"type": "Probe", "target": {"template": "Ghost"}}]},
                   {"name": "B", "template": "Ghost"}, {"name": "C", "template": "Ghost"}]})",
                "/objects/1/template: template 'Ghost' does not load (nor do its 2 other uses in this file)"},
        BadFile{"bad reference form",
                R"({"objects": [{"name": "A", "components": [{"type": "Probe", "target": "B"}]}]})",
                "/objects/0/components/0/target: expected a reference {\"ref\": path} or {\"template\": name}, "
                "found a string"},
        BadFile{"missing name", R"({"objects": [{"tag": "X"}]})", "/objects/0: missing \"name\""},
        BadFile{"layer out of range", R"({"objects": [{"name": "A", "layer": 40}]})",
                "/objects/0/layer: layer 40 is outside 0 to 31"},
        BadFile{"unknown layer", R"({"objects": [{"name": "A", "layer": "Lava"}]})",
                "/objects/0/layer: unknown layer 'Lava'"},
        BadFile{"short position", R"({"objects": [{"name": "A", "position": [1, 2]}]})",
                "/objects/0/position: expected an array of 3 numbers, found an array of 2"},
        BadFile{"unknown object key", R"({"objects": [{"name": "A", "colour": "red"}]})",
                "/objects/0/colour: unknown key"},
        BadFile{"bad child", R"({"objects": [{"name": "A", "children": [{"name": "B", "active": 1}]}]})",
                "/objects/0/children/0/active: expected true or false, found an integer"},
        BadFile{
            "key given twice",
            R"({"objects": [{"name": "A"}, {"name": "B", "components": [{"type": "Probe", "label": "x", "label": "y"}]}]})",
            "/objects/1/components/0/label: key given twice"},
        BadFile{"position far beyond the town", R"({"objects": [{"name": "A", "position": [2147483648, 0, 0]}]})",
                "/objects/0/position/0: 2147483648 is out of range (at most 1e+06 either way)"},
        BadFile{"collider radius far beyond the town",
                R"({"objects": [{"name": "A", "components": [{"type": "SphereCollider", "radius": 3e9}]}]})",
                "/objects/0/components/0/radius: 3000000000 is out of range (at most 1e+06 either way)"},
        BadFile{"unknown mesh",
                R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer", "mesh": "teapot"}]}]})",
                "/objects/0/components/0/mesh: unknown mesh 'teapot': no primitive of that name and no "
                "models/teapot.json"},
        BadFile{"unknown primitive in a part",
                R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer",
                   "parts": [{"mesh": "box"}, {"mesh": "donut"}]}]}]})",
                "/objects/0/components/0/parts/1/mesh: unknown primitive 'donut'"},
        BadFile{"missing component type", R"({"objects": [{"name": "A", "components": [{"label": "x"}]}]})",
                "/objects/0/components/0: missing \"type\" (the component type's name)"}),
    [](const testing::TestParamInfo<BadFile>& info) {
        std::string n = info.param.what;
        // GoogleTest takes only letters, digits and underscores here, so "not an object" becomes
        // "not_an_object". The cast is needed because isalnum is undefined for negative char
        // values.
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The loader goes on after a problem, within a component and across objects. The four are layer
// 99, a boolean for the number, a number for the label, and the unknown type in B.
TEST_F(SceneData, EveryProblemOfAFileIsReported) {
    auto file = WriteFile("bad.json", R"({"objects": [
        {"name": "A", "layer": 99, "components": [{"type": "Probe", "number": true, "label": 3}]},
        {"name": "B", "components": [{"type": "Nope"}]}]})");
    SceneLoader loader;
    EXPECT_FALSE(loader.LoadScene(file.string()));
    EXPECT_EQ(loader.errors().size(), 4u) << testing::PrintToString(loader.errors());
}

TEST_F(SceneData, ValidateCommandPrintsProblemsAndExitCode) {
    auto good = WriteFile("good.json", R"({"objects": [{"name": "A"}]})");
    auto bad = WriteFile("bad.json", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})");
    // Output is appended to the caller's string, so the final comparison also proves that the good
    // file printed nothing.
    auto run = [&](const std::filesystem::path& f, std::string& out) {
        auto r = testing_support::RunGame("--data " + (dir_ / "data").string() + " --validate " + f.string(), false);
        out += r.output;
        return r.code;
    };
    std::string out;
    EXPECT_EQ(run(good, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run(bad, out), 1);
    EXPECT_EQ(out, bad.string() + ": /objects/0/components/0/type: unknown component type 'Nope'\n");
}

// Each block of a scene's settings is checked by the module that reads it, one line a problem.
TEST_F(SceneData, ValidateReportsEveryProblemOfTheSceneSettings) {
    const std::string file = std::string(BRUMBLET_TEST_FIXTURES) + "/scenes/bad_settings.json";
    auto r = testing_support::RunGame("--data " + std::string(BRUMBLET_DATA_DIR) + " --validate " + file, false);
    EXPECT_EQ(r.code, 1);
    // The whole output is compared, so the order of these lines counts as well as their text.
    // Within render, the negative fogDensity comes after the unknown key glow.
    std::string expected;
    for (const char* line : {
             "/settings/audio: unknown settings block",
             "/settings/navigation/agentRadius: should be a number from 0.01 to 50",
             "/settings/navigation/walkableLayers/1: names an unknown layer \"Swamp\"",
             "/settings/physics/drag: unknown physics setting",
             "/settings/physics/gravity: should be [x, y, z]",
             "/settings/physics/ignoreLayerCollisions/0: is not a pair of layers",
             "/settings/render/ambientLight: expected an array of 3 or 4 numbers, found a string",
             "/settings/render/fogMode: expected \"linear\", \"exp\" or \"exp2\", found \"fast\"",
             "/settings/render/glow: unknown render setting",
             "/settings/render/fogDensity: -1 is negative",
         })
        expected += file + ": " + line + "\n";
    EXPECT_EQ(r.output, expected);
}

// A check reads a block as a load would and leaves the scene's own settings alone; a load logs
// the same problems with what it does about them.
TEST_F(SceneData, RenderSettingsCheckChangesNothingAndALoadLogsTheSameProblem) {
    // These settings are static and outlive a scene, so the test starts from known values. Fog is
    // then set to the opposite of what the block asks, which makes any change visible.
    RenderSettings::ResetToDefaults();
    RenderSettings::fog = true;
    // One good key beside one bad one, to show that the bad one does not decide the fate of the
    // other.
    const Json block = Json::parse(R"({"fog": false, "fogMode": "fast"})");
    std::vector<std::string> problems;
    RenderSettings::Check(block, [&](const std::string& p, const std::string& what, const std::string&) {
        problems.push_back(p + ": " + what);
    });
    // The path starts at /render here, whereas the validate command prints it below /settings.
    EXPECT_THAT(problems, ElementsAre("/render/fogMode: expected \"linear\", \"exp\" or \"exp2\", found \"fast\""));
    EXPECT_TRUE(RenderSettings::fog);

    RenderSettings::Apply(block);
    // The valid key is applied even though fogMode in the same block is refused.
    EXPECT_FALSE(RenderSettings::fog);
    EXPECT_THAT(log_.Texts(LogLevel::Error),
                ElementsAre("scene settings: /render/fogMode: expected \"linear\", \"exp\" or \"exp2\", found "
                            "\"fast\"; the default stays"));
    // Puts the shared settings back for later tests. The checks above are all EXPECT, so this line
    // is reached even when one fails.
    RenderSettings::ResetToDefaults();
}

}  // namespace
