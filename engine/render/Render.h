// Rendering as the game sees it: cameras, mesh renderers and models, materials, lights, world
// text, sprites, particle effects, motion blur, the scene's render settings and the screen.
//
// Conventions: x right, y up, z forward (left-handed); screen points are pixels with the origin
// at the bottom left; viewport points run from 0 to 1 over the camera's rectangle.
// Everything here works with either backend; the null backend (headless runs) keeps the same
// bookkeeping and draws nothing.
#pragma once

#include "engine/core/CountedField.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneSettings.h"
#include "engine/core/TextAnchor.h"

#include <array>
#include <memory>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {
namespace render {
struct Model;
}

// --- rays and the screen ------------------------------------------------------------------

struct Ray {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};  // unit length
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

namespace SleepTimeout {
inline constexpr int NeverSleep = -1;
inline constexpr int SystemSetting = -2;
}  // namespace SleepTimeout

class Screen {
public:
    // The drawable size in pixels (1280 x 720 in headless runs unless set).
    static int width();
    static int height();
    // Seconds of inactivity before the display sleeps, or a SleepTimeout value.
    static int sleepTimeout();
    static void sleepTimeout(int value);
    // Asks for a window size; headless runs take it at once.
    static void SetResolution(int width, int height, bool fullscreen);
    static bool fullScreen();
    static void fullScreen(bool value);
};

// --- materials ----------------------------------------------------------------------------

// How a surface looks. In data: {"color": [r, g, b, a], "texture": "name", "lit": true,
// "transparent": false}; textures are data/textures/NAME.png.
struct Material {
    Color color = Color::white;
    std::string texture;
    bool lit = true;
    bool transparent = false;  // alpha blended, drawn after opaque surfaces, back to front
    static void Fields(StructBuilder<Material>& b);
};

// --- cameras ------------------------------------------------------------------------------

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
std::span<const char* const> EnumNames(CameraClearFlags);

// Layer cull distances: 0 means the far clip plane.
using LayerDistances = std::array<float, 32>;

class Camera : public Component {
public:
    bool orthographic = false;
    float fieldOfView = 60;      // vertical, degrees
    float orthographicSize = 5;  // half the view's height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;  // may change while running
    float depth = 0;            // cameras render from low to high depth
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    LayerMask cullingMask;                // layers this camera draws
    LayerDistances layerCullDistances{};  // per layer, spherical from the camera
    Vec4 rect{0, 0, 1, 1};                // viewport: x, y, width, height as fractions of the screen

    // The camera's viewport in pixels.
    float pixelWidth() const;
    float pixelHeight() const;
    float aspect() const;
    Mat4 worldToCameraMatrix() const;
    Mat4 projectionMatrix() const;

    // A ray from the camera through a screen point (pixels, bottom left; z ignored).
    Ray ScreenPointToRay(Vec3 screenPoint) const;
    Ray ViewportPointToRay(Vec3 viewportPoint) const;
    // Screen pixels of a world point; z is its distance in front of the camera.
    Vec3 WorldToScreenPoint(Vec3 worldPoint) const;
    Vec3 WorldToViewportPoint(Vec3 worldPoint) const;
    // The world point at a screen or viewport point, z world units in front of the camera.
    Vec3 ScreenToWorldPoint(Vec3 screenPoint) const;
    Vec3 ViewportToWorldPoint(Vec3 viewportPoint) const;

    // The first enabled camera tagged "MainCamera", or null.
    static Camera* main();
    // Every enabled camera, in the order they were enabled.
    static const std::vector<Camera*>& allCameras();

    void OnEnable() override;
    void OnDisable() override;
};

// --- renderers ----------------------------------------------------------------------------

// What every drawn thing has: the enabled flag (of the component), a sorting order for
// transparent and flat things (lower draws first), and whether a camera drew it last frame.
class Renderer : public Component {
public:
    int sortingOrder = 0;
    bool isVisible() const { return visibleFrame_ >= lastRenderedFrame(); }
    static int lastRenderedFrame();

    // Bookkeeping of the render module.
    int visibleFrame_ = -1;       // frame in which a camera last drew it
    uint32_t slot_ = UINT32_MAX;  // index in the live list of its kind
};

// One piece of a model: a primitive placed, turned, scaled and coloured within the model.
struct ModelPart {
    std::string mesh = "box";
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1, 1, 1};
    Color color = Color::white;
    static void Fields(StructBuilder<ModelPart>& b);
};

// Draws a mesh with a material. `mesh` names a primitive or a model in data/models/NAME.json
// ({"parts": [ModelPart...]}); `parts`, when given, is an inline model. Part colours multiply
// the material's colour. Primitives are centred: box 1 unit, sphere 1 across, capsule and
// cylinder 2 tall and 1 across, cone 1 tall and 1 across, plane 10 by 10 facing up, quad 1 by 1
// facing -z.
namespace render {
// Writes of renderers' meshes and parts so far: kept bounds are looked at again when it moves.
inline uint64_t meshFieldWrites = 0;
}  // namespace render

class MeshRenderer : public Renderer {
public:
    CountedField<std::string, &render::meshFieldWrites> mesh = std::string("box");
    Material material;
    CountedField<std::vector<ModelPart>, &render::meshFieldWrites> parts;
    bool castShadows = true;
    bool receiveShadows = true;

    // Bounding sphere in world space.
    Vec3 boundsCenter() const;
    float boundsRadius() const;
    void WorldBounds(Vec3& center, float& radius) const;
    // Models resolved so far: it changes whenever model() gives another one.
    uint64_t modelCount() const {
        model();
        return models_;
    }

    // Call after changing `parts` in place; a new mesh name is picked up by itself.
    void RefreshModel();
    const render::Model& model() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    mutable std::shared_ptr<const render::Model> model_;
    mutable std::string resolvedMesh_;
    mutable size_t resolvedParts_ = SIZE_MAX;
    mutable uint64_t models_ = 0;  // models resolved so far
};

// A flat picture in the world, in the object's x-y plane, facing -z.
class SpriteRenderer : public Renderer {
public:
    std::string sprite;  // a texture name; empty for a plain quad
    Color color = Color::white;
    Vec2 size{1, 1};  // world units
    bool flipX = false, flipY = false;

    void OnEnable() override;
    void OnDisable() override;
};

// Text in the world, in the object's x-y plane, readable from -z.
class TextMesh : public Renderer {
public:
    enum class Alignment { Left, Center, Right };
    std::string text;
    Color color = Color::white;
    float characterSize = 1;  // world units per em, times fontSize / 10
    int fontSize = 10;
    TextAnchor anchor = TextAnchor::MiddleCenter;
    Alignment alignment = Alignment::Center;
    float lineSpacing = 1;
    std::string font = "DejaVuSans";
    bool faceCamera = false;  // turn to face the camera each frame (floating labels)

    void OnEnable() override;
    void OnDisable() override;
};
std::span<const char* const> EnumNames(TextMesh::Alignment);

// --- lights -------------------------------------------------------------------------------

enum class LightType { Directional, Point };
std::span<const char* const> EnumNames(LightType);

// A directional light (the sun) shines along the object's forward axis; the first one that is
// enabled with shadows casts them. Point lights fade to nothing at their range.
// In scene data the kind is "lightType" ("Directional" or "Point"), as "type" names the component.
class Light : public Component {
public:
    LightType type = LightType::Point;
    Color color = Color::white;
    float intensity = 1;
    float range = 10;
    bool shadows = false;
    float shadowStrength = 0.8f;  // 0 no darkening, 1 black
    float shadowDistance = 60;    // how far from the camera shadows reach

    void OnEnable() override;
    void OnDisable() override;
};

// --- scene render settings ----------------------------------------------------------------

enum class FogMode { Linear, Exponential, ExponentialSquared };

// Read from the scene settings' "render" block when a scene loads:
//   {"ambientLight": [r,g,b], "fog": true, "fogColor": [r,g,b], "fogMode": "linear"|"exp"|"exp2",
//    "fogDensity": 0.01, "fogStartDistance": 30, "fogEndDistance": 200,
//    "skyTop": [r,g,b], "skyHorizon": [r,g,b], "skyBottom": [r,g,b]}
// Settings left out keep their defaults; bad ones are reported and ignored.
struct RenderSettings {
    static Color ambientLight;
    static bool fog;
    static Color fogColor;
    static FogMode fogMode;
    static float fogDensity;
    static float fogStartDistance;
    static float fogEndDistance;
    static Color skyTop, skyHorizon, skyBottom;
    static void ResetToDefaults();
    // Applies a "render" block; problems are logged one line each.
    static void Apply(const Json& block);
    static void Apply(const Json& block, const SceneSettingsReport& report);
    // Reports each problem of a "render" block as Apply would, changing nothing.
    static void Check(const Json& block, const SceneSettingsReport& report);
};

// --- particles ----------------------------------------------------------------------------

// How a particle effect looks and moves; presets fill it in.
struct ParticleLook {
    float rate = 20;  // particles per second while emitting
    int burst = 0;    // particles at once when played
    float lifetime = 1;
    float speed = 2;
    float speedSpread = 0.5f;  // fraction of speed varied at random
    float spread = 30;         // cone half-angle in degrees around the forward axis; 180 all round
    float startSize = 0.3f, endSize = 0.6f;
    Color startColor = Color::white;
    Color endColor{1, 1, 1, 0};
    Vec3 gravity{0, 0, 0};
    bool additive = false;
    int maxParticles = 200;
    static void Fields(StructBuilder<ParticleLook>& b);
};

// A pooled, CPU-simulated particle effect drawn as camera-facing billboards. Presets:
// "explosion", "fire", "pee", "splash". Particles live in world space.
class ParticleSystem : public Renderer {
public:
    std::string preset;  // fills `look` when the effect wakes; empty keeps `look`
    ParticleLook look;
    float duration = 1;  // seconds of emission
    bool loop = false;
    bool playOnAwake = true;

    void Play();
    // Stops emitting; particles already out live their lives. With clear, they go at once.
    void Stop(bool clear = false);
    void Clear();
    // Emitting, or particles still alive.
    bool isPlaying() const { return emitting_ || alive_ > 0; }
    bool isEmitting() const { return emitting_; }
    int particleCount() const { return alive_; }
    float time() const { return time_; }
    // Known preset names; false (with one warning) for an unknown one, which keeps the look.
    static bool ApplyPreset(const std::string& name, ParticleLook& look);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Simulation, driven by the renderer each frame.
    struct Particle {
        Vec3 position, velocity;
        float age, life, seed;
    };
    void Simulate(float dt);
    std::span<const Particle> particles() const { return {pool_.data(), size_t(alive_)}; }

private:
    void Emit(int count);
    std::vector<Particle> pool_;  // alive ones first
    int alive_ = 0;
    bool emitting_ = false;
    float time_ = 0, emitDebt_ = 0;
    bool awake_ = false;
    Rng rng_;
};

// --- post effects -------------------------------------------------------------------------

// Full-screen motion blur on the camera it sits on: each frame is blended with the frames
// before it. Turned on and off with the enabled flag.
class MotionBlur : public Component {
public:
    float blurAmount = 0.7f;  // 0 none, up to 0.95 long trails
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
