// The view of one camera: what it culls, how meshes batch, how transparent things sort, which
// lights it takes and which meshes cast its sun's shadows.
#include "engine/render/RenderModule.h"

#include "engine/render/detail/Builder.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace engine::render {

namespace {
bool referenceCulling = false;
}  // namespace

void UseReferenceCulling(bool on) { referenceCulling = on; }

namespace {

struct Plane {
    Vec3 n;
    float d;
};

void ExtractPlanes(const Mat4& m, Plane (&p)[6]) {
    // Rows of the matrix; glm is column-major.
    auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Vec4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) {
        float len = glm::length(Vec3(planes[i]));
        if (len <= 0) len = 1;
        p[i] = {Vec3(planes[i]) / len, planes[i].w / len};
    }
}

// Held-back work (rig poses) catches up with what this volume may see before it is culled.
void AboutToCull(const Plane (&p)[6], int mask) {
    ViewVolume v;
    for (int i = 0; i < 6; ++i) v.planes[i] = Vec4(p[i].n, p[i].d);
    v.layerMask = mask;
    World::BeforeView(v);
}

bool SphereInside(const Plane (&p)[6], Vec3 c, float r) {
    for (const Plane& pl : p)
        if (glm::dot(pl.n, c) + pl.d < -r) return false;
    return true;
}

float MaxScale(const Mat4& m) {
    return std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
}

struct Bound {
    Vec3 center;
    float radius;
};
// A primitive's bounding sphere under a matrix (its lighter levels of detail lie inside it).
Bound PrimitiveBound(Primitive p, const Mat4& m) {
    const MeshData& d = PrimitiveMesh(p);
    return {Vec3(m * Vec4(d.center, 1)), d.radius * MaxScale(m)};
}

uint64_t MeshKey(Primitive mesh, uint32_t texture, bool lit, bool receive) {
    return (uint64_t(texture) << 8) | (uint64_t(lit) << 4) | (uint64_t(receive) << 3) | uint64_t(mesh);
}
constexpr int kDetailShift = 5;  // two bits of the key
// Opaque keys also carry the point lights that may reach the instance (above the texture).
constexpr int kLightShift = 40;
constexpr uint64_t kLightsKnown = uint64_t(1) << 48;
MeshBatch BatchOf(uint64_t key, uint32_t first) {
    MeshBatch b;
    b.lights = (key & kLightsKnown) ? uint8_t(key >> kLightShift) : uint8_t(0xFF);
    b.mesh = Primitive(key & 7);
    b.receiveShadows = (key >> 3) & 1;
    b.lit = (key >> 4) & 1;
    b.detail = uint8_t((key >> kDetailShift) & 3);
    b.texture = uint32_t(key >> 8);
    b.first = first;
    b.count = 0;
    return b;
}

uint32_t MaterialTexture(const std::string& name) {
    if (name.empty()) return 0;
    return TextureHandle(Textures::Find(name).id);
}

void AddQuadRun(ViewData& v, uint32_t texture, bool additive, uint32_t first) {
    uint32_t count = uint32_t(v.quads.size()) - first;
    if (count == 0) return;
    if (!v.transparentSteps.empty() && !v.transparentSteps.back().mesh) {
        QuadBatch& last = v.quadBatches[v.transparentSteps.back().index];
        if (last.texture == texture && last.additive == additive && last.first + last.count == first) {
            last.count += count;
            return;
        }
    }
    v.quadBatches.push_back({texture, additive, first, count});
    v.transparentSteps.push_back({false, uint32_t(v.quadBatches.size() - 1)});
}

void EmitSprite(ViewData& v, const SpriteRenderer& s) {
    uint32_t first = uint32_t(v.quads.size());
    const Mat4& m = s.transform().localToWorldMatrix();
    float hx = s.size.x / 2, hy = s.size.y / 2;
    auto P = [&](float x, float y) { return Vec3(m * Vec4(x, y, 0, 1)); };
    Vec2 uvA(s.flipX ? 1 : 0, s.flipY ? 0 : 1), uvC(s.flipX ? 0 : 1, s.flipY ? 1 : 0);
    Color c = s.color;
    PushQuad(v.quads, P(-hx, -hy), P(hx, -hy), P(hx, hy), P(-hx, hy), uvA, uvC, {c.r, c.g, c.b, c.a}, kQuadTexture);
    AddQuadRun(v, MaterialTexture(s.sprite), false, first);
}

Mat4 TextMatrix(const TextMesh& t, const Camera& cam) {
    if (!t.faceCamera) return t.transform().localToWorldMatrix();
    return glm::translate(Mat4(1.0f), t.transform().position()) * glm::mat4_cast(cam.transform().rotation()) *
           glm::scale(Mat4(1.0f), t.transform().lossyScale());
}

void EmitText(ViewData& v, const TextMesh& t, const Camera& cam) {
    auto& layout = B().layout;
    Draw2D::TextStyle style;
    style.font = t.font;
    style.size = kTextRasterPx;
    style.align = Draw2D::HAlign(int(t.alignment));
    style.lineSpacing = t.lineSpacing;
    LayoutText(t.text, style, 0, true, layout);
    const float k = t.characterSize * float(t.fontSize) / 10 / kTextRasterPx;
    int a = int(t.anchor);
    float ax = layout.size.x * float(a % 3) / 2, ay = layout.size.y * float(a / 3) / 2;
    const Mat4 m = TextMatrix(t, cam);
    Vec4 color{t.color.r, t.color.g, t.color.b, t.color.a};
    uint32_t first = uint32_t(v.quads.size());
    auto P = [&](float x, float y) { return Vec3(m * Vec4((x - ax) * k, -(y - ay) * k, 0, 1)); };
    for (const PlacedGlyph& g : layout.glyphs)
        PushQuad(v.quads, P(g.x0, g.y1), P(g.x1, g.y1), P(g.x1, g.y0), P(g.x0, g.y0), {g.u0, g.v1}, {g.u1, g.v0}, color,
                 kQuadGlyph);
    AddQuadRun(v, kAtlasTexture, false, first);
}

void EmitParticles(ViewData& v, const ParticleSystem& ps) {
    uint32_t first = uint32_t(v.quads.size());
    const Mat4 camToWorld = glm::inverse(v.view);
    const Vec3 right = Vec3(camToWorld[0]), up = Vec3(camToWorld[1]);
    const ParticleLook& l = ps.look;
    for (const auto& p : ps.particles()) {
        float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
        float size = l.startSize + (l.endSize - l.startSize) * t;
        Color c = Color::Lerp(l.startColor, l.endColor, t);
        Vec3 r = right * (size / 2), u = up * (size / 2);
        PushQuad(v.quads, p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u, {0, 0},
                 {1, 1}, {c.r, c.g, c.b, c.a}, kQuadSpot);
    }
    AddQuadRun(v, 0, l.additive, first);
}

// The sun's shadow box: around the part of the view within the shadow distance, in whole
// shadow-map texels so that shadows do not crawl as the camera moves.
Mat4 ShadowBox(const Camera& cam, const Light& sun, float& radius) {
    float n = std::max(cam.nearClipPlane, 0.01f);
    float f = std::min(cam.farClipPlane, std::max(sun.shadowDistance, n + 1));
    Vec3 corners[8];
    int i = 0;
    for (float z : {n, f})
        for (float y : {0.0f, 1.0f})
            for (float x : {0.0f, 1.0f}) corners[i++] = cam.ViewportToWorldPoint({x, y, z});
    Vec3 center(0);
    for (auto& c : corners) center += c / 8.0f;
    radius = 0;
    for (auto& c : corners) radius = std::max(radius, glm::length(c - center));
    // The box moves in whole steps of a sixteenth of the map, so that a camera turning or walking
    // a little keeps it, and with it the map of still casters; it is a fifteenth larger than the
    // view's sphere, which a step's rounding leaves inside it. Steps are whole texels: the texels
    // stay where they were in the world when the box moves.
    radius = std::ceil(radius) * (16.0f / 15.0f);
    Quat rot = sun.transform().rotation();
    Mat4 lightRot = glm::mat4_cast(glm::inverse(rot));
    Vec3 lc = Vec3(lightRot * Vec4(center, 1));
    const int size = S().quality.shadowMapSize;
    const float step = 2 * radius / float(size) * float(std::max(1, size / 16));
    lc = glm::floor(lc / step + 0.5f) * step;
    Mat4 view = glm::translate(Mat4(1.0f), -lc) * lightRot;
    // Casters up to 200 units towards the sun still throw their shadow in.
    Mat4 proj = glm::orthoLH_NO(-radius, radius, -radius, radius, -radius - 200.0f, radius);
    return proj * view;
}

// The camera's viewport in pixels, its matrices, its clearing and its motion blur.
void SetUpView(Camera& cam, ViewData& v) {
    auto& s = S();
    const float W = float(s.screenWidth), H = float(s.screenHeight);
    v.camera = &cam;
    v.x = int(std::lround(cam.rect.x * W));
    v.y = int(std::lround(cam.rect.y * H));
    v.width = std::max(1, int(std::lround(cam.rect.z * W)));
    v.height = std::max(1, int(std::lround(cam.rect.w * H)));
    v.view = cam.worldToCameraMatrix();
    v.proj = cam.projectionMatrix();
    v.viewProj = v.proj * v.view;
    v.eye = cam.transform().position();
    v.clear = cam.clearFlags;
    v.background = cam.backgroundColor;
    for (MotionBlur* mb : s.blurs)
        if (&mb->gameObject() == &cam.gameObject()) v.blur = std::clamp(mb->blurAmount, 0.0f, 0.95f);
}

// What the camera leaves out: layers not in its mask, things beyond the layer's cull distance (or
// the far plane), things outside the view.
struct Culler {
    const Camera& cam;
    Vec3 eye;
    Plane planes[6];
    int mask;
    float far;

    Culler(const Camera& c, const ViewData& v) : cam(c), eye(v.eye), mask(c.cullingMask.value), far(c.farClipPlane) {
        ExtractPlanes(v.viewProj, planes);
    }
    bool operator()(const GameObject& go, Vec3 center, float radius) const {
        int layer = go.layer();
        if (!(mask & (1 << layer))) return true;
        return Outside(layer, center, radius);
    }
    bool Sees(int layer) const { return (mask & (1 << layer)) != 0; }
    // Beyond reach or out of view, for a layer the camera sees.
    bool Outside(int layer, Vec3 center, float radius) const {
        float limit = cam.layerCullDistances[size_t(layer)] > 0 ? cam.layerCullDistances[size_t(layer)] : far;
        if (glm::length(center - eye) - radius > limit) return true;
        return !SphereInside(planes, center, radius);
    }
};

// The sun (a shadow-casting one first) and the nearest point lights in view; returns the sun.
const Light* GatherLights(ViewData& v, const Culler& culled) {
    auto& s = S();
    auto& b = B();
    const Light* sun = nullptr;
    b.points.clear();
    for (const Light* l : s.lights) {
        if (l->type == LightType::Directional) {
            if (!sun || (l->shadows && !sun->shadows)) sun = l;
        } else if (l->range > 0 && SphereInside(culled.planes, l->transform().position(), l->range)) {
            b.points.emplace_back(glm::length(l->transform().position() - v.eye), l);
        }
    }
    if (sun) {
        v.sun = true;
        v.sunDirection = glm::normalize(sun->transform().forward());
        v.sunColor = Vec3(sun->color.r, sun->color.g, sun->color.b) * sun->intensity;
    }
    std::sort(b.points.begin(), b.points.end(), [](auto& x, auto& y) { return x.first < y.first; });
    for (size_t i = 0; i < b.points.size() && i < size_t(kMaxPointLights); ++i) {
        const Light* l = b.points[i].second;
        v.points.push_back(
            {l->transform().position(), l->range, Vec3(l->color.r, l->color.g, l->color.b) * l->intensity});
    }
    return sun;
}

// A mesh in view: its parts as instances, opaque ones by batch key, transparent ones for sorting.
// Given the view's planes, parts of a model that lie wholly outside them are left out: a model
// may be a whole row of hedges along the town's edge, most of it behind the camera.
void AddMesh(ViewData& v, const MeshRenderer& mr, const Mat4& m, const Model& model, Vec3 center,
             const Plane (*planes)[6]) {
    auto& b = B();
    const MeshRenderer* r = &mr;
    {
        const Material& mat = r->material;
        uint32_t tex = MaterialTexture(mat.texture);
        float dist = glm::length(center - v.eye);
        const bool eachPart = planes && model.parts.size() > 1;
        for (const ResolvedPart& part : model.parts) {
            const Mat4 pm = part.identity ? m : m * part.local;
            b.lowestPart = std::min(b.lowestPart, pm[3][1]);
            if (eachPart) {
                const Bound bound = PrimitiveBound(part.mesh, pm);
                if (!SphereInside(*planes, bound.center, bound.radius)) continue;
            }
            Color c{mat.color.r * part.color.r, mat.color.g * part.color.g, mat.color.b * part.color.b,
                    mat.color.a * part.color.a};
            uint64_t key = MeshKey(part.mesh, tex, mat.lit, r->receiveShadows);
            auto index = uint32_t(b.scratch.size());
            b.scratch.push_back({pm, {c.r, c.g, c.b, c.a}});
            if (mat.transparent || c.a < 1)
                b.transparent.push_back({Transparent::Kind::Mesh, r->sortingOrder, dist, key, index, r});
            else
                b.opaqueKeys.push_back({key, index});
        }
    }
}

// A renderer whose transform has not moved for this many looks rests: its transform is watched
// and no longer read until it is written.
constexpr uint8_t kStillFramesToRest = 2;

int RenderWatcher();

void Woken(Transform& t) {
    auto& list = S().meshes;
    for (auto& c : t.gameObject().components())
        if (auto* r = dynamic_cast<MeshRenderer*>(c.get()); r && r->slot_ != UINT32_MAX) {
            KeptBounds& k = list.kept[r->slot_];
            k.resting = false;
            k.stillFrames = 0;
        }
    t.Watch(RenderWatcher(), false);
}

int RenderWatcher() {
    static const int watcher = Transform::AddMoveHook(&Woken);
    return watcher;
}

// Brings a renderer's kept bounds up to date with its model and transform.
void Revise(KeptBounds& k, const MeshRenderer& r) {
    uint64_t placement = k.transform->changeCount();
    const uint64_t seen = k.placement;  // 0 the first time
    if (k.modelStale) {
        const Model& model = r.model();
        k.modelCenter = model.center;
        k.modelRadius = model.radius;
        k.modelStale = false;
        k.placement = 0;
    }
    if (k.placement != placement) {
        // As MeshRenderer::WorldBounds works them out.
        const Mat4& m = k.transform->localToWorldMatrix();
        const Vec3 center = Vec3(m * Vec4(k.modelCenter, 1));
        const float radius = k.modelRadius * MaxScale(m);
        // A model written elsewhere in the town is not a move of this one.
        if (seen != placement || center != k.center || radius != k.radius) k.movedFrame = S().renderedFrame;
        k.center = center;
        k.radius = radius;
        k.placement = placement;
        k.stillFrames = 0;
    } else if (!k.resting && ++k.stillFrames >= kStillFramesToRest && RenderWatcher() >= 0) {
        k.resting = true;
        const_cast<Transform*>(k.transform)->Watch(RenderWatcher(), true);
    }
}

// Meshes in view. The old way, kept for the benchmark, bounds everything before the layer test.
void CollectMeshes(ViewData& v, FrameReport::View& rep, const Culler& culled, int frame, bool draws) {
    auto& s = S();
    auto& b = B();
    b.scratch.clear();
    b.opaqueKeys.clear();
    b.transparent.clear();
    b.lowestPart = v.eye.y;
    if (referenceCulling) {
        for (MeshRenderer* r : s.meshes.items) {
            const Mat4& m = r->transform().localToWorldMatrix();
            const Model& model = r->model();
            Vec3 center = Vec3(m * Vec4(model.center, 1));
            float radius = model.radius * MaxScale(m);
            if (culled(r->gameObject(), center, radius)) continue;
            r->visibleFrame_ = frame;
            rep.drawn.push_back(r);
            if (draws) AddMesh(v, *r, m, model, center, nullptr);
        }
        return;
    }
    MeshList& list = s.meshes;
    if (list.meshWritesSeen != meshFieldWrites) {
        list.meshWritesSeen = meshFieldWrites;
        for (KeptBounds& k : list.kept) k.modelStale = true;
    }
    if (list.layerWritesSeen != GameObject::layerWrites()) {
        list.layerWritesSeen = GameObject::layerWrites();
        for (size_t i = 0; i < list.items.size(); ++i) list.kept[i].layer = list.items[i]->gameObject().layer();
    }
    const size_t n = list.items.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n && !list.kept[i + 8].resting) __builtin_prefetch(list.kept[i + 8].transform);
        KeptBounds& k = list.kept[i];
        // The layer first: most cameras see few of them. Then bounds kept until things move.
        if (!culled.Sees(k.layer)) continue;
        MeshRenderer* r = list.items[i];
        if (!k.resting || k.modelStale) Revise(k, *r);
        if (culled.Outside(k.layer, k.center, k.radius)) continue;
        r->visibleFrame_ = frame;
        rep.drawn.push_back(r);
        if (draws)
            AddMesh(v, *r, r->transform().localToWorldMatrix(), r->model(), k.center,
                    s.referencePath || !s.cullHidden ? nullptr : &culled.planes);
    }
}

// A flat thing's bounds, kept by its slot in its live list until its transform's change count
// (never the same for two placements, whichever transform) or its own extent moves.
struct FlatBounds {
    uint64_t placement = 0;
    float extent = 0;  // the radius before the transform's scale
    Vec3 center{0, 0, 0};
    float radius = 0;
};

struct FlatKept {
    std::vector<FlatBounds> sprites, texts;
};
FlatKept& Flat() {
    static FlatKept kept;
    return kept;
}

const FlatBounds& Bounded(std::vector<FlatBounds>& list, uint32_t slot, const Transform& t, float extent) {
    if (list.size() <= slot) list.resize(size_t(slot) + 1);
    FlatBounds& k = list[slot];
    uint64_t placement = t.changeCount();
    if (k.placement != placement || k.extent != extent) {
        const Mat4& m = t.localToWorldMatrix();
        k.center = Vec3(m[3]);
        k.radius = extent * MaxScale(m);
        k.placement = placement;
        k.extent = extent;
    }
    return k;
}

float SpriteExtent(const SpriteRenderer& r) { return glm::length(r.size) / 2; }
// Generous: a line of text is seldom wider than 40 characters.
float TextExtent(const TextMesh& r) {
    return r.characterSize * float(r.fontSize) / 10 * float(std::min<size_t>(r.text.size(), 40) + 1);
}
float ParticleReach(const ParticleLook& l) {
    return std::abs(l.speed) * (1 + l.speedSpread) * l.lifetime * 1.2f + std::max(l.startSize, l.endSize) +
           glm::length(l.gravity) * l.lifetime * l.lifetime;
}

void AddFlat(ViewData& v, FrameReport::View& rep, Renderer& r, Transparent::Kind kind, Vec3 center, int frame,
             bool draws) {
    r.visibleFrame_ = frame;
    rep.drawn.push_back(&r);
    if (draws) B().transparent.push_back({kind, r.sortingOrder, glm::length(center - v.eye), 0, 0, &r});
}

// Sprites, world texts and particle systems in view, all drawn as transparent things. The
// camera's layers first, then bounds kept until things move; the old way, kept for the
// benchmark, bounds everything before the layer test.
void CollectFlatThings(ViewData& v, FrameReport::View& rep, const Culler& culled, int frame, bool draws) {
    auto& s = S();
    if (referenceCulling) {
        for (SpriteRenderer* r : s.sprites.items) {
            const Mat4& m = r->transform().localToWorldMatrix();
            Vec3 center = Vec3(m[3]);
            float radius = SpriteExtent(*r) * MaxScale(m);
            if (culled(r->gameObject(), center, radius)) continue;
            AddFlat(v, rep, *r, Transparent::Kind::Sprite, center, frame, draws);
        }
        for (TextMesh* r : s.texts.items) {
            const Mat4& m = r->transform().localToWorldMatrix();
            Vec3 center = Vec3(m[3]);
            float radius = TextExtent(*r) * MaxScale(m);
            if (r->text.empty() || culled(r->gameObject(), center, radius)) continue;
            AddFlat(v, rep, *r, Transparent::Kind::Text, center, frame, draws);
        }
        for (ParticleSystem* r : s.particles.items) {
            if (r->particleCount() == 0) continue;
            Vec3 center = r->transform().position();
            if (culled(r->gameObject(), center, ParticleReach(r->look))) continue;
            AddFlat(v, rep, *r, Transparent::Kind::Particles, center, frame, draws);
        }
        return;
    }
    FlatKept& kept = Flat();
    for (SpriteRenderer* r : s.sprites.items) {
        int layer = r->gameObject().layer();
        if (!culled.Sees(layer)) continue;
        const FlatBounds& k = Bounded(kept.sprites, r->slot_, r->transform(), SpriteExtent(*r));
        if (culled.Outside(layer, k.center, k.radius)) continue;
        AddFlat(v, rep, *r, Transparent::Kind::Sprite, k.center, frame, draws);
    }
    for (TextMesh* r : s.texts.items) {
        int layer = r->gameObject().layer();
        if (r->text.empty() || !culled.Sees(layer)) continue;
        const FlatBounds& k = Bounded(kept.texts, r->slot_, r->transform(), TextExtent(*r));
        if (culled.Outside(layer, k.center, k.radius)) continue;
        AddFlat(v, rep, *r, Transparent::Kind::Text, k.center, frame, draws);
    }
    for (ParticleSystem* r : s.particles.items) {
        if (r->particleCount() == 0) continue;
        int layer = r->gameObject().layer();
        if (!culled.Sees(layer)) continue;
        // Particles live in the world, not under the transform: their reach is worked out afresh.
        Vec3 center = r->transform().position();
        if (culled.Outside(layer, center, ParticleReach(r->look))) continue;
        AddFlat(v, rep, *r, Transparent::Kind::Particles, center, frame, draws);
    }
}

// Instances sorted by key, one batch per run of equal keys.
void Batch(std::vector<Keyed>& keys, const std::vector<InstanceData>& from, std::vector<MeshBatch>& batches,
           ViewData& v) {
    std::sort(keys.begin(), keys.end(),
              [](const Keyed& x, const Keyed& y) { return x.key != y.key ? x.key < y.key : x.index < y.index; });
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i == 0 || keys[i].key != keys[i - 1].key)
            batches.push_back(BatchOf(keys[i].key, uint32_t(v.instances.size())));
        v.instances.push_back(from[keys[i].index]);
        ++batches.back().count;
    }
}

// Round primitives small on screen draw a lighter mesh: below these radii in pixels its facets
// do not show, and vertices and triangle set-up are what a software renderer's main thread
// spends the frame on.
constexpr float kMediumBelowPixels = 16, kCoarseBelowPixels = 6;

bool HasCoarseCopy(Primitive p) {
    return p == Primitive::Sphere || p == Primitive::Capsule || p == Primitive::Cylinder || p == Primitive::Cone;
}

// Views with fewer opaque instances than this are drawn whole: the map would cost more than it saves.
constexpr size_t kOcclusionFrom = 256;

// The local box of a primitive at every level of detail.
struct LocalBox {
    Vec3 lo{1e9f}, hi{-1e9f};
};
const LocalBox& BoxOf(Primitive p) {
    static const auto boxes = [] {
        std::array<LocalBox, kPrimitiveCount> out;
        for (int i = 0; i < kPrimitiveCount; ++i)
            for (int level = 0; level < kDetailLevels; ++level)
                for (const MeshVertex& vert : DetailMesh(Primitive(i), level).vertices) {
                    out[size_t(i)].lo = glm::min(out[size_t(i)].lo, vert.position);
                    out[size_t(i)].hi = glm::max(out[size_t(i)].hi, vert.position);
                }
        return out;
    }();
    return boxes[size_t(p)];
}

// Leaves out opaque instances wholly behind the view's big boxes: every fragment of theirs
// would fail the depth test, and a software renderer would still set up all their triangles.
void HideOccluded(ViewData& v, std::vector<Keyed>& keys) {
    auto& s = S();
    auto& b = B();
    if (!s.cullHidden || keys.size() < kOcclusionFrom) return;
    OcclusionMap& map = b.occlusion;
    map.Begin(v.viewProj, v.width, v.height);
    bool any = false;
    for (const Keyed& k : keys)
        if (Primitive(k.key & 7) == Primitive::Box) any = map.AddBox(b.scratch[k.index].model) || any;
    if (!any) return;
    const size_t before = keys.size();
    std::erase_if(keys, [&](const Keyed& k) {
        const LocalBox& box = BoxOf(Primitive(k.key & 7));
        return map.Hidden(b.scratch[k.index].model, box.lo, box.hi);
    });
    b.report.occluded += int(before - keys.size());
}

// The view's point lights whose reach touches an instance: its bounding sphere and the world box
// around its mesh (the tighter of the two for long things such as streets and hedges). A little
// more reach than the light's own: rounding never drops a lit pixel.
uint64_t LightsReaching(const ViewData& v, const Bound& bound, Primitive p, const Mat4& m) {
    const LocalBox& local = BoxOf(p);
    const Vec3 mid = (local.lo + local.hi) * 0.5f, half = (local.hi - local.lo) * 0.5f;
    const Vec3 center = Vec3(m * Vec4(mid, 1));
    const Vec3 extent = glm::abs(Vec3(m[0])) * half.x + glm::abs(Vec3(m[1])) * half.y + glm::abs(Vec3(m[2])) * half.z;
    uint64_t mask = 0;
    for (size_t i = 0; i < v.points.size() && i < size_t(kMaxPointLights); ++i) {
        const float range = v.points[i].range * 1.001f + 0.01f, reach = bound.radius * 1.001f + range;
        const Vec3 d = bound.center - v.points[i].position;
        if (glm::dot(d, d) >= reach * reach) continue;
        const Vec3 out = glm::max(glm::abs(v.points[i].position - center) - extent, Vec3(0));
        if (glm::dot(out, out) >= range * range) continue;
        mask |= uint64_t(1) << i;
    }
    return mask;
}

// Opaque instances: by batch key (fewest state changes), each batch near to far so that hidden
// pixels fail the depth test before shading; small round things take a lighter mesh.
void BatchOpaque(ViewData& v) {
    auto& b = B();
    auto& keys = b.opaqueKeys;
    b.depths.resize(b.scratch.size());
    const Vec3 fwd = Vec3(v.view[0][2], v.view[1][2], v.view[2][2]);  // view space looks down +z
    const bool ortho = v.proj[3][3] == 1.0f;
    const float pixelsPerUnit = v.proj[1][1] * float(v.height) / 2;  // at unit depth (or any, ortho)
    const bool lights = !v.points.empty();
    // What is hidden needs no depth, detail or lights.
    HideOccluded(v, keys);
    for (Keyed& k : keys) {
        const Mat4& m = b.scratch[k.index].model;
        const Vec3 at = Vec3(m[3]);
        const float depth = glm::dot(at - v.eye, fwd);
        b.depths[k.index] = depth;
        const Primitive p = Primitive(k.key & 7);
        const bool lit = (k.key >> 4) & 1, round = HasCoarseCopy(p);
        if (!(lights && lit) && !round) {
            if (lights) k.key |= kLightsKnown;  // unlit: no light at all
            continue;
        }
        const Bound bound = PrimitiveBound(p, m);
        if (lights) k.key |= kLightsKnown | ((lit ? LightsReaching(v, bound, p, m) : 0) << kLightShift);
        if (!round) continue;
        const float r = bound.radius;
        const float px = ortho ? r * pixelsPerUnit : depth > 0 ? r * pixelsPerUnit / depth : 1e9f;
        const int level = px < kCoarseBelowPixels ? 2 : px < kMediumBelowPixels ? 1 : 0;
        k.key |= uint64_t(level) << kDetailShift;
    }
    const auto& d = b.depths;
    std::sort(keys.begin(), keys.end(), [&](const Keyed& x, const Keyed& y) {
        if (x.key != y.key) return x.key < y.key;
        if (d[x.index] != d[y.index]) return d[x.index] < d[y.index];
        return x.index < y.index;
    });
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i == 0 || keys[i].key != keys[i - 1].key)
            v.opaque.push_back(BatchOf(keys[i].key, uint32_t(v.instances.size())));
        v.instances.push_back(b.scratch[keys[i].index]);
        ++v.opaque.back().count;
    }
}

// Transparent things: by sorting order, then far to near; neighbouring meshes of one key share a batch.
void EmitTransparent(ViewData& v, const Camera& cam) {
    auto& b = B();
    std::stable_sort(b.transparent.begin(), b.transparent.end(), [](const Transparent& x, const Transparent& y) {
        return x.order != y.order ? x.order < y.order : x.distance > y.distance;
    });
    for (const Transparent& t : b.transparent) {
        switch (t.kind) {
            case Transparent::Kind::Mesh: {
                bool extend = !v.transparentSteps.empty() && v.transparentSteps.back().mesh;
                if (extend) {
                    const MeshBatch& last = v.transparentMeshes[v.transparentSteps.back().index];
                    extend = MeshKey(last.mesh, last.texture, last.lit, last.receiveShadows) == t.key;
                }
                if (!extend) {
                    v.transparentMeshes.push_back(BatchOf(t.key, uint32_t(v.instances.size())));
                    v.transparentSteps.push_back({true, uint32_t(v.transparentMeshes.size() - 1)});
                }
                v.instances.push_back(b.scratch[t.index]);
                ++v.transparentMeshes.back().count;
                break;
            }
            case Transparent::Kind::Sprite: EmitSprite(v, *static_cast<const SpriteRenderer*>(t.who)); break;
            case Transparent::Kind::Text: EmitText(v, *static_cast<const TextMesh*>(t.who), cam); break;
            case Transparent::Kind::Particles: EmitParticles(v, *static_cast<const ParticleSystem*>(t.who)); break;
        }
    }
}

// Whether a caster's shadow can fall inside the camera's view up to the shadow distance: the
// caster's sphere swept along the sunlight down to the lowest thing in view must touch that
// part of the frustum. The shadow box around the frustum holds a great deal the camera never
// sees the shadow of.
struct ShadowReach {
    Plane planes[6];
    Vec3 sun;
    float floor;
    bool everything = false;

    ShadowReach(const ViewData& v, const Camera& cam, const Light& light, float lowest) : sun(v.sunDirection) {
        ExtractPlanes(v.viewProj, planes);
        const Vec3 fwd = Vec3(v.view[0][2], v.view[1][2], v.view[2][2]);
        const float reach = std::min(cam.farClipPlane, std::max(light.shadowDistance, cam.nearClipPlane + 1));
        planes[5] = {-fwd, glm::dot(fwd, v.eye) + reach};  // the far plane at the shadow distance
        floor = lowest;
        // A sun level with the horizon (or below it) throws shadows without end, and orthographic
        // views are left as they were: keep them all.
        everything = cam.orthographic || sun.y > -0.05f;
    }
    bool Reaches(Vec3 c, float r) const {
        if (everything) return true;
        const float length = std::clamp((c.y + r - floor) / -sun.y, 0.0f, 200.0f);
        const Vec3 end = c + sun * length;
        for (const Plane& p : planes)
            if (glm::dot(p.n, c) + p.d < -r && glm::dot(p.n, end) + p.d < -r) return false;
        return true;
    }
};

// Casters whose bounds have not changed for this many frames are drawn into the kept map.
constexpr int kStillCasterFrames = 60;

uint64_t Mix(uint64_t h, uint64_t x) {
    h ^= x + 0x9e3779b97f4a7c15ull;
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
    return h ^ (h >> 31);
}

// Shadow casters: opaque meshes of the camera's layers inside the sun's shadow box; moving ones
// only where their shadow can reach the view. While the box and the still casters stay as they
// were, the still ones are drawn once into a map the backend keeps and only the moving ones each
// frame over a copy of it; a box that moves every frame is drawn whole, as it would be without
// the kept map.
void CollectShadowCasters(ViewData& v, const Camera& cam, const Light& sun, int mask) {
    auto& s = S();
    auto& b = B();
    float boxRadius;
    v.shadows = true;
    v.shadowStrength = std::clamp(sun.shadowStrength, 0.0f, 1.0f);
    v.shadowViewProj = ShadowBox(cam, sun, boxRadius);
    Plane box[6];
    ExtractPlanes(v.shadowViewProj, box);
    b.casterKeys.clear();
    b.casterScratch.clear();
    b.staticCasterKeys.clear();
    b.staticCasterScratch.clear();
    b.stillCasters.clear();
    const ShadowReach reach(v, cam, sun, b.lowestPart);
    // Kept bounds are current for every renderer of the camera's layers (CollectMeshes).
    const bool keep = !s.referencePath && !referenceCulling;
    const int frame = s.renderedFrame;
    uint64_t key = Mix(Mix(uint64_t(uint32_t(mask)), uint64_t(s.quality.shadowMapSize)), meshFieldWrites);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float f = v.shadowViewProj[c][r];
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            key = Mix(key, bits);
        }
    // Parts of a model outside the box cast nothing in it.
    const bool eachPart = !s.referencePath && s.cullHidden;
    auto add = [&](std::vector<Keyed>& keys, std::vector<InstanceData>& to, const MeshRenderer& r) {
        const Mat4& m = r.transform().localToWorldMatrix();
        const Model& model = r.model();
        for (const ResolvedPart& part : model.parts) {
            const Mat4 pm = part.identity ? m : m * part.local;
            if (eachPart && model.parts.size() > 1) {
                const Bound bound = PrimitiveBound(part.mesh, pm);
                if (!SphereInside(box, bound.center, bound.radius)) continue;
            }
            keys.push_back({uint64_t(part.mesh), uint32_t(to.size())});
            to.push_back({pm, {1, 1, 1, 1}});
        }
    };
    MeshList& list = s.meshes;
    for (size_t i = 0; i < list.items.size(); ++i) {
        MeshRenderer* r = list.items[i];
        if (!r->castShadows || r->material.transparent || !(mask & (1 << r->gameObject().layer()))) continue;
        Vec3 center;
        float radius;
        if (keep)
            center = list.kept[i].center, radius = list.kept[i].radius;
        else
            r->WorldBounds(center, radius);
        if (!SphereInside(box, center, radius)) continue;
        // Still casters are chosen by the box alone, so that the kept map lasts while the view
        // turns inside it; a shadow that misses the view costs no pixel.
        if (keep && s.keepStillShadows && frame - list.kept[i].movedFrame >= kStillCasterFrames) {
            key = Mix(Mix(key, uint64_t(uintptr_t(r))), list.kept[i].placement);
            b.stillCasters.push_back(r);
        } else if (s.referencePath || reach.Reaches(center, radius)) {
            add(b.casterKeys, b.casterScratch, *r);
        }
    }
    uint64_t& last = b.lastShadowKeys[&cam];
    const bool held = keep && key == last;
    last = keep ? key : 0;
    // A map the backend already holds needs no list of what is in it.
    if (!(held && s.backend->KeptShadowKey() == (key | 1)))
        for (const MeshRenderer* r : b.stillCasters) add(b.staticCasterKeys, b.staticCasterScratch, *r);
    if (!held) {
        // One map drawn whole: the still casters join the others.
        for (const Keyed& k : b.staticCasterKeys) {
            b.casterKeys.push_back({k.key, uint32_t(b.casterScratch.size())});
            b.casterScratch.push_back(b.staticCasterScratch[k.index]);
        }
    }
    Batch(b.casterKeys, b.casterScratch, v.casters, v);
    if (held) {
        v.staticShadowKey = key | 1;
        Batch(b.staticCasterKeys, b.staticCasterScratch, v.staticCasters, v);
    }
    // Nothing casts: an empty map lights every pixel fully, as no shadows do, without a pass.
    if (!s.referencePath && v.casters.empty() && b.stillCasters.empty()) {
        v.shadows = false;
        v.staticShadowKey = 0;
    }
}

}  // namespace

void BuildView(Camera& cam, ViewData& v, FrameReport::View& rep) {
    auto& s = S();
    auto& b = B();
    const bool draws = s.backend->draws();
    const int frame = s.renderedFrame;
    v.Clear();
    rep.camera = &cam;
    rep.drawn.clear();

    SetUpView(cam, v);
    const Culler culled(cam, v);
    AboutToCull(culled.planes, culled.mask);
    const Light* sun = GatherLights(v, culled);
    const bool shadowed = draws && sun && sun->shadows && sun->shadowStrength > 0 && s.quality.shadows;
    if (shadowed) {
        // Figures that cast into the view from outside it are posed before any bound is kept,
        // so that the casters below are chosen on this frame's poses.
        float radius;
        Plane box[6];
        ExtractPlanes(ShadowBox(cam, *sun, radius), box);
        AboutToCull(box, culled.mask);
    }
    CollectMeshes(v, rep, culled, frame, draws);
    CollectFlatThings(v, rep, culled, frame, draws);
    if (!draws) return;

    v.instances.reserve(b.scratch.size());
    if (s.referencePath)
        Batch(b.opaqueKeys, b.scratch, v.opaque, v);
    else
        BatchOpaque(v);
    EmitTransparent(v, cam);
    if (shadowed) CollectShadowCasters(v, cam, *sun, culled.mask);
}

}  // namespace engine::render
