// Private to engine/render: the scratch the frame's views and the overlay are built in, and the
// steps the module, the view builder and 2D drawing share.
#pragma once

#include "engine/render/Draw2D.h"
#include "engine/render/detail/Font.h"
#include "engine/render/detail/Occlusion.h"
#include "engine/render/detail/State.h"

#include <map>
#include <string>
#include <vector>

namespace engine::render {

// Draws nothing: the backend of headless runs.
class NullBackend final : public Backend {
public:
    bool draws() const override { return false; }
};

inline constexpr float kTextRasterPx = 48;  // world text is rasterised at this size and scaled
inline constexpr int kMaxPointLights = 8;

struct Transparent {
    enum class Kind : uint8_t { Mesh, Sprite, Text, Particles } kind;
    int order;
    float distance;
    uint64_t key;    // meshes: batch key
    uint32_t index;  // meshes: scratch instance; others: the component
    const Component* who;
};

struct Keyed {
    uint64_t key;
    uint32_t index;
};

struct Builder {
    std::vector<InstanceData> scratch;
    float lowestPart = 0;       // the lowest part origin of the meshes in view, drawn or not
    std::vector<float> depths;  // of scratch instances along the view, for the opaque order
    std::vector<Keyed> opaqueKeys;
    OcclusionMap occlusion;
    std::vector<Keyed> casterKeys;
    std::vector<InstanceData> casterScratch;
    std::vector<Keyed> staticCasterKeys;
    std::vector<InstanceData> staticCasterScratch;
    std::vector<const MeshRenderer*> stillCasters;
    // Each camera's shadow key of the frame before: a key that holds two frames is kept.
    std::map<const Camera*, uint64_t> lastShadowKeys;
    std::vector<Transparent> transparent;
    std::vector<Camera*> cameras;
    std::vector<std::pair<float, const Light*>> points;
    std::vector<ViewData> views;
    FrameReport report;
    TextLayout layout;
    std::map<std::string, uint32_t, std::less<>> textureNames;

    struct Overlay {
        std::vector<QuadVertex> verts;
        std::vector<OverlayBatch> batches;
        std::vector<Draw2D::PixelRect> clips;
        TextLayout layout;
    } overlay;
};
// The one builder of the process.
Builder& B();

// Sends the glyph atlas's new rows to the backend.
void FlushAtlas();
// Two triangles of a quad: a bottom-left, b bottom-right, c top-right, d top-left; uvA at a, uvC at c.
void PushQuad(std::vector<QuadVertex>& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 uvA, Vec2 uvC, Vec4 color, float mode);
// What a camera sees this frame: culled, batched and sorted draws, lights and shadow casters.
void BuildView(Camera& cam, ViewData& v, FrameReport::View& rep);
// The overlay's batches: whether anything draws, and a run of quads with one texture.
bool OverlayDraws();
void OverlayBegin(uint32_t texture);
void OverlayEnd();
inline Vec4 V4(Color c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace engine::render
