// Cameras, culling and the renderer's bookkeeping with the null backend: no window, no GL.
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "tests/support/RenderedWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
using namespace engine;

// Each test builds a small scene with MakeCamera() and MakeBox(), runs frames, and reads what the
// renderer recorded through Drawn() or render::LastFrame(). Nothing is drawn to a window, so the
// record of the last frame is the evidence: after a change, a frame must run before Drawn() can
// show its effect.
class RenderBookkeepingTest : public testing_support::RenderedWorldTest {
protected:
    // With zero angles the camera looks along +z with +x to its right. Other settings stay at the
    // component's defaults, and the expected numbers below depend on them: a near plane at 0.3, a
    // 60 degree vertical view angle and an orthographic half-height of 5.
    static Camera* MakeCamera(const char* name, Vec3 pos, Vec3 euler, bool ortho = false) {
        GameObject* go = World::CreateObject(name);
        go->transform().position(pos);
        go->transform().eulerAngles(euler);
        auto* cam = go->AddComponent<Camera>();
        cam->orthographic = ortho;
        return cam;
    }
    // Sets neither mesh nor parts, so a bare renderer is placed, culled and listed by its default
    // extent. Tests that need a particular shape fill in parts afterwards.
    static MeshRenderer* MakeBox(const char* name, Vec3 pos, int layer = 0) {
        GameObject* go = World::CreateObject(name);
        go->transform().position(pos);
        go->layer(layer);
        return go->AddComponent<MeshRenderer>();
    }
    // The view index follows render order, not creation order: with two cameras, the one of lower
    // depth is view 0. An index past the last view gives an empty list, just as a view that drew
    // nothing does.
    static std::vector<std::string> Drawn(size_t view = 0) {
        std::vector<std::string> names;
        const auto& views = render::LastFrame().views;
        if (view < views.size())
            for (const Component* c : views[view].drawn) names.push_back(c->name());
        // Draw order is not under test here, so names are sorted. Expected lists must therefore be
        // written in alphabetical order.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Compares the length of the difference, not each component. The same 1e-3 limit serves world
// units, unit directions and pixels, depending on the caller.
void ExpectNear(Vec3 a, Vec3 b, const std::string& what) {
    EXPECT_LT(glm::length(a - b), 1e-3f) << what << ": got (" << a.x << ", " << a.y << ", " << a.z << "), want (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// Pixels are counted from the bottom-left corner with y upwards, on a 1280 by 720 screen: (640,
// 360) is the centre and (640, 720) the top edge.
TEST_F(RenderBookkeepingTest, ScreenPointToRayThroughKnownPixels) {
    // t is half the view's height at distance 1, about 0.577 for a 60 degree angle. Times the
    // aspect of about 1.778 it gives half the width, about 1.026. half is the orthographic
    // half-width, 5 * 1.778, about 8.889.
    const float t = std::tan(glm::radians(30.0f)), aspect = 1280.0f / 720.0f, half = 5 * aspect;
    struct Case {
        const char* what;
        bool ortho;
        Vec3 position, euler, pixel, origin, direction;
    };
    // A ray starts on the near plane, not at the camera. For the bottom-left corner the offset is
    // (-1.026, -0.577, 1) * 0.3, about (-0.308, -0.173, 0.3), so from (1, 2, 3) the origin is
    // about (0.692, 1.827, 3.3). Orthographic rays all share the camera's direction and only their
    // origins shift. A 90 degree turn about y sends forward to +x and right to -z, which is why
    // the right edge then lies at z = -half.
    const Case cases[] = {
        {"perspective centre", false, {0, 0, 0}, {0, 0, 0}, {640, 360, 0}, {0, 0, 0.3f}, {0, 0, 1}},
        {"perspective top edge",
         false,
         {0, 0, 0},
         {0, 0, 0},
         {640, 720, 0},
         Vec3(0, t, 1) * 0.3f,
         glm::normalize(Vec3(0, t, 1))},
        {"perspective bottom-left corner",
         false,
         {1, 2, 3},
         {0, 0, 0},
         {0, 0, 0},
         Vec3(1, 2, 3) + Vec3(-t * aspect, -t, 1) * 0.3f,
         glm::normalize(Vec3(-t * aspect, -t, 1))},
        {"perspective turned right", false, {0, 0, 0}, {0, 90, 0}, {640, 360, 0}, {0.3f, 0, 0}, {1, 0, 0}},
        {"perspective looking down", false, {0, 10, 0}, {90, 0, 0}, {640, 360, 0}, {0, 9.7f, 0}, {0, -1, 0}},
        {"orthographic centre", true, {0, 0, 0}, {0, 0, 0}, {640, 360, 0}, {0, 0, 0.3f}, {0, 0, 1}},
        {"orthographic top-right corner", true, {0, 0, 0}, {0, 0, 0}, {1280, 720, 0}, {half, 5, 0.3f}, {0, 0, 1}},
        {"orthographic turned right", true, {0, 0, 0}, {0, 90, 0}, {1280, 360, 0}, {0.3f, 0, -half}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        Camera* cam = MakeCamera(c.what, c.position, c.euler, c.ortho);
        Ray r = cam->ScreenPointToRay(c.pixel);
        ExpectNear(r.origin, c.origin, std::string(c.what) + " origin");
        ExpectNear(r.direction, c.direction, std::string(c.what) + " direction");
        // And back: a point on the ray lands on the same pixel, at its depth.
        Vec3 back = cam->WorldToScreenPoint(r.GetPoint(10));
        // WorldToScreenPoint() returns the depth in z, while the case's pixel has z = 0, so only x
        // and y are compared.
        ExpectNear({back.x, back.y, 0}, {c.pixel.x, c.pixel.y, 0}, std::string(c.what) + " back to the screen");
        // Destruction is carried out as a frame runs, so one frame is run to clear this camera
        // away before the next case makes its own.
        World::Destroy(&cam->gameObject());
        RunFrames(1);
    }
}

// For screen and viewport points alike, z is the distance from the camera along its view, not from
// the near plane.
TEST_F(RenderBookkeepingTest, ViewportRectAndDepthPlacePointsOnScreen) {
    Camera* cam = MakeCamera("Right half", {0, 0, 0}, {0, 0, 0});
    // The rect is in fractions of the screen: x runs from 640 to 1280, so the middle of the view
    // is pixel 960, not 640. Viewport coordinates are relative to this rect, so (0.5, 0.5) below
    // is that same middle.
    cam->rect = {0.5f, 0, 0.5f, 1};
    ExpectNear(cam->WorldToScreenPoint({0, 0, 7}), {960, 360, 7}, "centre of the right half");
    ExpectNear(cam->ScreenToWorldPoint({960, 360, 7}), {0, 0, 7}, "and back");
    ExpectNear(cam->ViewportToWorldPoint({0.5f, 0.5f, 2}), {0, 0, 2}, "viewport centre");
}

// The untagged camera is made before the tagged ones, so being first in the world is not enough to
// become main. The answers change as soon as a camera is disabled; no frame has to run in between.
TEST_F(RenderBookkeepingTest, MainCameraIsTheFirstEnabledOneTaggedMainCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* other = MakeCamera("Gui", {0, 0, 0}, {0, 0, 0});
    Camera* first = MakeCamera("Game", {0, 0, 0}, {0, 0, 0});
    Camera* second = MakeCamera("Spare", {0, 0, 0}, {0, 0, 0});
    first->gameObject().tag("MainCamera");
    second->gameObject().tag("MainCamera");
    EXPECT_EQ(Camera::main(), first);
    first->enabled(false);
    EXPECT_EQ(Camera::main(), second);
    // The list leaves out disabled cameras but keeps untagged ones, in the order they were made.
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{other, second}));
}

// The cameras are made in an order that differs from their depth order, so the expected list can
// only come from sorting by depth, lowest first.
TEST_F(RenderBookkeepingTest, CamerasRenderInDepthOrder) {
    MakeCamera("Late", {0, 0, 0}, {0, 0, 0})->depth = 1;
    MakeCamera("Early", {0, 0, 0}, {0, 0, 0})->depth = -1;
    MakeCamera("Middle", {0, 0, 0}, {0, 0, 0})->depth = 0;
    RunFrames(1);
    std::vector<std::string> order;
    for (auto& v : render::LastFrame().views) order.push_back(v.camera->name());
    EXPECT_EQ(order, (std::vector<std::string>{"Early", "Middle", "Late"}));
}

TEST_F(RenderBookkeepingTest, CameraDrawsOnlyWhatItsMaskFrustumAndDistancesAllow) {
    Camera* cam = MakeCamera("Camera", {0, 0, 0}, {0, 0, 0});
    cam->farClipPlane = 100;
    // Clears bit 8 alone, so every layer but 8 is seen.
    cam->cullingMask.value = ~(1 << 8);
    // Layer 9 is cut off at 20, well short of the far plane at 100: a box at 15 is drawn and one
    // at 30 is not. Layers whose entry is left alone reach to the far plane.
    cam->layerCullDistances[9] = 20;
    struct Case {
        const char* name;
        Vec3 position;
        int layer;
        bool enabled;
    };
    // At z = 10 the view reaches about 10.26 to each side, so x = -40 is well outside. The box
    // centred at 100.4 must still be drawn, because its near side reaches back inside 100: culling
    // tests the extent, not the centre.
    const Case cases[] = {
        {"ahead", {0, 0, 10}, 0, true},
        {"behind", {0, 0, -10}, 0, true},
        {"far left, outside the view", {-40, 0, 10}, 0, true},
        {"masked layer", {0, 0, 10}, 8, true},
        {"beyond the far plane", {0, 0, 150}, 0, true},
        {"near on a short layer", {0, 0, 15}, 9, true},
        {"far on a short layer", {0, 0, 30}, 9, true},
        {"disabled", {0, 0, 10}, 0, false},
        {"straddling the far plane", {0, 0, 100.4f}, 0, true},
    };
    std::vector<MeshRenderer*> renderers;
    for (const Case& c : cases) {
        renderers.push_back(MakeBox(c.name, c.position, c.layer));
        renderers.back()->enabled(c.enabled);
    }
    RunFrames(1);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"ahead", "near on a short layer", "straddling the far plane"}));
    // isVisible() reports the outcome of the frame just run, so it is asked only after
    // RunFrames().
    EXPECT_TRUE(renderers[0]->isVisible());
    EXPECT_FALSE(renderers[1]->isVisible());

    // The far plane can move while running.
    cam->farClipPlane = 200;
    RunFrames(1);
    // The box at 150 comes in, but the one at 30 on layer 9 stays out: its layer's limit of 20
    // still holds however far the far plane is.
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"ahead", "beyond the far plane", "near on a short layer",
                                                 "straddling the far plane"}));
}

TEST_F(RenderBookkeepingTest, ModelsCullByTheirWholeExtent) {
    // A long model whose origin is outside the view but whose far end reaches into it.
    Camera* cam = MakeCamera("Camera", {0, 0, 0}, {0, 0, 0});
    (void)cam;
    MeshRenderer* r = MakeBox("Train", {-30, 0, 10});
    // The part is centred 15 to the right of the origin and is 30 long, so in the world it spans x
    // from -30 to 0 and reaches the middle of the view. The lone box at the same origin has no
    // such part and stays outside.
    r->parts = {ModelPart{"box", {15, 0, 0}, Quaternion::identity, {30, 1, 1}, Color::red}};
    MakeBox("Lone box", {-30, 0, 10});
    RunFrames(1);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"Train"}));
}

// Bounds are kept from frame to frame: every change that moves or grows what is drawn must reach
// them. Each case starts with a box at (40, 0, 10), right of the view, under a parent at (0, 0, 10).
TEST_F(RenderBookkeepingTest, KeptBoundsFollowEveryChange) {
    // The changes are plain function pointers, so they capture nothing and work only on what they
    // are handed: the renderer, its parent, and a second object at (-40, 0, 10) that can become
    // its parent.
    struct Case {
        const char* name;
        void (*change)(MeshRenderer& r, Transform& parent, Transform& other);
    };
    // The view reaches about 10.26 to each side at z = 10, and each change brings the box within
    // that. Moving the parent to -40 puts it at x = 0, as does hanging it under the other object
    // with its local position kept. Scaling the parent by 0.1 puts it at 40 * 0.1 = 4. A width of
    // 100 leaves the centre at 40 but stretches the box from -10 to 90.
    const Case cases[] = {
        {"own position",
         [](MeshRenderer& r, Transform&, Transform&) {
             r.transform().localPosition({0, 0, 0});
         }},
        {"parent's position",
         [](MeshRenderer&, Transform& p, Transform&) {
             p.position({-40, 0, 10});
         }},
        {"parent's scale",
         [](MeshRenderer&, Transform& p, Transform&) {
             p.localScale({0.1f, 1, 1});
         }},
        {"own scale",
         [](MeshRenderer& r, Transform&, Transform&) {
             r.transform().localScale({100, 1, 1});
         }},
        {"a model part's scale",
         [](MeshRenderer& r, Transform&, Transform&) {
             // This case changes the model itself while no transform moves, so the new bounds
             // cannot come from watching transforms. The part is written in place and
             // RefreshModel() is called after it.
             r.parts.edit()[0].scale = {100, 1, 1};
             r.RefreshModel();
         }},
        {"another parent", [](MeshRenderer& r, Transform&, Transform& o) { r.transform().SetParent(&o, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        // The reset gives each case an empty world, and the render module is added again so that
        // the frames run below are recorded for Drawn().
        World::AddModule(&render::Module());
        MakeCamera("Camera", {0, 0, 0}, {0, 0, 0});
        GameObject* parent = World::CreateObject("Parent");
        parent->transform().position({0, 0, 10});
        GameObject* other = World::CreateObject("Other");
        other->transform().position({-40, 0, 10});
        MeshRenderer* r = MakeBox("Box", {0, 0, 0});
        // Passing false keeps the local placement instead of the world one, so the box follows the
        // parent to z = 10 and the local x of 40 set next becomes its world x.
        r->transform().SetParent(&parent->transform(), false);
        r->transform().localPosition({40, 0, 0});
        // One part must exist before the change runs, because the model part case edits element 0.
        r->parts = {ModelPart{}};
        RunFrames(4);  // long enough to rest
        EXPECT_TRUE(Drawn().empty());
        c.change(*r, parent->transform(), other->transform());
        RunFrames(1);
        EXPECT_EQ(Drawn(), (std::vector<std::string>{"Box"}));
        // And back out of view, the other way.
        parent->transform().position({300, 0, 10});
        // Both possible parents move, since the last case has hung the box under the other one.
        // Even the box stretched to 100 then starts at 340 - 50 = 290, far outside the view.
        other->transform().position({300, 0, 10});
        RunFrames(1);
        EXPECT_TRUE(Drawn().empty());
    }
}

// A camera that does not see a renderer's layer never works its bounds out: not even its model is
// looked up (an unknown mesh is reported only once some camera sees its layer).
TEST_F(RenderBookkeepingTest, RendererOnAnUnseenLayerIsNeverBounded) {
    Camera* cam = MakeCamera("Camera", {0, 0, 0}, {0, 0, 0});
    cam->cullingMask.value = ~(1 << 8);
    MeshRenderer* r = MakeBox("Hidden", {0, 0, 10}, 8);
    r->mesh = "no_such_mesh_on_layer_eight";
    RunFrames(3);
    EXPECT_TRUE(Drawn().empty());
    // The missing mesh serves as a probe: a warning would show that the model had been looked up,
    // so no warning means that no bounds were worked out.
    EXPECT_EQ(log_.Count("no_such_mesh_on_layer_eight"), 0);
    cam->cullingMask.value = ~0;
    RunFrames(1);
    // An unknown mesh does not keep the renderer from being bounded and drawn; it costs one
    // warning, when the mask first lets the layer through.
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"Hidden"}));
    EXPECT_EQ(log_.Count("no_such_mesh_on_layer_eight"), 1);
    // Layers written while it rests, kept still and seen.
    cam->cullingMask.value = ~(1 << 8);
    RunFrames(1);
    EXPECT_TRUE(Drawn().empty());
    r->gameObject().layer(7);
    // Several frames let the renderer rest again while it is seen, so the move back to layer 8 is
    // tested on kept bounds. That change must take effect within a single frame although nothing
    // has moved.
    RunFrames(4);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"Hidden"}));
    r->gameObject().layer(8);
    RunFrames(1);
    EXPECT_TRUE(Drawn().empty());
}

// Sprites and world texts keep their bounds too, until their transform or their own extent
// changes. Each case starts with the thing at (40, 0, 10), right of the world camera's view,
// under a parent at (0, 0, 10); the interface camera, at (40, 0, 0), sees only layer 5.
TEST_F(RenderBookkeepingTest, FlatThingsKeptBoundsFollowEveryChange) {
    using Make = Renderer* (*)(GameObject&);
    // Every case runs once for each kind. The explicit return type is needed: a lambda returning
    // SpriteRenderer* or TextMesh* would not convert to the Make pointer type.
    const std::pair<const char*, Make> kinds[] = {
        {"sprite", [](GameObject& go) -> Renderer* { return go.AddComponent<SpriteRenderer>(); }},
        {"text",
         [](GameObject& go) -> Renderer* {
             auto* t = go.AddComponent<TextMesh>();
             t->text = "Hi";
             return t;
         }},
    };
    struct Case {
        const char* name;
        void (*change)(Renderer& r, Transform& parent, Transform& other);
        bool onInterface;  // seen by the interface camera instead of the world one
    };
    // The position, scale and parent cases work out as for boxes: the thing ends at x = 0 or x =
    // 4. The layer case does not move it at all: at (40, 0, 10) it is already straight ahead of
    // the interface camera, and only the mask kept it out.
    const Case cases[] = {
        {"own position",
         [](Renderer& r, Transform&, Transform&) {
             r.transform().localPosition({0, 0, 0});
         },
         false},
        {"parent's position",
         [](Renderer&, Transform& p, Transform&) {
             p.position({-40, 0, 10});
         },
         false},
        {"parent's scale",
         [](Renderer&, Transform& p, Transform&) {
             p.localScale({0.1f, 1, 1});
         },
         false},
        {"own extent",
         [](Renderer& r, Transform&, Transform&) {
             // The field that sets the extent differs by kind. A sprite 100 wide centred at 40
             // reaches from -10 to 90; the text has to grow until it passes the view's edge at
             // about x = 10.
             if (auto* sprite = dynamic_cast<SpriteRenderer*>(&r))
                 sprite->size = {100, 1};
             else
                 static_cast<TextMesh&>(r).text = std::string(40, 'W');
         },
         false},
        {"another parent", [](Renderer& r, Transform&, Transform& o) { r.transform().SetParent(&o, false); }, false},
        {"another layer", [](Renderer& r, Transform&, Transform&) { r.gameObject().layer(5); }, true},
    };
    const std::vector<std::string> none, thing{"Thing"};
    for (const auto& [kind, make] : kinds)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + c.name);
            World::Reset();
            World::AddModule(&render::Module());
            Camera* world = MakeCamera("World", {0, 0, 0}, {0, 0, 0});
            // The two masks are complements, so no layer is seen by both cameras and a thing can
            // appear in only one of the two views.
            world->cullingMask.value = ~(1 << 5);
            Camera* ui = MakeCamera("Interface", {40, 0, 0}, {0, 0, 0});
            ui->cullingMask.value = 1 << 5;
            // A higher depth than the world camera's makes this the second view, which is why
            // Drawn(1) below is the interface and Drawn(0) the world.
            ui->depth = 1;
            GameObject* parent = World::CreateObject("Parent");
            parent->transform().position({0, 0, 10});
            GameObject* other = World::CreateObject("Other");
            other->transform().position({-40, 0, 10});
            GameObject* go = World::CreateObject("Thing");
            go->transform().SetParent(&parent->transform(), false);
            go->transform().localPosition({40, 0, 0});
            Renderer* r = make(*go);
            RunFrames(4);
            EXPECT_EQ(Drawn(0), none);
            EXPECT_EQ(Drawn(1), none);
            c.change(*r, parent->transform(), other->transform());
            RunFrames(1);
            EXPECT_EQ(Drawn(0), c.onInterface ? none : thing);
            EXPECT_EQ(Drawn(1), c.onInterface ? thing : none);
            // Being drawn by either camera is enough to count as visible.
            EXPECT_TRUE(r->isVisible());
            // And back out of view, the other way.
            parent->transform().position({300, 0, 10});
            // The thing ends at x = 300 or beyond, which is also outside the interface camera's
            // view from x = 40.
            other->transform().position({300, 0, 10});
            RunFrames(1);
            EXPECT_EQ(Drawn(0), none);
            EXPECT_EQ(Drawn(1), none);
        }
}

// One bad value does not spoil the rest: the scene still loads, the good settings apply, and each
// bad one keeps its default and is logged once under its path.
TEST_F(RenderBookkeepingTest, SceneRenderSettingsApplyAndBadOnesAreReported) {
    // The mode "fast" is not a known one and "far" is not a number, so these two must fall back to
    // Linear and 250. The ambient colour has only three numbers, and its alpha becomes 1.
    auto file = WriteFile("scene.json", R"({
        "settings": {"render": {"ambientLight": [0.1, 0.2, 0.3], "fog": true, "fogMode": "fast",
                                "fogEndDistance": "far", "fogDensity": 0.05}},
        "objects": []})");
    ASSERT_TRUE(World::LoadSceneNow(file.string()));
    EXPECT_EQ(RenderSettings::ambientLight, Color(0.1f, 0.2f, 0.3f, 1));
    EXPECT_TRUE(RenderSettings::fog);
    EXPECT_FLOAT_EQ(RenderSettings::fogDensity, 0.05f);
    EXPECT_EQ(RenderSettings::fogMode, FogMode::Linear);
    EXPECT_FLOAT_EQ(RenderSettings::fogEndDistance, 250);
    EXPECT_EQ(log_.Count("/render/fogMode"), 1);
    EXPECT_EQ(log_.Count("/render/fogEndDistance"), 1);
    // The next scene starts from the defaults.
    auto plain = WriteFile("plain.json", R"({"objects": []})");
    ASSERT_TRUE(World::LoadSceneNow(plain.string()));
    EXPECT_FALSE(RenderSettings::fog);
}

// A width of 0 is refused as a whole: the width stays at the 800 set before, and one message is
// logged.
TEST_F(RenderBookkeepingTest, ScreenSizeAndSleepTimeout) {
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(Screen::height(), 720);
    Screen::SetResolution(800, 600, false);
    EXPECT_EQ(Screen::width(), 800);
    Screen::SetResolution(0, 600, false);
    EXPECT_EQ(Screen::width(), 800);
    EXPECT_EQ(log_.Count("refused"), 1);
    Screen::sleepTimeout(SleepTimeout::NeverSleep);
    EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::NeverSleep);
    // Puts back the 1280 by 720 that the pixel positions in the other tests are worked out for.
    render::SetDrawableSize(1280, 720);
}

// --- particles --------------------------------------------------------------------------------

TEST_F(RenderBookkeepingTest, ParticleEffectsPlayForTheirDurationAndStop) {
    struct Case {
        const char* preset;
        bool loop;
        float duration;
        // A negative doneBy marks an effect that does not end by itself and has to be stopped by
        // the test.
        float stillPlayingAt, doneBy;  // seconds
    };
    const Case cases[] = {
        {"explosion", false, 0.2f, 0.5f, 1.5f},  // a burst, then the particles' lives
        {"splash", false, 0.1f, 0.3f, 1.0f},
        {"fire", false, 1.0f, 0.9f, 2.2f},
        {"pee", true, 0.5f, 3.0f, -1},  // loops until stopped
    };
    for (const Case& c : cases) {
        World::Reset();
        GameObject* go = World::CreateObject(c.preset);
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->preset = c.preset;
        ps->loop = c.loop;
        ps->duration = c.duration;
        ps->playOnAwake = false;
        go->SetActive(true);  // the preset applies when the effect wakes
        EXPECT_FALSE(ps->isPlaying()) << c.preset;
        ps->Play();
        float t = 0;
        // The peak is kept rather than the last count, so that the limit of maxParticles is
        // checked over the whole run and not just at its end.
        int most = 0;
        while (t < c.stillPlayingAt) {
            RunFrames(1, 0.02);
            t += 0.02f;
            most = std::max(most, ps->particleCount());
        }
        EXPECT_TRUE(ps->isPlaying()) << c.preset;
        EXPECT_GT(most, 0) << c.preset;
        EXPECT_LE(most, ps->look.maxParticles) << c.preset;
        // Stop() ends the emission, but particles already in the air may live on. The looping
        // effect therefore gets two more seconds, from about 3 to about 5, before it must be
        // empty.
        if (c.doneBy < 0) ps->Stop();
        float limit = c.doneBy < 0 ? t + 2 : c.doneBy;
        while (t < limit) {
            RunFrames(1, 0.02);
            t += 0.02f;
        }
        EXPECT_FALSE(ps->isPlaying()) << c.preset;
        EXPECT_EQ(ps->particleCount(), 0) << c.preset;
    }
}

// ApplyPreset() is called directly here, on the component's own look, so its return value can be
// checked along with the unchanged rate. The warning quotes the name as it was passed.
TEST_F(RenderBookkeepingTest, UnknownParticlePresetKeepsTheLookWithOneWarning) {
    auto* ps = World::CreateObject("Smoke")->AddComponent<ParticleSystem>();
    ParticleLook look = ps->look;
    EXPECT_FALSE(ParticleSystem::ApplyPreset("smoke", ps->look));
    EXPECT_EQ(ps->look.rate, look.rate);
    EXPECT_EQ(log_.Count("'smoke'"), 1);
}

TEST_F(RenderBookkeepingTest, PausedGameFreezesParticles) {
    GameObject* go = World::CreateObject("Fire");
    // The object is inactive while the fields are set, because the preset is read when the effect
    // wakes.
    go->SetActive(false);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->preset = "fire";
    ps->loop = true;
    go->SetActive(true);
    RunFrames(10);
    float t = ps->time();
    Time::timeScale(0);
    RunFrames(10);
    // Compared exactly: with the time scale at 0, ten frames must not advance the effect by even a
    // rounding error.
    EXPECT_EQ(ps->time(), t);
    // The time scale is global and would outlast this test, leaving later ones with a stopped
    // clock.
    Time::timeScale(1);
}

}  // namespace
