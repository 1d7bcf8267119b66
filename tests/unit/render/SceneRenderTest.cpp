// Real frames: a small lit scene rendered with GL on Mesa's software renderer in a private X
// server, written as PNG by the screenshot runner, and checked where things should be.
#include "engine/app/Windowed.h"
#include "engine/render/Draw2D.h"
#include "engine/net/Picture.h"
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "game/GameInfo.h"
#include "tests/support/GameBuildSettings.h"
#include "tests/support/Runtime.h"
#include "tests/unit/render/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {
using namespace engine;
using testing_support::RuntimeTest;

// The camera of the scene below, for working out where things land on the picture.
constexpr Vec3 kCameraPosition{0, 5, -9};
constexpr Vec3 kCameraAngles{25, 0, 0};

const char* kScene = R"({
  "settings": {"render": {"ambientLight": [0.35, 0.35, 0.35], "fog": false}},
  "objects": [
    {"name": "Camera", "tag": "MainCamera", "position": [0, 5, -9], "rotation": [25, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"name": "Sun", "rotation": [45, 90, 0],
     "components": [{"type": "Light", "lightType": "Directional", "shadows": true, "shadowStrength": 0.8}]},
    {"name": "Ground", "scale": [3, 1, 3],
     "components": [{"type": "MeshRenderer", "mesh": "plane", "material": {"color": [0.6, 0.6, 0.6]}}]},
    {"name": "Box", "position": [0, 1, 0], "scale": [2, 2, 2],
     "components": [{"type": "MeshRenderer", "mesh": "box", "material": {"color": [0.9, 0.1, 0.1]}}]},
    {"name": "Label", "position": [-3.5, 3.2, 0],
     "components": [{"type": "TextMesh", "text": "Hi м’", "color": [1, 1, 1, 1], "characterSize": 1, "fontSize": 10}]},
    {"name": "Badge", "position": [3.5, 2.8, 0],
     "components": [{"type": "SpriteRenderer", "color": [0.1, 0.2, 1, 1], "size": [1.5, 1.5]}]}
  ]
})";

// Draws the overlay the interface kit will build on: a rectangle, a bar filled halfway, text.
class OverlayProbe : public Behaviour {
public:
    void OnGUI() override {
        Draw2D::Rect({20, 20, 200, 60}, {0, 1, 0, 1});
        Draw2D::FilledImage({20, 100, 400, 40}, {}, {1, 1, 0, 1}, {Draw2D::FillMethod::Horizontal, 0.5f});
        Draw2D::TextStyle style;
        style.size = 48;
        style.color = {1, 0, 1, 1};
        Draw2D::Text({20, 160, 600, 80}, "Жм’ ok", style);
    }
};
ENGINE_COMPONENT(OverlayProbe) {}

// Slides its object along x a little each frame: a shadow caster that never rests.
class Slider : public Behaviour {
public:
    void Update() override { transform().position(transform().position() + Vec3(0.02f, 0, 0)); }
};
ENGINE_COMPONENT(Slider) {}

struct Rgb {
    float r, g, b;
    float luma() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
};

class SceneRenderTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        App::SetGame(testing_support::GameSettingsOnly());
        std::string why;
        if (!testing_support::XvfbDisplay::Ensure(why)) GTEST_SKIP() << why;
    }
    void TearDown() override {
        App::SetGame({});
        RuntimeTest::TearDown();
    }

    bool Render(const std::string& scene, int frames = 3, const std::string& configDir = {}) {
        RunOptions o;
        o.configDir = configDir;
        o.scene = WriteFile("scene.json", scene).string();
        o.screenshot = (dir_ / "shot.png").string();
        o.saveDir = (dir_ / "save").string();
        o.frames = frames;
        if (App::RunScreenshot(o) != 0) return false;
        std::ifstream in(o.screenshot, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        picture_ = DecodeImage(bytes);
        return !picture_.empty();
    }

    // The mean colour of a few pixels around where a world point lands.
    Rgb At(Vec3 world) {
        World::Reset();
        render::SetDrawableSize(picture_.width, picture_.height);
        GameObject* go = World::CreateObject("Probe camera");
        go->transform().position(kCameraPosition);
        go->transform().eulerAngles(kCameraAngles);
        Vec3 s = go->AddComponent<Camera>()->WorldToScreenPoint(world);
        return Mean(int(s.x), picture_.height - 1 - int(s.y), 2);
    }

    Rgb Mean(int cx, int cy, int radius) const {
        Rgb sum{0, 0, 0};
        int n = 0;
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x) {
                if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) continue;
                const uint8_t* p = &picture_.rgba[(size_t(y) * size_t(picture_.width) + size_t(x)) * 4];
                sum.r += p[0], sum.g += p[1], sum.b += p[2];
                ++n;
            }
        return n ? Rgb{sum.r / float(n), sum.g / float(n), sum.b / float(n)} : sum;
    }

    // Pixels whose colour differs between two pictures of one size.
    static size_t DifferingPixels(const Picture& a, const Picture& b) {
        EXPECT_EQ(a.rgba.size(), b.rgba.size());
        size_t differ = 0;
        for (size_t i = 0; i + 3 < std::min(a.rgba.size(), b.rgba.size()); i += 4)
            differ += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2];
        return differ;
    }

    Picture picture_;
};

TEST_F(SceneRenderTest, LitBoxCastsAShadowBesideTextAndSprite) {
    ASSERT_TRUE(Render(kScene));
    ASSERT_EQ(picture_.width, 1280);
    ASSERT_EQ(picture_.height, 720);

    // Not blank: the picture has sky, ground and things on it.
    float lo = 255, hi = 0;
    for (int y = 0; y < picture_.height; y += 8)
        for (int x = 0; x < picture_.width; x += 8) {
            float l = Mean(x, y, 0).luma();
            lo = std::min(lo, l), hi = std::max(hi, l);
        }
    EXPECT_GT(hi - lo, 100) << "the picture is nearly one colour";

    Rgb box = At({0, 2, -0.5f});  // top face, lit by the sun
    EXPECT_GT(box.r, 150);
    EXPECT_GT(box.r, 3 * box.g);
    EXPECT_GT(box.r, 3 * box.b);

    // The sun shines towards +x: the box's shadow lies on the ground to its right.
    Rgb shadow = At({2, 0, 0});
    Rgb lit = At({2, 0, -3});
    EXPECT_LT(shadow.luma(), 0.7f * lit.luma()) << "shadow " << shadow.luma() << ", lit ground " << lit.luma();
    EXPECT_GT(lit.luma(), 100);

    Rgb sprite = At({3.5f, 2.8f, 0});
    EXPECT_GT(sprite.b, 200);
    EXPECT_LT(sprite.r, 60);

    // The label: white glyph pixels around where it stands.
    Vec3 c = [&] {
        World::Reset();
        GameObject* go = World::CreateObject("Probe camera");
        go->transform().position(kCameraPosition);
        go->transform().eulerAngles(kCameraAngles);
        return go->AddComponent<Camera>()->WorldToScreenPoint({-3.5f, 3.2f, 0});
    }();
    int white = 0;
    for (int y = -60; y <= 60; ++y)
        for (int x = -150; x <= 150; ++x) {
            Rgb p = Mean(int(c.x) + x, picture_.height - 1 - int(c.y) + y, 0);
            white += p.r > 230 && p.g > 230 && p.b > 230;
        }
    EXPECT_GT(white, 100) << "no text drawn around the label";
    // The picture is what the screen showed: opaque everywhere, whatever blending left in alpha.
    bool opaque = true;
    for (size_t i = 3; i < picture_.rgba.size(); i += 4) opaque = opaque && picture_.rgba[i] == 255;
    EXPECT_TRUE(opaque);
}

// The player's picture settings: below full resolution the world's view is drawn small and
// stretched, so its edges soften, while a view drawn over it (on-screen controls) stays exact;
// shadows can be switched off.
TEST_F(SceneRenderTest, TheResolutionScaleSoftensTheWorldButNotTheControlsAndShadowsSwitchOff) {
    std::string scene = kScene;
    // A second camera, drawn over the first, sees only a sprite far above the scene.
    scene.insert(scene.rfind(']'), R"(,
    {"name": "Controls", "position": [0, 100, -5],
     "components": [{"type": "Camera", "clearFlags": "Depth", "depth": 1, "fieldOfView": 60}]},
    {"name": "Control", "position": [0, 100, 0],
     "components": [{"type": "SpriteRenderer", "color": [0.1, 0.9, 0.2, 1], "size": [1, 1]}]})");
    // The player's settings are the game's to read: its start hook applies them.
    App::SetGame(game::Describe());
    struct NoGameAfter {
        ~NoGameAfter() { App::SetGame({}); }
    } noGameAfter;
    auto configWith = [&](const char* name, const char* json) {
        std::filesystem::create_directories(dir_ / name);
        std::ofstream(dir_ / name / "settings.json") << json;
        return (dir_ / name).string();
    };
    ASSERT_TRUE(Render(scene, 3, configWith("full", "{}")));
    const Picture full = picture_;
    const Rgb lit = At({2, 0, -3}), shadow = At({2, 0, 0});
    ASSERT_TRUE(Render(scene, 3, configWith("half", R"({"resolutionScale": 0.5})")));
    const Picture half = picture_;
    ASSERT_TRUE(Render(scene, 3, configWith("noShadows", R"({"shadows": false})")));
    EXPECT_LT(shadow.luma(), 0.7f * lit.luma());
    EXPECT_GT(At({2, 0, 0}).luma(), 0.9f * lit.luma()) << "no shadow beside the box";

    // Where the control is drawn the two pictures agree exactly; elsewhere they differ.
    auto green = [](const Picture& p, size_t i) { return p.rgba[i + 1] > 200 && p.rgba[i] < 60; };
    int controlPixels = 0, controlDiffers = 0, worldDiffers = 0;
    for (size_t i = 0; i < full.rgba.size(); i += 4) {
        bool differs = std::abs(int(full.rgba[i]) - int(half.rgba[i])) +
                           std::abs(int(full.rgba[i + 1]) - int(half.rgba[i + 1])) +
                           std::abs(int(full.rgba[i + 2]) - int(half.rgba[i + 2])) >
                       24;
        if (green(full, i)) {
            ++controlPixels;
            controlDiffers += differs;
        } else {
            worldDiffers += differs;
        }
    }
    EXPECT_GT(controlPixels, 2000);
    EXPECT_LT(controlDiffers, controlPixels / 50) << "only its rim may differ";
    EXPECT_GT(worldDiffers, 500) << "the world's edges are softer at half resolution";
}

TEST_F(SceneRenderTest, OverlayDrawsOverTheViewFromTheTopLeft) {
    ASSERT_TRUE(Render(R"({"objects": [
        {"name": "Camera", "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": [0, 0, 0.2]}]},
        {"name": "Overlay", "components": [{"type": "OverlayProbe"}]}]})",
                       2));
    Rgb rect = Mean(120, 50, 3);
    EXPECT_GT(rect.g, 240);
    EXPECT_LT(rect.r, 20);
    EXPECT_GT(Mean(100, 120, 2).r, 240) << "the filled half of the bar";
    EXPECT_LT(Mean(340, 120, 2).r, 20) << "the empty half of the bar";
    int magenta = 0;
    for (int y = 160; y < 240; ++y)
        for (int x = 20; x < 620; ++x) {
            Rgb p = Mean(x, y, 0);
            magenta += p.r > 200 && p.b > 200 && p.g < 60;
        }
    EXPECT_GT(magenta, 300) << "no text drawn";
    EXPECT_EQ(log_.Count("font"), 0);
}

TEST_F(SceneRenderTest, CanvasDrawsTextFilledImageAndButton) {
    // Canvas units are pixels at 1280x720; everything is anchored to the bottom left.
    ASSERT_TRUE(Render(R"({"objects": [
        {"name": "Camera", "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": [0, 0, 0]}]},
        {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
        {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1280, 720]}, {"type": "RectTransform"}],
         "children": [
           {"name": "Bar", "components": [
              {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
               "anchoredPosition": [100, 100], "sizeDelta": [400, 60]},
              {"type": "Image", "color": [0, 1, 0, 1], "imageType": "Filled", "fillMethod": "Horizontal", "fillAmount": 0.5}]},
           {"name": "Play", "components": [
              {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
               "anchoredPosition": [700, 100], "sizeDelta": [300, 120]},
              {"type": "Image", "color": [0, 0, 1, 1]}, {"type": "Button", "normalColor": [0, 0, 1, 1]}],
            "children": [
              {"name": "Label", "components": [
                 {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                 {"type": "Text", "text": "Go", "fontSize": 60, "alignment": "MiddleCenter", "color": [1, 1, 0, 1]}]}]},
           {"name": "Title", "components": [
              {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
               "anchoredPosition": [100, 400], "sizeDelta": [900, 150]},
              {"type": "Text", "text": "Брумблет м’s", "fontSize": 90, "color": [1, 1, 1, 1]}]}]}]})",
                       2));
    // Picture rows count from the top.
    auto at = [&](int x, int yFromBottom) { return Mean(x, picture_.height - 1 - yFromBottom, 2); };
    EXPECT_GT(at(150, 130).g, 200) << "the filled half of the bar";
    EXPECT_LT(at(450, 130).g, 30) << "the empty half of the bar";
    Rgb button = at(720, 120);
    EXPECT_GT(button.b, 200);
    EXPECT_LT(button.r, 30);
    int yellow = 0, white = 0;
    for (int y = 100; y < 220; ++y)
        for (int x = 700; x < 1000; ++x) {
            Rgb p = Mean(x, picture_.height - 1 - y, 0);
            yellow += p.r > 200 && p.g > 200 && p.b < 60;
        }
    for (int y = 400; y < 550; ++y)
        for (int x = 100; x < 1000; ++x) {
            Rgb p = Mean(x, picture_.height - 1 - y, 0);
            white += p.r > 200 && p.g > 200 && p.b > 200;
        }
    EXPECT_GT(yellow, 200) << "no label on the button";
    EXPECT_GT(white, 2000) << "no title drawn";
    EXPECT_EQ(log_.Count("glyph"), 0);
    EXPECT_EQ(log_.Count("font"), 0);
}

// A town mostly stands still: its casters' map is kept between frames and only what moves is
// drawn over a copy of it. The picture is the one of a map drawn whole every frame (the
// reference path), with a caster sliding through the shadows of still ones.
TEST_F(SceneRenderTest, AKeptShadowMapWithAMovingCasterDrawsWhatAWholeMapDraws) {
    std::string scene = kScene;
    scene.insert(scene.rfind(']'), R"(,
    {"name": "Sliding", "position": [-1.5, 0.5, -2], "scale": [0.6, 1, 0.6],
     "components": [{"type": "MeshRenderer", "mesh": "box", "material": {"color": [0.2, 0.8, 0.2]}},
                    {"type": "Slider"}]})");
    ASSERT_TRUE(Render(scene, 90));
    const Picture kept = picture_;
    render::UseReferencePath(true);
    const bool drawn = Render(scene, 90);
    render::UseReferencePath(false);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(DifferingPixels(kept, picture_), 0u);
}

// Unlit meshes and meshes that take no shadow are drawn by programs with that work left out:
// in the box's shadow a tile that takes none is as bright as its twin in the sun, and an unlit
// tile shows its own colour exactly.
TEST_F(SceneRenderTest, UnlitAndUnshadowedMeshesKeepTheirColourInTheShade) {
    std::string scene = kScene;
    scene.insert(scene.rfind(']'), R"(,
    {"name": "Shaded tile", "position": [2, 0.03, 0], "scale": [0.8, 0.04, 0.8],
     "components": [{"type": "MeshRenderer", "mesh": "box", "receiveShadows": false,
                     "material": {"color": [0.2, 0.7, 0.2]}}]},
    {"name": "Sunny tile", "position": [2, 0.03, -3], "scale": [0.8, 0.04, 0.8],
     "components": [{"type": "MeshRenderer", "mesh": "box", "receiveShadows": false,
                     "material": {"color": [0.2, 0.7, 0.2]}}]},
    {"name": "Unlit tile", "position": [2.1, 0.03, 1.6], "scale": [0.8, 0.04, 0.8],
     "components": [{"type": "MeshRenderer", "mesh": "box",
                     "material": {"color": [0.2, 0.4, 0.8], "lit": false}}]})");
    ASSERT_TRUE(Render(scene));
    const Rgb shaded = At({2, 0.05f, 0}), sunny = At({2, 0.05f, -3});
    EXPECT_NEAR(shaded.g, sunny.g, 2) << "a mesh that takes no shadow was darkened";
    EXPECT_NEAR(shaded.r, sunny.r, 2);
    EXPECT_GT(shaded.g, 100);
    const Rgb ground = At({1.5f, 0, 0.5f});
    EXPECT_LT(ground.luma(), 0.7f * shaded.luma()) << "the ground beside it is in the shadow";
    const Rgb unlit = At({2.1f, 0.05f, 1.6f});
    EXPECT_NEAR(unlit.r, 0.2f * 255, 1);
    EXPECT_NEAR(unlit.g, 0.4f * 255, 1);
    EXPECT_NEAR(unlit.b, 0.8f * 255, 1);
}

// Each kind of fog mixes its colour in by its own curve of the distance: an unlit red box 9 units
// ahead, under blue fog.
TEST_F(SceneRenderTest, FogOfEachKindMixesByItsCurve) {
    struct Case {
        const char* mode;
        float expected;  // the share of the box's own colour
    } cases[] = {
        {"linear", (20.0f - 9) / (20 - 2)},
        {"exp", std::exp(-0.1f * 9)},
        {"exp2", std::exp(-(0.1f * 9) * (0.1f * 9))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string scene = std::string(R"({
  "settings": {"render": {"fog": true, "fogMode": ")") +
                                  c.mode + R"(", "fogColor": [0, 0, 1],
                          "fogDensity": 0.1, "fogStartDistance": 2, "fogEndDistance": 20}},
  "objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"name": "Box", "position": [0, 0, 10], "scale": [2, 2, 2],
     "components": [{"type": "MeshRenderer", "mesh": "box", "material": {"color": [1, 0, 0], "lit": false}}]}
  ]
})";
        ASSERT_TRUE(Render(scene));
        const Rgb centre = Mean(picture_.width / 2, picture_.height / 2, 2);
        EXPECT_NEAR(centre.r, 255 * c.expected, 2);
        EXPECT_NEAR(centre.b, 255 * (1 - c.expected), 2);
        EXPECT_NEAR(centre.g, 0, 1);
    }
}

// Point lights given only to the batches they reach draw the picture every light everywhere
// draws: a lamp lights the box beside it, the end of a long kerb and its share of the ground,
// not the far box.
TEST_F(SceneRenderTest, PointLightsLeftOutWhereTheyCannotReachChangeNoPixel) {
    std::string scene = kScene;
    scene.insert(scene.rfind(']'), R"(,
    {"name": "Lamp", "position": [-2, 1.2, -1.5],
     "components": [{"type": "Light", "lightType": "Point", "color": [1, 0.3, 0.1, 1], "intensity": 2, "range": 3}]},
    {"name": "Far box", "position": [3, 0.5, 4],
     "components": [{"type": "MeshRenderer", "mesh": "box", "material": {"color": [0.3, 0.5, 0.9]}}]},
    {"name": "Kerb", "position": [-7.7, 0.05, -1.5], "scale": [7, 0.1, 0.3],
     "components": [{"type": "MeshRenderer", "mesh": "box", "material": {"color": [0.8, 0.8, 0.7]}}]})");
    ASSERT_TRUE(Render(scene));
    const Picture subsets = picture_;
    render::UseReferencePath(true);
    const bool drawn = Render(scene);
    render::UseReferencePath(false);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(DifferingPixels(subsets, picture_), 0u);
}

// The real town from where two missions start, many houses deep: leaving out the parts of
// models outside the view and what lies wholly behind the big boxes changes no pixel.
TEST_F(SceneRenderTest, TheTownLooksTheSameWithHiddenThingsLeftOut) {
    App::SetGame(game::Describe());
    for (int mission : {1, 14}) {
        SCOPED_TRACE("mission " + std::to_string(mission));
        auto shoot = [&](bool cull, Picture& out, int& occluded) {
            render::CullHidden(cull);
            RunOptions o;
            o.scene = "suburbScene";
            o.gameOptions["mission"] = mission;
            o.screenshot = (dir_ / "town.png").string();
            o.saveDir = (dir_ / ("save" + std::to_string(mission) + (cull ? "a" : "b"))).string();
            o.configDir = (dir_ / "config").string();
            o.frames = 20;
            const bool shot = App::RunScreenshot(o) == 0;
            render::CullHidden(true);
            occluded = render::LastFrame().occluded;
            std::ifstream in(o.screenshot, std::ios::binary);
            out = DecodeImage(std::string((std::istreambuf_iterator<char>(in)), {}));
            return shot && !out.empty();
        };
        Picture culled, whole;
        int left = 0, none = 0;
        ASSERT_TRUE(shoot(true, culled, left));
        ASSERT_TRUE(shoot(false, whole, none));
        EXPECT_GT(left, 100) << "a town street hides many things behind its houses";
        EXPECT_EQ(none, 0);
        EXPECT_EQ(DifferingPixels(culled, whole), 0u);
    }
}

}  // namespace
