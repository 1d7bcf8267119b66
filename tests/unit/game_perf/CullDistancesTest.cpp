// CullDistances through the frame loop: the camera on its object takes the per-layer distances
// when first active and on every frame, and the renderer (the null backend here) draws by them.
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "game/perf/CullDistances.h"
#include "tests/unit/game_perf/PerfFixture.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace engine;
using namespace perf_test;

namespace {

// Adds the render module to the base fixture, so that each Step also renders and a test can
// compare two results: the distances the camera holds and the boxes drawn with them. The camera
// and boxes are built in code; nothing moves the camera, so a box's z is its distance from it.
class Cull : public PerfTest {
protected:
    void SetUp() override {
        PerfTest::SetUp();
        World::AddModule(&render::Module());
    }
    // The module is registered per test, so it has to be removed here or it would stay in the
    // world for the next test.
    void TearDown() override {
        PerfTest::TearDown();
        World::RemoveModule(&render::Module());
    }
    static Camera* MakeCamera() {
        GameObject* go = GameObject::Create("Camera");
        go->tag("MainCamera");
        Camera* cam = go->AddComponent<Camera>();
        // A layer whose distance is 0 is limited by this plane alone, so boxes in such layers must
        // stay nearer than 200 to count as drawn.
        cam->farClipPlane = 200;
        return cam;
    }
    static MeshRenderer* MakeBox(const std::string& name, Vec3 at, int layer) {
        GameObject* go = GameObject::Create(name);
        go->layer(layer);
        go->transform().position(at);
        return go->AddComponent<MeshRenderer>();
    }
    // Reads the last rendered frame, so call it after Step. Names are sorted to make the
    // comparison independent of draw order; a box drawn in two views would be listed twice.
    static std::vector<std::string> Drawn() {
        std::vector<std::string> out;
        for (const auto& v : render::LastFrame().views)
            for (const Component* c : v.drawn) out.push_back(c->name());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(Cull, TheCameraOnTheSameObjectTakesTheDistancesAndTheRendererCullsByThem) {
    Camera* cam = MakeCamera();
    auto* cull = cam->gameObject().AddComponent<CullDistances>();
    // One entry per layer, with 0 meaning no limit of its own: Default30 is drawn at 30, while
    // layer 9's limit of 20 keeps Nine15 and drops Nine30.
    cull->distances.assign(32, 0);
    cull->distances[9] = 20;
    cull->distances[10] = 50;
    MakeBox("Default30", {0, 0, 30}, 0);
    MakeBox("Nine15", {0, 0, 15}, 9);
    MakeBox("Nine30", {0, 0, 30}, 9);
    MakeBox("Ten40", {0, 0, 40}, 10);
    MakeBox("Ten80", {0, 0, 80}, 10);
    Step();
    EXPECT_FLOAT_EQ(cam->layerCullDistances[9], 20);
    EXPECT_FLOAT_EQ(cam->layerCullDistances[10], 50);
    EXPECT_FLOAT_EQ(cam->layerCullDistances[0], 0);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"Default30", "Nine15", "Ten40"}));

    // Applied again on every frame: a change of the list, and a change made to the camera behind
    // its back, are both settled by the next frame.
    cull->distances[9] = 40;
    // Had this 5 lasted into rendering, Ten40 would vanish; it is still drawn because 50 is
    // written back first.
    cam->layerCullDistances[10] = 5;
    Step();
    EXPECT_FLOAT_EQ(cam->layerCullDistances[9], 40);
    EXPECT_FLOAT_EQ(cam->layerCullDistances[10], 50);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"Default30", "Nine15", "Nine30", "Ten40"}));
}

TEST_F(Cull, AShortListLeavesTheLayersAfterItAtTheFarDistance) {
    Camera* cam = MakeCamera();
    cam->layerCullDistances[20] = 7;  // the list replaces all 32 entries
    auto* cull = cam->gameObject().AddComponent<CullDistances>();
    // Only layers 0 and 1 are given. Layer 1 keeps the box at 10 and drops the one at 14; layer 20
    // goes from 7 to 0, so its box at 150 is drawn.
    cull->distances = {0, 12};
    MakeBox("One10", {0, 0, 10}, 1);
    MakeBox("One14", {0, 0, 14}, 1);
    MakeBox("Twenty150", {0, 0, 150}, 20);
    Step();
    EXPECT_FLOAT_EQ(cam->layerCullDistances[1], 12);
    EXPECT_FLOAT_EQ(cam->layerCullDistances[20], 0);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"One10", "Twenty150"}));
}

TEST_F(Cull, ADisabledOneLeavesTheCameraAloneUntilEnabled) {
    Camera* cam = MakeCamera();
    auto* cull = cam->gameObject().AddComponent<CullDistances>();
    cull->distances = {3};
    cull->enabled(false);
    Step();
    EXPECT_FLOAT_EQ(cam->layerCullDistances[0], 0);
    cull->enabled(true);
    Step();
    EXPECT_FLOAT_EQ(cam->layerCullDistances[0], 3);
}

TEST_F(Cull, WithoutACameraOrWithTooManyEntriesItSaysSoOnce) {
    // A camera does exist elsewhere by the first frame, so the message shows that only the
    // component's own object is searched.
    auto* lonely = GameObject::Create("NoCamera")->AddComponent<CullDistances>();
    lonely->distances = {5};
    Camera* cam = MakeCamera();
    auto* cull = cam->gameObject().AddComponent<CullDistances>();
    cull->distances.assign(40, 9);
    // Several frames run so that a message repeated per frame would push the counts above 1.
    RunTo(5);
    EXPECT_EQ(log_.Count("there is no Camera"), 1);
    EXPECT_EQ(log_.Count("40 distances for 32 layers"), 1);
    // The first 32 of the 40 entries still apply, up to the last layer.
    EXPECT_FLOAT_EQ(cam->layerCullDistances[31], 9);
}

}  // namespace
