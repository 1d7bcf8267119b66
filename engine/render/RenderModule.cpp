// The render module: each frame, every camera by depth, then the overlay, through the backend
// (GL in a window, nothing headless); and the module's access from the runners.
#include "engine/render/RenderModule.h"

#include "engine/core/OutsideFile.h"
#include "engine/render/detail/Builder.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace engine::render {

// Hands out the one render state that the module's frame steps and the free functions below share,
// built on first use. A frame runs through Render, which simulates particles, then builds and
// draws a view per camera, and EndFrame, which draws the overlay and empties it. The backend
// pointer starts out unset until Render, SetQuality or StartGl fills it, so code that may run
// earlier tests it first.
State& S() {
    static State s;
    return s;
}

Builder& B() {
    static Builder b;
    return b;
}

// Needs a backend in place: both callers check draws() first. It runs after a view is built, since
// laying out the view's texts may change the atlas.
void FlushAtlas() {
    const uint8_t* px;
    int from, to;
    if (TakeAtlasChanges(px, from, to)) S().backend->UpdateAtlas(kAtlasSize, kAtlasSize, px, from, to);
}

// Corners go round the quad, with uvA at a and uvC at the opposite corner c. With uvA (0,1) and
// uvC (1,0), b gets (1,1) and d gets (0,0). The two triangles share the diagonal a-c.
void PushQuad(std::vector<QuadVertex>& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 uvA, Vec2 uvC, Vec4 color,
              float mode) {
    QuadVertex va{a, uvA, color, mode}, vb{b, {uvC.x, uvA.y}, color, mode};
    QuadVertex vc{c, uvC, color, mode}, vd{d, {uvA.x, uvC.y}, color, mode};
    out.insert(out.end(), {va, vc, vb, va, vd, vc});
}

namespace {

class RenderModule final : public EngineModule {
public:
    RenderModule() : EngineModule(ModuleOrder::Render) {}
    void Render() override {
        auto& s = S();
        auto& b = B();
        if (!s.backend) s.backend = std::make_unique<NullBackend>();
        s.renderedFrame = Time::frameCount();
        const float dt = Time::deltaTime();
        // Once per frame and before any view, so that every camera sees the same particles.
        for (size_t i = 0; i < s.particles.items.size(); ++i) s.particles.items[i]->Simulate(dt);

        b.cameras.assign(s.cameras.begin(), s.cameras.end());
        // Sorts a copy; cameras of equal depth keep their order in the live list.
        std::stable_sort(b.cameras.begin(), b.cameras.end(), [](Camera* x, Camera* y) { return x->depth < y->depth; });
        // Only grows: after three cameras and then one, three slots remain and just the first is
        // current.
        if (b.views.size() < b.cameras.size()) b.views.resize(b.cameras.size());
        if (b.report.views.size() < b.cameras.size()) b.report.views.resize(b.cameras.size());
        // Cleared before the loop because BuildView itself adds to the occluded count.
        b.report.instances = b.report.batches = b.report.occluded = 0;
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
        // Emptied even when nothing draws, or a headless run would pile up overlay quads frame
        // after frame.
        o.verts.clear();
        o.batches.clear();
        o.clips.clear();
        // Textures of pictures that are gone.
        std::erase_if(s.pictures, [&](auto& entry) {
            // Runs after the overlay is drawn, so a picture dropped during the frame keeps its
            // texture until then.
            if (!entry.first.expired()) return false;
            Texture t{entry.second, 0, 0};
            Textures::Release(t);
            return true;
        });
    }

    bool DrawnBounds(const Component& c, Vec3& center, float& radius) const override {
        auto* r = dynamic_cast<const MeshRenderer*>(&c);
        if (r) r->WorldBounds(center, radius);
        return r != nullptr;
    }

    void SceneLoaded() override {
        // Defaults come first, so that nothing of the previous scene's settings lingers where the
        // new scene gives none.
        RenderSettings::ResetToDefaults();
        const Json& settings = World::sceneSettings();
        if (settings.is_object() && settings.contains("render")) RenderSettings::Apply(settings["render"]);
    }

    void Reset() override {
        RenderSettings::ResetToDefaults();
        SetQuality({});
        auto& o = B().overlay;
        o.verts.clear();
        o.batches.clear();
        o.clips.clear();
        ForgetModels();
        ResetFonts();
    }

    // Cameras in the last Render; LastFrame trims the report to it.
    size_t reportCount_ = 0;
};

RenderModule& TheModule() {
    static RenderModule m;
    return m;
}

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
    // The new backend has not yet been told the quality chosen before the switch.
    s.backend->SetQuality(s.quality.resolutionScale, s.quality.shadowMapSize);
    // Textures loaded before the switch are uploaded now.
    for (auto& slot : s.textures) {
        if (!slot.live || slot.name.empty()) continue;
        std::string bytes, why;
        ReadOutsideFile(Data::Dir() / "textures" / (slot.name + ".png"), bytes, why);
        Picture p = DecodeImage(bytes);
        // Only the handle changes, so texture ids given out earlier stay valid; an unreadable
        // picture leaves the slot's handle as it was.
        if (!p.empty()) slot.handle = s.backend->CreateTexture(p.width, p.height, p.rgba.data());
    }
    ResetFonts();
    return true;
}

void Shutdown() {
    auto& s = S();
    // Handles belong to the backend about to be destroyed; the slots stay live, so a later StartGl
    // can fill them again.
    for (auto& slot : s.textures) slot.handle = 0;
    s.backend = std::make_unique<NullBackend>();
}

bool usingGl() { return S().backend && S().backend->draws(); }

void SetDrawableSize(int width, int height) {
    // A window shrunk to nothing still counts as one pixel each way.
    S().screenWidth = std::max(1, width);
    S().screenHeight = std::max(1, height);
}

void SetWindowHooks(WindowHooks hooks) { S().hooks = std::move(hooks); }

void SetVsync(bool on) {
    if (S().hooks.setVsync) S().hooks.setVsync(on);
}

void SetQuality(const Quality& q) {
    auto& s = S();
    s.quality = q;
    // Clamping alone would let NaN through; any non-finite scale becomes 1, while 0.3 becomes 0.5.
    s.quality.resolutionScale = std::clamp(std::isfinite(q.resolutionScale) ? q.resolutionScale : 1.0f, 0.5f, 1.0f);
    s.quality.shadowMapSize = std::clamp(q.shadowMapSize, 256, 4096);
    if (!s.backend) s.backend = std::make_unique<NullBackend>();
    s.backend->SetQuality(s.quality.resolutionScale, s.quality.shadowMapSize);
}
const Quality& quality() { return S().quality; }

void UseReferencePath(bool on) { S().referencePath = on; }
void KeepStillShadowMaps(bool on) { S().keepStillShadows = on; }
void CullHidden(bool on) { S().cullHidden = on; }
bool usingReferencePath() { return S().referencePath; }

void Finish() {
    if (S().backend) S().backend->Finish();
}

bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    return S().backend && S().backend->ReadPixels(rgba, width, height);
}

// The reference is to the shared report, which the next Render overwrites; copy it to compare
// frames.
const FrameReport& LastFrame() {
    auto& b = B();
    b.report.views.resize(TheModule().reportCount_);
    return b.report;
}

uint32_t TextureHandle(uint32_t id) {
    // Ids count from 1, so id 1 is slot 0; id 0, an id past the end or a dead slot gives handle 0.
    auto& t = S().textures;
    return id >= 1 && id <= t.size() && t[id - 1].live ? t[id - 1].handle : 0;
}

}  // namespace engine::render
