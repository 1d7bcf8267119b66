// What the render module hands a backend: per camera, instance batches by primitive and
// material, flat quads (sprites, text, particles) and the light, fog and shadow settings; and
// the overlay's quads. All vectors are kept between frames so that no frame allocates.
#pragma once

#include "engine/render/Render.h"
#include "engine/render/detail/Mesh.h"

#include <cstdint>
#include <vector>

namespace engine::render {

// Texture ids the module reserves: the glyph atlas, and the round particle.
inline constexpr uint32_t kAtlasTexture = 0xFFFFFFF0u;

struct InstanceData {
    Mat4 model;
    Vec4 color;
};

struct MeshBatch {
    Primitive mesh = Primitive::Box;
    uint32_t texture = 0;  // backend handle, 0 for none
    bool lit = true;
    bool receiveShadows = true;
    uint8_t detail = 0;             // level of detail (DetailMesh): small on screen, lighter
    uint8_t lights = 0xFF;          // the view's point lights that may reach it, by bit
    uint32_t first = 0, count = 0;  // range of instances
};

// Shading of a quad vertex: the texture's colour, the texture's red channel as alpha (glyphs),
// or a soft round spot (particles).
enum QuadMode : uint32_t { kQuadTexture = 0, kQuadGlyph = 1, kQuadSpot = 2 };

struct QuadVertex {
    Vec3 position;
    Vec2 uv;
    Vec4 color;
    float mode;
};

struct QuadBatch {
    uint32_t texture = 0;
    bool additive = false;
    uint32_t first = 0, count = 0;  // range of vertices (triangles)
};

// One step of the transparent pass: a run of mesh instances or of quads.
struct DrawStep {
    bool mesh = false;
    uint32_t index = 0;  // into transparentMeshes or quadBatches
};

struct PointLightData {
    Vec3 position;
    float range;
    Vec3 color;  // times intensity
};

struct ViewData {
    const Camera* camera = nullptr;
    int x = 0, y = 0, width = 0, height = 0;  // pixels, bottom left
    Mat4 view{1.0f}, proj{1.0f}, viewProj{1.0f};
    Vec3 eye{0, 0, 0};
    CameraClearFlags clear = CameraClearFlags::Skybox;
    Color background;
    float blur = 0;  // motion blur amount; 0 for none

    bool sun = false;
    Vec3 sunDirection{0, -1, 0};  // the way the light travels
    Vec3 sunColor{1, 1, 1};
    bool shadows = false;
    float shadowStrength = 0;
    Mat4 shadowViewProj{1.0f};
    // Casters that have long stood still go to a map the backend keeps for as long as this key
    // holds; `casters` are drawn over a copy of it each frame. 0: no kept map, `casters` are all.
    uint64_t staticShadowKey = 0;
    std::vector<PointLightData> points;

    std::vector<InstanceData> instances;
    std::vector<MeshBatch> opaque, transparentMeshes, casters, staticCasters;
    std::vector<QuadVertex> quads;
    std::vector<QuadBatch> quadBatches;
    std::vector<DrawStep> transparentSteps;

    void Clear() {
        points.clear();
        instances.clear();
        opaque.clear();
        transparentMeshes.clear();
        casters.clear();
        staticCasters.clear();
        staticShadowKey = 0;
        quads.clear();
        quadBatches.clear();
        transparentSteps.clear();
        sun = shadows = false;
        blur = 0;
    }
};

// The overlay: triangles in screen pixels from the top left.
struct OverlayBatch {
    uint32_t texture = 0;
    bool clip = false;
    int clipRect[4] = {0, 0, 0, 0};  // x, y, width, height; pixels from the top left
    uint32_t first = 0, count = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool draws() const = 0;
    virtual void BeginFrame(int width, int height) { (void)width, (void)height; }
    // The share of the resolution 3D views are drawn at (0.5..1), and the shadow map's side.
    virtual void SetQuality(float resolutionScale, int shadowMapSize) { (void)resolutionScale, (void)shadowMapSize; }
    virtual void DrawView(const ViewData& view) { (void)view; }
    virtual void DrawOverlay(const std::vector<QuadVertex>& v, const std::vector<OverlayBatch>& b) { (void)v, (void)b; }
    virtual void EndFrame() {}
    // Textures: a backend handle (0 when it keeps none).
    virtual uint32_t CreateTexture(int w, int h, const uint8_t* rgba) {
        (void)w, (void)h, (void)rgba;
        return 0;
    }
    virtual void DestroyTexture(uint32_t handle) { (void)handle; }
    // The glyph atlas: one channel, replaced whole or in rows.
    virtual void UpdateAtlas(int w, int h, const uint8_t* pixels, int rowFrom, int rowTo) {
        (void)w, (void)h, (void)pixels, (void)rowFrom, (void)rowTo;
    }
    // The key of the still casters' shadow map the backend holds (0 for none): while it is the
    // view's, the view need not list them.
    virtual uint64_t KeptShadowKey() const { return 0; }
    // Waits until the GPU has finished everything asked of it.
    virtual void Finish() {}
    // The last composed frame, RGBA, top row first.
    virtual bool ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
        (void)rgba, (void)w, (void)h;
        return false;
    }
};

std::unique_ptr<Backend> MakeGlBackend(bool gles, std::string& error);

}  // namespace engine::render
