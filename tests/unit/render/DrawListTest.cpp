// The draw list a view hands the backend: what goes in which batch and in what order, seen
// through a backend that keeps each view instead of drawing it (no window, no GL).
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "engine/render/detail/State.h"
#include "tests/support/Runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {
using namespace engine;
using testing_support::RuntimeTest;

class KeepingBackend final : public render::Backend {
public:
    bool draws() const override { return true; }
    void BeginFrame(int, int) override { views.clear(); }
    void DrawView(const render::ViewData& v) override { views.push_back(v); }
    uint64_t KeptShadowKey() const override { return kept; }
    std::vector<render::ViewData> views;
    uint64_t kept = 0;  // the still casters' map this backend says it holds
};

class DrawListTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        World::AddModule(&render::Module());
        render::SetDrawableSize(1280, 720);
        auto keeping = std::make_unique<KeepingBackend>();
        backend_ = keeping.get();
        render::S().backend = std::move(keeping);
    }
    void TearDown() override {
        render::UseReferencePath(false);
        render::Shutdown();
        RuntimeTest::TearDown();
        World::RemoveModule(&render::Module());
    }
    // A camera at the origin looking down +z.
    static Camera* MakeCamera() {
        GameObject* go = World::CreateObject("Camera");
        auto* cam = go->AddComponent<Camera>();
        cam->farClipPlane = 500;
        return cam;
    }
    static MeshRenderer* Make(const char* mesh, Vec3 at, float scale = 1, Color color = Color::white) {
        GameObject* go = World::CreateObject(mesh);
        go->transform().position(at);
        go->transform().localScale(Vec3(scale));
        auto* r = go->AddComponent<MeshRenderer>();
        r->mesh = mesh;
        r->material.color = color;
        return r;
    }
    static Light* MakeSun(Vec3 euler) {
        GameObject* go = World::CreateObject("Sun");
        go->transform().eulerAngles(euler);
        auto* l = go->AddComponent<Light>();
        l->type = LightType::Directional;
        l->shadows = true;
        l->shadowStrength = 1;
        return l;
    }
    const render::ViewData& Frame() {
        World::Frame(1.0 / 60);
        EXPECT_FALSE(backend_->views.empty());
        return backend_->views.at(0);
    }
    // The batch (index into opaque) whose range holds an instance placed at `at`; -1 for none.
    static int BatchAt(const render::ViewData& v, Vec3 at) {
        for (size_t b = 0; b < v.opaque.size(); ++b)
            for (uint32_t i = v.opaque[b].first; i < v.opaque[b].first + v.opaque[b].count; ++i)
                if (glm::length(Vec3(v.instances[i].model[3]) - at) < 1e-4f) return int(b);
        return -1;
    }
    KeepingBackend* backend_ = nullptr;
};

// Every renderer in view is drawn exactly once, whatever its mesh, colour, size or distance
// (and so its level of detail), and batches share no instance; the reference path draws the
// same members.
TEST_F(DrawListTest, EveryMemberOfEveryBatchIsDrawnOnce) {
    MakeCamera();
    const char* meshes[] = {"box", "sphere", "capsule", "cylinder", "cone"};
    std::vector<Vec3> placed;
    for (int i = 0; i < 60; ++i) {
        Vec3 at{float(i % 7) - 3, float(i % 3) - 1, 5.0f + float(i) * 4};
        Make(meshes[i % 5], at, 0.3f + 0.1f * float(i % 4), i % 2 ? Color::red : Color::white);
        placed.push_back(at);
    }
    for (bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "reference path" : "today's path");
        render::UseReferencePath(reference);
        const render::ViewData& v = Frame();
        std::vector<int> seen(v.instances.size(), 0);
        size_t total = 0;
        for (const render::MeshBatch& b : v.opaque) {
            ASSERT_LE(b.first + b.count, v.instances.size());
            for (uint32_t i = b.first; i < b.first + b.count; ++i) ++seen[i];
            total += b.count;
        }
        EXPECT_EQ(total, placed.size());
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
        for (Vec3 at : placed) EXPECT_GE(BatchAt(v, at), 0) << "nothing drawn at z " << at.z;
        if (!reference) {
            // The far end of the row is small enough on screen for lighter meshes.
            bool lighter = std::any_of(v.opaque.begin(), v.opaque.end(), [](auto& b) { return b.detail > 0; });
            EXPECT_TRUE(lighter);
        }
    }
}

// Opaque instances run near to far inside each batch; transparent ones are drawn after them
// (in their own list) far to near, whatever order they were made in.
TEST_F(DrawListTest, OpaqueRunsNearToFarAndTransparentFarToNearAfterIt) {
    MakeCamera();
    for (float z : {30.0f, 10.0f, 50.0f, 20.0f, 40.0f}) Make("box", {0, 0, z});
    for (float z : {15.0f, 45.0f, 25.0f}) Make("box", {1, 0, z})->material.color = {1, 1, 1, 0.5f};
    const render::ViewData& v = Frame();
    ASSERT_EQ(v.opaque.size(), 1u);
    std::vector<float> opaque, transparent;
    for (uint32_t i = v.opaque[0].first; i < v.opaque[0].first + v.opaque[0].count; ++i)
        opaque.push_back(v.instances[i].model[3][2]);
    EXPECT_EQ(opaque, (std::vector<float>{10, 20, 30, 40, 50}));
    for (const render::DrawStep& s : v.transparentSteps) {
        ASSERT_TRUE(s.mesh);
        const render::MeshBatch& b = v.transparentMeshes[s.index];
        for (uint32_t i = b.first; i < b.first + b.count; ++i) {
            EXPECT_GE(i, v.opaque[0].first + v.opaque[0].count) << "a transparent instance among the opaque ones";
            transparent.push_back(v.instances[i].model[3][2]);
        }
    }
    EXPECT_EQ(transparent, (std::vector<float>{45, 25, 15}));
}

// A model that is a long row of parts, most of it behind the camera (a hedge along the town's
// edge): only the parts in view become instances, and only parts inside the sun's box cast; with
// hidden things kept, every part is drawn as before.
TEST_F(DrawListTest, PartsOfAModelOutsideTheViewAreLeftOut) {
    MakeCamera();
    MakeSun({50, 0, 0});
    GameObject* go = World::CreateObject("Hedge row");
    auto* r = go->AddComponent<MeshRenderer>();
    std::vector<ModelPart> row;
    for (int i = 0; i < 40; ++i) {
        ModelPart p;
        p.mesh = "sphere";
        p.position = {0, 0, -300.0f + 10.0f * float(i)};
        row.push_back(p);
    }
    r->parts = row;
    auto inView = [](const render::ViewData& v) {
        std::vector<float> z;
        for (const render::MeshBatch& b : v.opaque)
            for (uint32_t i = b.first; i < b.first + b.count; ++i) z.push_back(v.instances[i].model[3][2]);
        std::sort(z.begin(), z.end());
        return z;
    };
    auto casting = [](const render::ViewData& v) {
        size_t n = 0;
        for (const auto* list : {&v.casters, &v.staticCasters})
            for (const render::MeshBatch& b : *list) n += b.count;
        return n;
    };
    const render::ViewData& v = Frame();
    // The parts from the camera's own place on, up to the far plane at 500.
    EXPECT_EQ(inView(v), (std::vector<float>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    const size_t cast = casting(v);
    EXPECT_GT(cast, 0u);
    EXPECT_LT(cast, row.size());
    render::CullHidden(false);
    const render::ViewData& whole = Frame();
    render::CullHidden(true);
    EXPECT_EQ(inView(whole).size(), row.size());
    EXPECT_EQ(casting(whole), row.size());
}

// Each opaque batch names the point lights that may reach it: a box by a lamp takes the lamp,
// one far from every lamp none, and the lamps' order in the view is kept.
TEST_F(DrawListTest, OpaqueBatchesTakeOnlyThePointLightsThatReachThem) {
    MakeCamera();
    auto lamp = [](Vec3 at, float range) {
        GameObject* go = World::CreateObject("Lamp");
        go->transform().position(at);
        auto* l = go->AddComponent<Light>();
        l->type = LightType::Point;
        l->range = range;
    };
    lamp({-4, 0, 10}, 3);  // the nearer lamp comes first in the view
    lamp({4, 0, 30}, 3);
    Make("box", {-4, 0, 12});        // by the first
    Make("box", {4, 0, 27.2f});      // just within the second's reach (its corner at 2.3)
    Make("box", {0, 0, 60});         // by neither
    Make("sphere", {-2.5f, 0, 11});  // the first's
    Make("box", {0, 0, 20}, 30);     // a big one both reach
    // Long flat streets: their spheres hold both lamps, their boxes only what they pass by.
    auto street = [](Vec3 at, float yaw) {
        MeshRenderer* r = Make("box", at);
        r->transform().localScale({40, 0.2f, 2});
        r->transform().eulerAngles({0, yaw, 0});
    };
    street({0, -1, 35}, 0);    // passes 4.1 from the second lamp
    street({-26, -1, 10}, 0);  // ends 1.35 from the first
    street({4, -1, 50}, 90);   // turned to run from under the second
    const render::ViewData& v = Frame();
    ASSERT_EQ(v.points.size(), 2u);
    auto lightsAt = [&](Vec3 at) {
        const int b = BatchAt(v, at);
        return b < 0 ? -1 : int(v.opaque[size_t(b)].lights);
    };
    EXPECT_EQ(lightsAt({-4, 0, 12}), 0b01);
    EXPECT_EQ(lightsAt({4, 0, 27.2f}), 0b10);
    EXPECT_EQ(lightsAt({0, 0, 60}), 0);
    EXPECT_EQ(lightsAt({-2.5f, 0, 11}), 0b01);
    EXPECT_EQ(lightsAt({0, 0, 20}), 0b11);
    EXPECT_EQ(lightsAt({0, -1, 35}), 0);
    EXPECT_EQ(lightsAt({-26, -1, 10}), 0b01);
    EXPECT_EQ(lightsAt({4, -1, 50}), 0b10);
    render::UseReferencePath(true);
    for (const render::MeshBatch& b : Frame().opaque) EXPECT_EQ(b.lights, 0xFF) << "the reference path lights all";
}

// A prop that moves leaves the batch it was in: a far sphere drawn light comes close and is
// drawn in full, and leaves the list when it goes behind the camera.
TEST_F(DrawListTest, AMovedPropLeavesItsBatch) {
    MakeCamera();
    MeshRenderer* ball = Make("sphere", {0, 0, 300}, 0.5f);
    Make("sphere", {2, 0, 300}, 0.5f);  // stays far
    const render::ViewData& far = Frame();
    ASSERT_EQ(far.opaque.size(), 1u);
    EXPECT_EQ(far.opaque[0].detail, 2);
    EXPECT_EQ(far.opaque[0].count, 2u);

    ball->transform().position({0, 0, 3});
    const render::ViewData& near = Frame();
    ASSERT_EQ(near.opaque.size(), 2u);
    int at = BatchAt(near, {0, 0, 3});
    ASSERT_GE(at, 0);
    EXPECT_EQ(near.opaque[size_t(at)].detail, 0);
    EXPECT_EQ(near.opaque[size_t(at)].count, 1u);
    int other = BatchAt(near, {2, 0, 300});
    ASSERT_GE(other, 0);
    EXPECT_EQ(near.opaque[size_t(other)].count, 1u);

    ball->transform().position({0, 0, -10});
    const render::ViewData& gone = Frame();
    EXPECT_EQ(BatchAt(gone, {0, 0, -10}), -1);
    ASSERT_EQ(gone.opaque.size(), 1u);
    EXPECT_EQ(gone.opaque[0].count, 1u);
}

// Shadow casters: one behind the camera, inside the shadow box but with its shadow thrown away
// from the view, is left out; one beside the view whose shadow falls into it is kept. The
// reference path keeps both.
TEST_F(DrawListTest, CastersWhoseShadowCannotReachTheViewAreLeftOut) {
    MakeCamera();
    MakeSun({45, 0, 0});  // down and towards +z: shadows fall away from a thing behind the camera
    Make("box", {0, -1, 10}, 1);
    Make("box", {0, 0, -12}, 1);  // behind the camera, shadow towards it but ending short of it
    // High beside the view, above its top edge: its shadow lands ahead, inside the view.
    Make("box", {0, 14, 8}, 1);
    auto casterAt = [](const render::ViewData& v, Vec3 at) {
        for (const render::MeshBatch& b : v.casters)
            for (uint32_t i = b.first; i < b.first + b.count; ++i)
                if (glm::length(Vec3(v.instances[i].model[3]) - at) < 1e-4f) return true;
        return false;
    };
    const render::ViewData& v = Frame();
    ASSERT_TRUE(v.shadows);
    EXPECT_TRUE(casterAt(v, {0, -1, 10}));
    EXPECT_FALSE(casterAt(v, {0, 0, -12}));
    EXPECT_TRUE(casterAt(v, {0, 14, 8}));
    render::UseReferencePath(true);
    const render::ViewData& r = Frame();
    EXPECT_TRUE(casterAt(r, {0, 0, -12}));
    EXPECT_TRUE(casterAt(r, {0, 14, 8}));
}

}  // namespace

// The still casters' kept map: casters that have stood still a second leave the per-frame list
// for the kept one, under a key that holds while nothing changes; one that moves comes back to
// the per-frame list and moves the key; a camera with nothing to cast draws no shadow pass.
TEST_F(DrawListTest, StillCastersGoToTheKeptMapUntilOneMoves) {
    MakeCamera();
    MakeSun({50, 30, 0});
    Make("box", {0, -1, 10}, 1);
    MeshRenderer* mover = Make("box", {2, 0, 12}, 1);
    Make("sphere", {-2, 0, 14}, 1);
    auto where = [](const render::ViewData& v, Vec3 at) {
        auto in = [&](const std::vector<render::MeshBatch>& list) {
            for (const render::MeshBatch& b : list)
                for (uint32_t i = b.first; i < b.first + b.count; ++i)
                    if (glm::length(Vec3(v.instances[i].model[3]) - at) < 1e-4f) return true;
            return false;
        };
        return (in(v.casters) ? 1 : 0) + (in(v.staticCasters) ? 2 : 0);  // 1 drawn each frame, 2 kept
    };
    const render::ViewData& first = Frame();
    ASSERT_TRUE(first.shadows);
    EXPECT_EQ(first.staticShadowKey, 0u) << "a key is kept only once it has held a frame";
    EXPECT_EQ(where(first, {2, 0, 12}), 1);
    for (int i = 0; i < 70; ++i) Frame();
    const render::ViewData still = Frame();
    ASSERT_NE(still.staticShadowKey, 0u);
    EXPECT_TRUE(still.casters.empty());
    for (Vec3 at : {Vec3{0, -1, 10}, Vec3{2, 0, 12}, Vec3{-2, 0, 14}}) EXPECT_EQ(where(still, at), 2);
    EXPECT_EQ(Frame().staticShadowKey, still.staticShadowKey) << "nothing changed, the key holds";

    // Moved: the frame it moves draws every caster in one map, then the moved one is drawn over
    // the kept map of the others, under a new key.
    mover->transform().position({2, 0, 11});
    const render::ViewData moved = Frame();
    EXPECT_EQ(moved.staticShadowKey, 0u);
    EXPECT_TRUE(moved.staticCasters.empty());
    for (Vec3 at : {Vec3{0, -1, 10}, Vec3{2, 0, 11}, Vec3{-2, 0, 14}}) EXPECT_EQ(where(moved, at), 1);
    const render::ViewData after = Frame();
    EXPECT_NE(after.staticShadowKey, 0u);
    EXPECT_NE(after.staticShadowKey, still.staticShadowKey);
    EXPECT_EQ(where(after, {2, 0, 11}), 1);
    EXPECT_EQ(where(after, {0, -1, 10}), 2);

    // A change of a still caster that is not a move (it stops casting) moves the key too.
    mover->castShadows = false;
    for (int i = 0; i < 70; ++i) Frame();
    const render::ViewData settled = Frame();
    EXPECT_EQ(where(settled, {2, 0, 11}), 0);
    ASSERT_NE(settled.staticShadowKey, 0u);
    for (MeshRenderer* r : render::S().meshes.items) r->castShadows = false;
    const render::ViewData none = Frame();
    EXPECT_FALSE(none.shadows) << "nothing casts: no shadow pass";
    EXPECT_EQ(none.staticShadowKey, 0u);
}

// The sun's box moves in steps: a camera turning a little keeps it, and the kept map with it,
// with the view's shadow reach inside it at every turn; still casters are chosen by the box, so
// that the one behind the camera stays in the map as the view swings past it. A backend that holds
// the map is not sent its list again.
TEST_F(DrawListTest, TheKeptMapOutlastsALittleTurnOfTheCamera) {
    Camera* cam = MakeCamera();
    MakeSun({50, 30, 0});
    Make("box", {0, -1, 10}, 1);
    Make("box", {0, 0, -12}, 1);  // behind the camera
    for (int i = 0; i < 70; ++i) Frame();
    const render::ViewData still = Frame();
    ASSERT_NE(still.staticShadowKey, 0u);
    EXPECT_EQ(still.staticCasters.size(), 1u);
    ASSERT_EQ(still.staticCasters[0].count, 2u) << "the box behind the camera is in the kept map";

    // The part of the view shadows reach, in the box's clip space, from the camera's corners.
    auto inside = [&](const render::ViewData& v) {
        for (float z : {cam->nearClipPlane, 60.0f})
            for (float y : {0.0f, 1.0f})
                for (float x : {0.0f, 1.0f}) {
                    const Vec4 c = v.shadowViewProj * Vec4(cam->ViewportToWorldPoint({x, y, z}), 1);
                    if (std::abs(c.x) > 1 || std::abs(c.y) > 1 || std::abs(c.z) > 1) return false;
                }
        return true;
    };
    EXPECT_TRUE(inside(still));
    int kept = 0;
    for (int degrees = 1; degrees <= 12; ++degrees) {
        cam->transform().eulerAngles({0, float(degrees), 0});
        const render::ViewData turned = Frame();
        EXPECT_TRUE(inside(turned)) << degrees << " degrees";
        kept += turned.staticShadowKey == still.staticShadowKey;
    }
    EXPECT_GE(kept, 6) << "the box moved at most a few times in twelve degrees";

    cam->transform().eulerAngles({0, 0, 0});
    Frame();
    ASSERT_EQ(Frame().staticShadowKey, still.staticShadowKey);
    backend_->kept = still.staticShadowKey;
    const render::ViewData held = Frame();
    EXPECT_TRUE(held.shadows);
    EXPECT_EQ(held.staticShadowKey, still.staticShadowKey);
    EXPECT_TRUE(held.staticCasters.empty()) << "the backend holds the map";
    backend_->kept = 0;
    EXPECT_EQ(Frame().staticCasters.size(), 1u) << "a backend without it is sent the list";

    cam->transform().position({40, 0, 0});
    EXPECT_NE(Frame().shadowViewProj, still.shadowViewProj) << "a long walk moves the box";
}
