#include "engine/render/RenderModule.h"

#include "engine/render/Draw2D.h"
#include "engine/render/detail/Font.h"
#include "engine/render/detail/State.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace engine::render {

State& S() {
    static State s;
    return s;
}

namespace {

class NullBackend final : public Backend {
public:
    bool draws() const override { return false; }
};

constexpr float kTextRasterPx = 48;  // world text is rasterised at this size and scaled
constexpr int kMaxPointLights = 8;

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

bool SphereInside(const Plane (&p)[6], Vec3 c, float r) {
    for (const Plane& pl : p)
        if (glm::dot(pl.n, c) + pl.d < -r) return false;
    return true;
}

float MaxScale(const Mat4& m) {
    return std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
}

// One thing of the transparent pass, sorted before its vertices or instances are made.
struct Transparent {
    enum class Kind : uint8_t { Mesh, Sprite, Text, Particles } kind;
    int order;
    float distance;
    uint64_t key;      // meshes: batch key
    uint32_t index;    // meshes: scratch instance; others: the component
    const Component* who;
};

struct Keyed {
    uint64_t key;
    uint32_t index;
};

struct Builder {
    std::vector<InstanceData> scratch;
    std::vector<Keyed> opaqueKeys;
    std::vector<Keyed> casterKeys;
    std::vector<InstanceData> casterScratch;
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
Builder& B() {
    static Builder b;
    return b;
}

uint64_t MeshKey(Primitive mesh, uint32_t texture, bool lit, bool receive) {
    return (uint64_t(texture) << 8) | (uint64_t(lit) << 4) | (uint64_t(receive) << 3) | uint64_t(mesh);
}
MeshBatch BatchOf(uint64_t key, uint32_t first) {
    MeshBatch b;
    b.mesh = Primitive(key & 7);
    b.receiveShadows = (key >> 3) & 1;
    b.lit = (key >> 4) & 1;
    b.texture = uint32_t(key >> 8);
    b.first = first;
    b.count = 0;
    return b;
}

uint32_t MaterialTexture(const std::string& name) {
    if (name.empty()) return 0;
    return TextureHandle(Textures::Find(name).id);
}

void FlushAtlas() {
    const uint8_t* px;
    int from, to;
    if (TakeAtlasChanges(px, from, to)) S().backend->UpdateAtlas(kAtlasSize, kAtlasSize, px, from, to);
}

void PushQuad(std::vector<QuadVertex>& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 uvA, Vec2 uvC, Vec4 color, float mode) {
    // a bottom-left, b bottom-right, c top-right, d top-left; uvA at a, uvC at c.
    QuadVertex va{a, uvA, color, mode}, vb{b, {uvC.x, uvA.y}, color, mode};
    QuadVertex vc{c, uvC, color, mode}, vd{d, {uvA.x, uvC.y}, color, mode};
    out.insert(out.end(), {va, vc, vb, va, vd, vc});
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
        PushQuad(v.quads, p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u, {0, 0}, {1, 1},
                 {c.r, c.g, c.b, c.a}, kQuadSpot);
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
    radius = std::ceil(radius);
    Quat rot = sun.transform().rotation();
    Mat4 lightRot = glm::mat4_cast(glm::inverse(rot));
    Vec3 lc = Vec3(lightRot * Vec4(center, 1));
    float texel = 2 * radius / 2048.0f;
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    Mat4 view = glm::translate(Mat4(1.0f), -lc) * lightRot;
    // Casters up to 200 units towards the sun still throw their shadow in.
    Mat4 proj = glm::orthoLH_NO(-radius, radius, -radius, radius, -radius - 200.0f, radius);
    return proj * view;
}

void BuildView(Camera& cam, ViewData& v, FrameReport::View& rep) {
    auto& s = S();
    auto& b = B();
    const bool draws = s.backend->draws();
    const int frame = s.renderedFrame;
    v.Clear();
    rep.camera = &cam;
    rep.drawn.clear();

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

    Plane planes[6];
    ExtractPlanes(v.viewProj, planes);
    const int mask = cam.cullingMask.value;
    const float far = cam.farClipPlane;
    auto culled = [&](const GameObject& go, Vec3 center, float radius) {
        int layer = go.layer();
        if (!(mask & (1 << layer))) return true;
        float limit = cam.layerCullDistances[size_t(layer)] > 0 ? cam.layerCullDistances[size_t(layer)] : far;
        if (glm::length(center - v.eye) - radius > limit) return true;
        return !SphereInside(planes, center, radius);
    };

    // Lights.
    const Light* sun = nullptr;
    b.points.clear();
    for (const Light* l : s.lights) {
        if (l->type == LightType::Directional) {
            if (!sun || (l->shadows && !sun->shadows)) sun = l;
        } else if (l->range > 0 && SphereInside(planes, l->transform().position(), l->range)) {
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
        v.points.push_back({l->transform().position(), l->range, Vec3(l->color.r, l->color.g, l->color.b) * l->intensity});
    }

    // Meshes: opaque ones by batch key, transparent ones for sorting.
    b.scratch.clear();
    b.opaqueKeys.clear();
    b.transparent.clear();
    for (MeshRenderer* r : s.meshes.items) {
        const Mat4& m = r->transform().localToWorldMatrix();
        const Model& model = r->model();
        Vec3 center = Vec3(m * Vec4(model.center, 1));
        float radius = model.radius * MaxScale(m);
        if (culled(r->gameObject(), center, radius)) continue;
        r->visibleFrame_ = frame;
        rep.drawn.push_back(r);
        if (!draws) continue;
        const Material& mat = r->material;
        uint32_t tex = MaterialTexture(mat.texture);
        float dist = glm::length(center - v.eye);
        for (const ResolvedPart& part : model.parts) {
            Color c{mat.color.r * part.color.r, mat.color.g * part.color.g, mat.color.b * part.color.b, mat.color.a * part.color.a};
            uint64_t key = MeshKey(part.mesh, tex, mat.lit, r->receiveShadows);
            auto index = uint32_t(b.scratch.size());
            b.scratch.push_back({part.identity ? m : m * part.local, {c.r, c.g, c.b, c.a}});
            if (mat.transparent || c.a < 1)
                b.transparent.push_back({Transparent::Kind::Mesh, r->sortingOrder, dist, key, index, r});
            else
                b.opaqueKeys.push_back({key, index});
        }
    }
    for (SpriteRenderer* r : s.sprites.items) {
        const Mat4& m = r->transform().localToWorldMatrix();
        Vec3 center = Vec3(m[3]);
        float radius = glm::length(r->size) / 2 * MaxScale(m);
        if (culled(r->gameObject(), center, radius)) continue;
        r->visibleFrame_ = frame;
        rep.drawn.push_back(r);
        if (draws) b.transparent.push_back({Transparent::Kind::Sprite, r->sortingOrder, glm::length(center - v.eye), 0, 0, r});
    }
    for (TextMesh* r : s.texts.items) {
        const Mat4& m = r->transform().localToWorldMatrix();
        Vec3 center = Vec3(m[3]);
        // Generous: a line of text is seldom wider than 40 characters.
        float radius = r->characterSize * float(r->fontSize) / 10 * float(std::min<size_t>(r->text.size(), 40) + 1) * MaxScale(m);
        if (r->text.empty() || culled(r->gameObject(), center, radius)) continue;
        r->visibleFrame_ = frame;
        rep.drawn.push_back(r);
        if (draws) b.transparent.push_back({Transparent::Kind::Text, r->sortingOrder, glm::length(center - v.eye), 0, 0, r});
    }
    for (ParticleSystem* r : s.particles.items) {
        if (r->particleCount() == 0) continue;
        Vec3 center = r->transform().position();
        const ParticleLook& l = r->look;
        float reach = std::abs(l.speed) * (1 + l.speedSpread) * l.lifetime * 1.2f + std::max(l.startSize, l.endSize) +
                      glm::length(l.gravity) * l.lifetime * l.lifetime;
        if (culled(r->gameObject(), center, reach)) continue;
        r->visibleFrame_ = frame;
        rep.drawn.push_back(r);
        if (draws) b.transparent.push_back({Transparent::Kind::Particles, r->sortingOrder, glm::length(center - v.eye), 0, 0, r});
    }
    if (!draws) return;

    std::sort(b.opaqueKeys.begin(), b.opaqueKeys.end(), [](const Keyed& x, const Keyed& y) {
        return x.key != y.key ? x.key < y.key : x.index < y.index;
    });
    v.instances.reserve(b.scratch.size());
    for (size_t i = 0; i < b.opaqueKeys.size(); ++i) {
        if (i == 0 || b.opaqueKeys[i].key != b.opaqueKeys[i - 1].key)
            v.opaque.push_back(BatchOf(b.opaqueKeys[i].key, uint32_t(v.instances.size())));
        v.instances.push_back(b.scratch[b.opaqueKeys[i].index]);
        ++v.opaque.back().count;
    }

    // Transparent things: by sorting order, then far to near.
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

    // Shadow casters: opaque meshes inside the sun's shadow box.
    if (sun && sun->shadows && sun->shadowStrength > 0) {
        float radius;
        v.shadows = true;
        v.shadowStrength = std::clamp(sun->shadowStrength, 0.0f, 1.0f);
        v.shadowViewProj = ShadowBox(cam, *sun, radius);
        Plane box[6];
        ExtractPlanes(v.shadowViewProj, box);
        b.casterKeys.clear();
        b.casterScratch.clear();
        for (MeshRenderer* r : s.meshes.items) {
            if (!r->castShadows || r->material.transparent || !(mask & (1 << r->gameObject().layer()))) continue;
            const Mat4& m = r->transform().localToWorldMatrix();
            const Model& model = r->model();
            if (!SphereInside(box, Vec3(m * Vec4(model.center, 1)), model.radius * MaxScale(m))) continue;
            for (const ResolvedPart& part : model.parts) {
                b.casterKeys.push_back({uint64_t(part.mesh), uint32_t(b.casterScratch.size())});
                b.casterScratch.push_back({part.identity ? m : m * part.local, {1, 1, 1, 1}});
            }
        }
        std::sort(b.casterKeys.begin(), b.casterKeys.end(), [](const Keyed& x, const Keyed& y) {
            return x.key != y.key ? x.key < y.key : x.index < y.index;
        });
        for (size_t i = 0; i < b.casterKeys.size(); ++i) {
            if (i == 0 || b.casterKeys[i].key != b.casterKeys[i - 1].key)
                v.casters.push_back(BatchOf(b.casterKeys[i].key, uint32_t(v.instances.size())));
            v.instances.push_back(b.casterScratch[b.casterKeys[i].index]);
            ++v.casters.back().count;
        }
    }
}

class RenderModule final : public EngineModule {
public:
    RenderModule() : EngineModule(ModuleOrder::Render) {}
    void Render() override {
        auto& s = S();
        auto& b = B();
        if (!s.backend) s.backend = std::make_unique<NullBackend>();
        s.renderedFrame = Time::frameCount();
        const float dt = Time::deltaTime();
        for (size_t i = 0; i < s.particles.items.size(); ++i) s.particles.items[i]->Simulate(dt);

        b.cameras.assign(s.cameras.begin(), s.cameras.end());
        std::stable_sort(b.cameras.begin(), b.cameras.end(), [](Camera* x, Camera* y) { return x->depth < y->depth; });
        if (b.views.size() < b.cameras.size()) b.views.resize(b.cameras.size());
        if (b.report.views.size() < b.cameras.size()) b.report.views.resize(b.cameras.size());
        b.report.instances = b.report.batches = 0;
        s.backend->BeginFrame(s.screenWidth, s.screenHeight);
        for (size_t i = 0; i < b.cameras.size(); ++i) {
            ViewData& v = b.views[i];
            BuildView(*b.cameras[i], v, b.report.views[i]);
            b.report.instances += int(v.instances.size());
            b.report.batches += int(v.opaque.size() + v.transparentMeshes.size() + v.casters.size());
            if (s.backend->draws()) {
                FlushAtlas();
                s.backend->DrawView(v);
            }
        }
        reportCount_ = b.cameras.size();
        b.report.views.resize(std::max(reportCount_, b.report.views.size()));
    }

    void EndFrame() override {
        auto& s = S();
        auto& o = B().overlay;
        if (s.backend && s.backend->draws()) {
            FlushAtlas();
            s.backend->DrawOverlay(o.verts, o.batches);
            s.backend->EndFrame();
        }
        o.verts.clear();
        o.batches.clear();
        o.clips.clear();
        // Textures of pictures that are gone.
        std::erase_if(s.pictures, [&](auto& entry) {
            if (!entry.first.expired()) return false;
            Texture t{entry.second, 0, 0};
            Textures::Release(t);
            return true;
        });
    }

    void SceneLoaded() override {
        RenderSettings::ResetToDefaults();
        const Json& settings = World::sceneSettings();
        if (settings.is_object() && settings.contains("render")) RenderSettings::Apply(settings["render"]);
    }

    void Reset() override {
        RenderSettings::ResetToDefaults();
        auto& o = B().overlay;
        o.verts.clear();
        o.batches.clear();
        o.clips.clear();
        ForgetModels();
        ResetFonts();
    }

    size_t reportCount_ = 0;
};

RenderModule& TheModule() {
    static RenderModule m;
    return m;
}

// --- the overlay ------------------------------------------------------------------------------

bool OverlayDraws() { return S().backend && S().backend->draws(); }

void OverlayBegin(uint32_t texture) {
    auto& o = B().overlay;
    OverlayBatch want;
    want.texture = texture;
    want.first = uint32_t(o.verts.size());
    if (!o.clips.empty()) {
        const auto& c = o.clips.back();
        want.clip = true;
        want.clipRect[0] = int(std::floor(c.x));
        want.clipRect[1] = int(std::floor(c.y));
        want.clipRect[2] = std::max(0, int(std::ceil(c.x + c.width)) - want.clipRect[0]);
        want.clipRect[3] = std::max(0, int(std::ceil(c.y + c.height)) - want.clipRect[1]);
    }
    if (!o.batches.empty()) {
        const OverlayBatch& last = o.batches.back();
        bool sameClip = last.clip == want.clip && std::equal(std::begin(last.clipRect), std::end(last.clipRect), want.clipRect);
        if (last.texture == texture && sameClip && last.first + last.count == want.first) return;
    }
    o.batches.push_back(want);
}

void OverlayEnd() {
    auto& o = B().overlay;
    o.batches.back().count = uint32_t(o.verts.size()) - o.batches.back().first;
}

Vec4 V4(Color c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

// --- module access ------------------------------------------------------------------------

EngineModule& Module() { return TheModule(); }

bool StartGl(bool gles) {
    std::string error;
    auto gl = MakeGlBackend(gles, error);
    if (!gl) {
        Log::Error("renderer: {}; nothing will be drawn", error);
        return false;
    }
    auto& s = S();
    s.backend = std::move(gl);
    // Textures loaded before the switch are uploaded now.
    for (auto& slot : s.textures) {
        if (!slot.live || slot.name.empty()) continue;
        std::ifstream in(Data::Dir() / "textures" / (slot.name + ".png"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        Picture p = DecodeImage(bytes);
        if (!p.empty()) slot.handle = s.backend->CreateTexture(p.width, p.height, p.rgba.data());
    }
    ResetFonts();
    return true;
}

void Shutdown() {
    auto& s = S();
    for (auto& slot : s.textures) slot.handle = 0;
    s.backend = std::make_unique<NullBackend>();
}

bool usingGl() { return S().backend && S().backend->draws(); }

void SetDrawableSize(int width, int height) {
    S().screenWidth = std::max(1, width);
    S().screenHeight = std::max(1, height);
}

void SetWindowHooks(WindowHooks hooks) { S().hooks = std::move(hooks); }

void Finish() {
    if (S().backend) S().backend->Finish();
}

bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    return S().backend && S().backend->ReadPixels(rgba, width, height);
}

const FrameReport& LastFrame() {
    auto& b = B();
    b.report.views.resize(TheModule().reportCount_);
    return b.report;
}

uint32_t TextureHandle(uint32_t id) {
    auto& t = S().textures;
    return id >= 1 && id <= t.size() && t[id - 1].live ? t[id - 1].handle : 0;
}

}  // namespace engine::render

// --- textures -----------------------------------------------------------------------------

namespace engine {
using render::S;

namespace {
constexpr int kMaxTextureSide = 8192;

Texture AddTexture(std::string name, int w, int h, const uint8_t* rgba) {
    auto& s = S();
    if (!s.backend) s.backend = std::make_unique<render::NullBackend>();
    render::TextureSlot slot;
    slot.name = std::move(name);
    slot.width = w;
    slot.height = h;
    slot.handle = s.backend->CreateTexture(w, h, rgba);
    slot.live = true;
    s.textures.push_back(std::move(slot));
    return {uint32_t(s.textures.size()), w, h};
}
}  // namespace

Texture Textures::Find(std::string_view name) {
    auto& names = render::B().textureNames;
    if (auto it = names.find(name); it != names.end()) {
        const auto& t = S().textures;
        uint32_t id = it->second;
        return id ? Texture{id, t[id - 1].width, t[id - 1].height} : Texture{};
    }
    Texture tex;
    if (!Data::IsSafeName(name)) {
        Log::Warning("texture name '{}' is not a valid name; drawn white", name);
    } else {
        auto path = Data::Dir() / "textures" / (std::string(name) + ".png");
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::string why;
        Picture p = in ? DecodeImage(bytes, &why) : Picture{};
        if (!in)
            Log::Warning("texture '{}' not found at {}; drawn white", name, path.string());
        else if (p.empty())
            Log::Warning("texture {}: {}; drawn white", path.string(), why);
        else
            tex = AddTexture(std::string(name), p.width, p.height, p.rgba.data());
    }
    names.emplace(std::string(name), tex.id);
    return tex;
}

Texture Textures::FromPixels(int width, int height, const uint8_t* rgba) {
    if (!rgba || width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide) {
        Log::Warning("texture of {}x{} pixels refused", width, height);
        return {};
    }
    return AddTexture({}, width, height, rgba);
}

Texture Textures::FromPicture(const std::shared_ptr<const Picture>& picture) {
    if (!picture || picture->empty()) return {};
    auto& list = S().pictures;
    for (auto& [weak, id] : list)
        if (!weak.owner_before(picture) && !picture.owner_before(weak) && !weak.expired()) {
            const auto& slot = S().textures[id - 1];
            return {id, slot.width, slot.height};
        }
    if (picture->rgba.size() != size_t(picture->width) * size_t(picture->height) * 4) {
        Log::Warning("picture of {}x{} pixels has {} bytes; not drawn", picture->width, picture->height, picture->rgba.size());
        return {};
    }
    Texture t = FromPixels(picture->width, picture->height, picture->rgba.data());
    if (t) list.emplace_back(picture, t.id);
    return t;
}

void Textures::Release(Texture& texture) {
    auto& t = S().textures;
    if (texture.id >= 1 && texture.id <= t.size() && t[texture.id - 1].live && t[texture.id - 1].name.empty()) {
        auto& slot = t[texture.id - 1];
        if (slot.handle && S().backend) S().backend->DestroyTexture(slot.handle);
        slot = {};
    }
    texture = {};
}

// --- 2D drawing ---------------------------------------------------------------------------

namespace Draw2D {
using render::B;
using render::QuadVertex;

PixelRect FromBottomLeft(PixelRect r) { return {r.x, float(Screen::height()) - r.y - r.height, r.width, r.height}; }

void Rect(PixelRect r, Color color) { Image(r, {}, color); }

void Image(PixelRect r, Texture texture, Color tint, PixelRect uv) {
    if (!render::OverlayDraws() || r.width <= 0 || r.height <= 0) return;
    auto& o = B().overlay;
    render::OverlayBegin(render::TextureHandle(texture.id));
    render::PushQuad(o.verts, {r.x, r.y + r.height, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x + r.width, r.y, 0},
                     {r.x, r.y, 0}, {uv.x, uv.y + uv.height}, {uv.x + uv.width, uv.y}, render::V4(tint), render::kQuadTexture);
    render::OverlayEnd();
}

void FilledImage(PixelRect r, Texture texture, Color tint, const Fill& fill) {
    float amount = std::clamp(std::isfinite(fill.amount) ? fill.amount : 0.0f, 0.0f, 1.0f);
    if (amount <= 0 || !render::OverlayDraws()) return;
    if (fill.method == FillMethod::Horizontal) {
        float w = r.width * amount;
        bool fromRight = fill.origin == 1;
        PixelRect part{fromRight ? r.x + r.width - w : r.x, r.y, w, r.height};
        return Image(part, texture, tint, {fromRight ? 1 - amount : 0, 0, amount, 1});
    }
    if (fill.method == FillMethod::Vertical) {
        float h = r.height * amount;
        bool fromTop = fill.origin == 1;
        PixelRect part{r.x, fromTop ? r.y : r.y + r.height - h, r.width, h};
        return Image(part, texture, tint, {0, fromTop ? 0 : 1 - amount, 1, amount});
    }
    // Radial: a fan from the centre, swept from the origin side, with a point at every corner.
    auto& o = B().overlay;
    render::OverlayBegin(render::TextureHandle(texture.id));
    const float start[4] = {-90, 0, 90, 180};
    float a0 = start[std::clamp(fill.origin, 0, 3)];
    float sweep = amount * 360 * (fill.clockwise ? -1.0f : 1.0f);
    const float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    auto point = [&](float deg) {
        float a = glm::radians(deg);
        float u = std::cos(a), v = std::sin(a);
        float k = 1 / std::max(std::abs(u), std::abs(v));
        u *= k, v *= k;
        return QuadVertex{{cx + u * r.width / 2, cy - v * r.height / 2, 0}, {(u + 1) / 2, (1 - v) / 2}, render::V4(tint),
                          float(render::kQuadTexture)};
    };
    QuadVertex center{{cx, cy, 0}, {0.5f, 0.5f}, render::V4(tint), float(render::kQuadTexture)};
    float a = a0, end = a0 + sweep, dir = sweep < 0 ? -1.0f : 1.0f;
    while ((end - a) * dir > 1e-4f) {
        // Next corner (odd multiple of 45 degrees) or the end of the sweep.
        float next = dir > 0 ? (std::floor((a - 45) / 90 + 1e-4f) + 1) * 90 + 45 : (std::ceil((a - 45) / 90 - 1e-4f) - 1) * 90 + 45;
        if ((next - end) * dir > 0) next = end;
        QuadVertex p = point(a), q = point(next);
        // Keep the winding the same whichever way the sweep goes.
        if (dir < 0)
            o.verts.insert(o.verts.end(), {center, p, q});
        else
            o.verts.insert(o.verts.end(), {center, q, p});
        a = next;
    }
    render::OverlayEnd();
}

void Text(PixelRect r, std::string_view utf8, const TextStyle& style) {
    if (!render::OverlayDraws() || utf8.empty()) return;
    auto& o = B().overlay;
    render::LayoutText(utf8, style, r.width, true, o.layout);
    float y = style.valign == VAlign::Top      ? r.y
              : style.valign == VAlign::Middle ? r.y + std::round((r.height - o.layout.size.y) / 2)
                                               : r.y + r.height - o.layout.size.y;
    float x = std::round(r.x);
    render::OverlayBegin(render::kAtlasTexture);
    Vec4 c = render::V4(style.color);
    for (const auto& g : o.layout.glyphs)
        render::PushQuad(o.verts, {x + g.x0, y + g.y1, 0}, {x + g.x1, y + g.y1, 0}, {x + g.x1, y + g.y0, 0},
                         {x + g.x0, y + g.y0, 0}, {g.u0, g.v1}, {g.u1, g.v0}, c, render::kQuadGlyph);
    render::OverlayEnd();
}

Vec2 MeasureText(std::string_view utf8, const TextStyle& style, float maxWidth) {
    auto& layout = B().layout;
    render::LayoutText(utf8, style, style.wrap ? maxWidth : 0, false, layout);
    return layout.size;
}

void PushClip(PixelRect r) {
    auto& clips = B().overlay.clips;
    if (!clips.empty()) {
        const PixelRect& c = clips.back();
        float x0 = std::max(r.x, c.x), y0 = std::max(r.y, c.y);
        float x1 = std::min(r.x + r.width, c.x + c.width), y1 = std::min(r.y + r.height, c.y + c.height);
        r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    clips.push_back(r);
}

void PopClip() {
    auto& clips = B().overlay.clips;
    if (clips.empty()) {
        Log::Warning("Draw2D::PopClip without a PushClip");
        return;
    }
    clips.pop_back();
}

}  // namespace Draw2D
}  // namespace engine
