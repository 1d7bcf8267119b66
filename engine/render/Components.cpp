/*
 * Holds the engine-side behaviour of the screen, cameras, renderers, lights and scene render
 * settings, and ties their fields to scene data. The components do no drawing: enabling one puts
 * it in the shared state reached through S(), disabling takes it out, and the camera list there
 * also answers the main-camera lookup. Camera methods turn the public fields into matrices and
 * rays, passing doubtful numbers through a few small helpers first. Render settings are static
 * values that receive defaults at start-up and are then overwritten key by key from a scene block.
 * The last part registers field names, and some value checks, with the scene loader.
 */
#include "engine/render/Render.h"

#include "engine/render/detail/Mesh.h"
#include "engine/render/detail/State.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace engine {
using render::S;

// --- the screen ---------------------------------------------------------------------------

int Screen::width() { return S().screenWidth; }
int Screen::height() { return S().screenHeight; }
int Screen::sleepTimeout() { return S().sleepTimeout; }
void Screen::sleepTimeout(int value) {
    // Negative numbers are refused unless they equal one of the two named values, so a mistaken -5
    // leaves the old time-out in place and never reaches the hook.
    if (value < 0 && value != SleepTimeout::NeverSleep && value != SleepTimeout::SystemSetting) {
        Log::Warning("sleep time-out {} is neither seconds nor a SleepTimeout value; ignored", value);
        return;
    }
    S().sleepTimeout = value;
    if (S().hooks.setSleepTimeout) S().hooks.setSleepTimeout(value);
}
void Screen::SetResolution(int width, int height, bool fullscreen) {
    // Both sides must lie in 1 to 16384. A refused request returns before anything is stored, so
    // the full-screen flag keeps its value too.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        Log::Warning("screen size {}x{} refused", width, height);
        return;
    }
    S().fullscreen = fullscreen;
    // With a hook installed, the size is not stored here, so width() and height() keep their old
    // values until something else writes the new ones. Without a hook the request takes effect at
    // once.
    if (S().hooks.setResolution) {
        S().hooks.setResolution(width, height, fullscreen);
    } else {
        S().screenWidth = width;
        S().screenHeight = height;
    }
}
bool Screen::fullScreen() { return S().fullscreen; }
void Screen::fullScreen(bool value) {
    // Stored before the hook runs, so a hook that asks fullScreen() already gets the new value.
    S().fullscreen = value;
    if (S().hooks.setFullscreen) S().hooks.setFullscreen(value);
}

// --- cameras ------------------------------------------------------------------------------

namespace {
constexpr const char* kClearNames[] = {"Skybox", "SolidColor", "Depth", "Nothing"};
constexpr const char* kAlignNames[] = {"Left", "Center", "Right"};
constexpr const char* kLightNames[] = {"Directional", "Point"};

// Sane planes whatever the data says; the camera reports bad ones once when enabled.
void Planes(const Camera& c, float& n, float& f) {
    // Perspective needs a near plane above zero, so it is raised to at least 0.001; an
    // orthographic near plane may be zero or negative. std::max returns its first argument when
    // that is NaN, so a NaN passes through here and is caught by the next line.
    n = c.orthographic ? c.nearClipPlane : std::max(c.nearClipPlane, 0.001f);
    if (!std::isfinite(n)) n = 0.3f;
    // The far plane must be beyond the near plane or the projection would divide by zero. With
    // near 0.3 and far 0.1 the result is 0.31, a very thin but valid range.
    f = std::isfinite(c.farClipPlane) && c.farClipPlane > n ? c.farClipPlane : n + 0.01f;
}
// NaN fails both comparisons, so it falls back to 60 degrees just as 0 or 180 does.
float Fov(const Camera& c) { return c.fieldOfView > 0.01f && c.fieldOfView < 179.9f ? c.fieldOfView : 60.0f; }
// The size is half the height of the view in world units. Zero would make the projection divide by
// zero, so it becomes 5, as do NaN and infinity.
float OrthoSize(const Camera& c) {
    return c.orthographicSize != 0 && std::isfinite(c.orthographicSize) ? c.orthographicSize : 5.0f;
}
// Built from position and rotation alone. Scale on the camera or its parents is left out, so it
// can't stretch the view or alter the distances measured in it.
Mat4 CameraToWorld(const Camera& c) {
    const Transform& t = c.transform();
    return glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
}
}  // namespace

// The argument only selects the overload by its type; its value is never read. The spans refer to
// constant arrays with static lifetime, so callers may keep them.
std::span<const char* const> EnumNames(CameraClearFlags) { return kClearNames; }
std::span<const char* const> EnumNames(TextMesh::Alignment) { return kAlignNames; }
std::span<const char* const> EnumNames(LightType) { return kLightNames; }

// rect holds fractions of the screen: a z of 0.5 on a screen 1920 wide gives 960 pixels. The floor
// of one pixel keeps aspect() and the screen conversions from dividing by zero.
float Camera::pixelWidth() const { return std::max(1.0f, rect.z * float(Screen::width())); }
float Camera::pixelHeight() const { return std::max(1.0f, rect.w * float(Screen::height())); }
float Camera::aspect() const { return pixelWidth() / pixelHeight(); }

Mat4 Camera::worldToCameraMatrix() const { return glm::inverse(CameraToWorld(*this)); }

// Left-handed with clip depth from -1 to 1, so the camera looks along +z. ViewportPointToRay and
// ViewportToWorldPoint repeat this geometry by hand with the same helpers; change them together,
// or picking will no longer match what is seen.
Mat4 Camera::projectionMatrix() const {
    float n, f;
    Planes(*this, n, f);
    if (orthographic) {
        // With size 5 and aspect 2, h is 5 and w is 10, so the view covers 20 by 10 world units.
        float h = OrthoSize(*this), w = h * aspect();
        return glm::orthoLH_NO(-w, w, -h, h, n, f);
    }
    return glm::perspectiveLH_NO(glm::radians(Fov(*this)), aspect(), n, f);
}

// Takes screen pixels with y growing upwards from the bottom. The camera's own corner is
// subtracted first, so points outside its rectangle give viewport values below 0 or above 1 and
// still yield a ray.
Ray Camera::ScreenPointToRay(Vec3 p) const {
    float vx = (p.x - rect.x * float(Screen::width())) / pixelWidth();
    float vy = (p.y - rect.y * float(Screen::height())) / pixelHeight();
    return ViewportPointToRay({vx, vy, 0});
}

Ray Camera::ViewportPointToRay(Vec3 v) const {
    float n, f;
    Planes(*this, n, f);
    // Maps the viewport range 0 to 1 onto -1 to 1, so (0.5, 0.5) becomes (0, 0), the middle of the
    // view.
    const float nx = v.x * 2 - 1, ny = v.y * 2 - 1;
    const Quat rot = transform().rotation();
    const Vec3 eye = transform().position();
    Ray r;
    if (orthographic) {
        float h = OrthoSize(*this);
        // Orthographic rays are parallel: the viewport point moves the origin across the near
        // plane, while the direction stays the camera's forward axis.
        r.origin = eye + rot * Vec3(nx * h * aspect(), ny * h, n);
        r.direction = glm::normalize(rot * Vec3(0, 0, 1));
    } else {
        float t = std::tan(glm::radians(Fov(*this)) / 2);
        // The z of d is 1, so d * n ends exactly on the near plane. That is why the origin uses d
        // before it is normalized; a unit vector would fall short of the plane away from the
        // centre.
        Vec3 d(nx * t * aspect(), ny * t, 1);
        r.origin = eye + rot * (d * n);
        r.direction = glm::normalize(rot * d);
    }
    return r;
}

Vec3 Camera::WorldToViewportPoint(Vec3 w) const {
    Vec4 viewPos = worldToCameraMatrix() * Vec4(w, 1);
    Vec4 clip = projectionMatrix() * viewPos;
    // In perspective clip.w equals the distance in front of the camera, so it is zero for a point
    // level with the eye. Using 0 for the inverse then gives x and y of 0.5 instead of infinities.
    float iw = std::abs(clip.w) > 1e-12f ? 1 / clip.w : 0;
    // The z returned is the view-space distance along the forward axis, not a clip depth. It is
    // negative behind the camera, which callers must test because x and y still look plausible
    // there.
    return {(clip.x * iw + 1) / 2, (clip.y * iw + 1) / 2, viewPos.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 w) const {
    Vec3 v = WorldToViewportPoint(w);
    return {rect.x * float(Screen::width()) + v.x * pixelWidth(),
            rect.y * float(Screen::height()) + v.y * pixelHeight(), v.z};
}

// The reverse of WorldToViewportPoint: v.z is the distance along the forward axis, not the length
// of the ray.
Vec3 Camera::ViewportToWorldPoint(Vec3 v) const {
    const float nx = v.x * 2 - 1, ny = v.y * 2 - 1;
    Vec3 local;
    if (orthographic) {
        float h = OrthoSize(*this);
        local = {nx * h * aspect(), ny * h, v.z};
    } else {
        float t = std::tan(glm::radians(Fov(*this)) / 2);
        // The vector at depth 1 is scaled by the distance. With a 90 degree field of view, t is 1,
        // so the top edge at distance 10 lies 10 units above the centre. A distance of 0 gives the
        // camera position whatever x and y are.
        local = Vec3(nx * t * aspect(), ny * t, 1) * v.z;
    }
    return Vec3(CameraToWorld(*this) * Vec4(local, 1));
}

Vec3 Camera::ScreenToWorldPoint(Vec3 p) const {
    float vx = (p.x - rect.x * float(Screen::width())) / pixelWidth();
    float vy = (p.y - rect.y * float(Screen::height())) / pixelHeight();
    return ViewportToWorldPoint({vx, vy, p.z});
}

// Cameras stand in the order they were enabled, so with several tagged ones the earliest enabled
// wins. Disabled cameras are not in the list, and the result is null when none matches, so callers
// must check it.
Camera* Camera::main() {
    for (Camera* c : S().cameras)
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

// This is the live list, not a copy. Enabling or disabling a camera while looping over it
// invalidates the iterators.
const std::vector<Camera*>& Camera::allCameras() { return S().cameras; }

void Camera::OnEnable() {
    // The tests are written as negated ranges so that NaN counts as bad. Their limits match those
    // in Fov and Planes and have to change with them. The fields themselves are left alone; the
    // replacements are worked out at each use.
    bool badFov = !orthographic && !(fieldOfView > 0.01f && fieldOfView < 179.9f);
    bool badPlanes = !(std::isfinite(nearClipPlane) && std::isfinite(farClipPlane) && farClipPlane > nearClipPlane) ||
                     (!orthographic && nearClipPlane <= 0);
    if (badFov || badPlanes)
        Log::Warning("camera '{}': field of view {} or clip planes {}..{} out of range; using safe values",
                     World::PathOf(gameObject()), fieldOfView, nearClipPlane, farClipPlane);
    auto& list = S().cameras;
    // The search keeps a camera from being listed twice if it is enabled again without a disable
    // in between.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}
void Camera::OnDisable() { std::erase(S().cameras, this); }

// --- renderers ----------------------------------------------------------------------------

int Renderer::lastRenderedFrame() { return S().renderedFrame; }

// Drops the cached model so that the next model() call resolves it anew. model() by itself notices
// only another mesh name or another number of parts, so a part edited in place, say with a new
// colour, needs this call.
void MeshRenderer::RefreshModel() {
    model_.reset();
    ++render::meshFieldWrites;
}

const render::Model& MeshRenderer::model() const {
    // Resolves lazily and caches the result even though the method is const. The name and part
    // count remembered below are compared on each call, so they must be updated together with
    // model_, or it would be rebuilt every time.
    if (!model_ || resolvedMesh_ != mesh.get() || resolvedParts_ != parts->size()) {
        model_ =
            parts->empty() ? render::FindModel(mesh.get()) : render::BuildModel(parts, World::PathOf(gameObject()));
        resolvedMesh_ = mesh;
        resolvedParts_ = parts->size();
        ++models_;
    }
    return *model_;
}

void MeshRenderer::WorldBounds(Vec3& center, float& radius) const {
    const render::Model& md = model();
    const Mat4& m = transform().localToWorldMatrix();
    center = Vec3(m * Vec4(md.center, 1));
    // The first three columns of the matrix are the scaled axes, so their lengths are the scales.
    // Taking the largest keeps the sphere around the whole mesh: radius 2 under scale (1, 3, 2)
    // gives 6.
    radius = md.radius * std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
}

Vec3 MeshRenderer::boundsCenter() const {
    Vec3 c;
    float r;
    WorldBounds(c, r);
    return c;
}
float MeshRenderer::boundsRadius() const {
    Vec3 c;
    float r;
    WorldBounds(c, r);
    return r;
}

void MeshRenderer::OnEnable() { S().meshes.Add(this); }
void MeshRenderer::OnDisable() { S().meshes.Remove(this); }
void SpriteRenderer::OnEnable() { S().sprites.Add(this); }
void SpriteRenderer::OnDisable() { S().sprites.Remove(this); }
void TextMesh::OnEnable() { S().texts.Add(this); }
void TextMesh::OnDisable() { S().texts.Remove(this); }

void Light::OnEnable() {
    auto& list = S().lights;
    // Guards against a second entry, as for cameras.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}
void Light::OnDisable() { std::erase(S().lights, this); }

void MotionBlur::OnEnable() {
    auto& list = S().blurs;
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}
void MotionBlur::OnDisable() { std::erase(S().blurs, this); }

// --- scene render settings ----------------------------------------------------------------

Color RenderSettings::ambientLight;
bool RenderSettings::fog;
Color RenderSettings::fogColor;
FogMode RenderSettings::fogMode;
float RenderSettings::fogDensity;
float RenderSettings::fogStartDistance;
float RenderSettings::fogEndDistance;
Color RenderSettings::skyTop, RenderSettings::skyHorizon, RenderSettings::skyBottom;

namespace {
// Gives the settings their defaults before any scene is applied. It must stay below the
// definitions above: dynamic initialisation within one source file runs from top to bottom, so a
// Color constructor running later could overwrite the defaults.
[[maybe_unused]] const bool kDefaultsSet = [] {
    RenderSettings::ResetToDefaults();
    return true;
}();

// Reads settings with the field codecs, reporting only the first problem of each.
struct SettingsReader final : LoadContext {
    std::string pointer, message;
    void Error(const std::string& p, const std::string& m) override {
        if (message.empty()) pointer = p, message = m;
    }
    // Deferred work is dropped and object lookups yield null, since render settings are plain
    // values that refer to no game objects.
    void Defer(std::function<void()>) override {}
    GameObject* Resolve(const std::string&, const std::string&) override { return nullptr; }
    GameObject* Template(const std::string&, const std::string&) override { return nullptr; }
};

template <class T>
void ReadSetting(const Json& j, T& out, const std::string& pointer, const SceneSettingsReport& report) {
    SettingsReader r;
    // The codec works on a copy, so a value that fails halfway, such as a colour with one bad
    // channel, leaves the setting untouched.
    T v = out;
    Codec<T>::Read(j, v, r, pointer);
    if (r.message.empty())
        out = v;
    else
        report(r.pointer, r.message, "the default stays");
}

// Every render setting, so that a check can read a block without touching the scene's own.
struct RenderValues {
    // A new render setting has to be added here, in Current and MakeCurrent, in ResetToDefaults
    // and in Apply. If it is left out here, Check would leak the checked block's value into the
    // running scene.
    Color ambientLight, fogColor, skyTop, skyHorizon, skyBottom;
    bool fog;
    FogMode fogMode;
    float fogDensity, fogStartDistance, fogEndDistance;
    static RenderValues Current() {
        using R = RenderSettings;
        // The values are matched to the members by position, so this order must follow the
        // declarations above. Two swapped colours or floats would still compile.
        return {R::ambientLight, R::fogColor, R::skyTop,     R::skyHorizon,       R::skyBottom,
                R::fog,          R::fogMode,  R::fogDensity, R::fogStartDistance, R::fogEndDistance};
    }
    void MakeCurrent() const {
        using R = RenderSettings;
        R::ambientLight = ambientLight, R::fogColor = fogColor, R::skyTop = skyTop, R::skyHorizon = skyHorizon;
        R::skyBottom = skyBottom, R::fog = fog, R::fogMode = fogMode, R::fogDensity = fogDensity;
        R::fogStartDistance = fogStartDistance, R::fogEndDistance = fogEndDistance;
    }
};
}  // namespace

void RenderSettings::ResetToDefaults() {
    ambientLight = {0.42f, 0.44f, 0.5f, 1};
    fog = false;
    fogColor = {0.72f, 0.78f, 0.86f, 1};
    fogMode = FogMode::Linear;
    fogDensity = 0.01f;
    fogStartDistance = 40;
    fogEndDistance = 250;
    skyTop = {0.28f, 0.50f, 0.85f, 1};
    skyHorizon = {0.75f, 0.84f, 0.93f, 1};
    skyBottom = {0.40f, 0.42f, 0.40f, 1};
}

void RenderSettings::Apply(const Json& block) { Apply(block, LogSceneSettingsProblems(LogLevel::Error)); }

// Runs the real Apply over the defaults, so a check reports just what loading would. The live
// settings hold the block's values while this runs, and the saved copy is put back at the end.
void RenderSettings::Check(const Json& block, const SceneSettingsReport& report) {
    const RenderValues kept = RenderValues::Current();
    ResetToDefaults();
    Apply(block, report);
    kept.MakeCurrent();
}

void RenderSettings::Apply(const Json& block, const SceneSettingsReport& report) {
    // No block is a normal case and changes nothing. Apply never resets by itself: keys absent
    // from the block keep whatever value they had, so a caller wanting defaults must call
    // ResetToDefaults first.
    if (block.is_null()) return;
    if (!block.is_object()) {
        report("/render", "expected an object, found " + JsonTypeName(block), "ignored");
        return;
    }
    for (auto it = block.begin(); it != block.end(); ++it) {
        const std::string& k = it.key();
        const std::string p = "/render/" + k;
        const Json& v = it.value();
        if (k == "ambientLight")
            ReadSetting(v, ambientLight, p, report);
        else if (k == "fog")
            ReadSetting(v, fog, p, report);
        else if (k == "fogColor")
            ReadSetting(v, fogColor, p, report);
        else if (k == "fogDensity")
            ReadSetting(v, fogDensity, p, report);
        else if (k == "fogStartDistance")
            ReadSetting(v, fogStartDistance, p, report);
        else if (k == "fogEndDistance")
            ReadSetting(v, fogEndDistance, p, report);
        else if (k == "skyTop")
            ReadSetting(v, skyTop, p, report);
        else if (k == "skyHorizon")
            ReadSetting(v, skyHorizon, p, report);
        else if (k == "skyBottom")
            ReadSetting(v, skyBottom, p, report);
        else if (k == "fogMode") {
            // A value that is not a string becomes empty text, which matches no mode, so it is
            // reported in the same way as a misspelt name.
            std::string m = v.is_string() ? v.get<std::string>() : "";
            if (m == "linear")
                fogMode = FogMode::Linear;
            else if (m == "exp")
                fogMode = FogMode::Exponential;
            else if (m == "exp2")
                fogMode = FogMode::ExponentialSquared;
            else
                report(p, "expected \"linear\", \"exp\" or \"exp2\", found " + v.dump(), "the default stays");
        } else {
            // An unknown key is reported and skipped; the keys after it are still applied.
            report(p, "unknown render setting", "");
        }
    }
    // Checked after the loop because the codec accepts a negative number as a valid float. A
    // density of -0.5 is reported and becomes 0.
    if (fogDensity < 0 || !std::isfinite(fogDensity)) {
        report("/render/fogDensity", fmt::format("{} is negative", fogDensity), "fog density 0 is used");
        fogDensity = 0;
    }
}

// --- records and registration -------------------------------------------------------------

namespace {
// An empty problem text means the name is fine. The check only reports to the load context; it
// doesn't change the value.
void CheckMeshName(const std::string& name, LoadContext& c, const std::string& p) {
    if (std::string problem = render::MeshNameProblem(name); !problem.empty()) c.Error(p, problem);
}
void CheckPrimitiveName(const std::string& name, LoadContext& c, const std::string& p) {
    // The result is needed for the call only; what matters here is whether the name is known.
    render::Primitive prim;
    if (!render::PrimitiveFromName(name, prim)) c.Error(p, "unknown primitive '" + name + "'");
}
}  // namespace

void Material::Fields(StructBuilder<Material>& b) {
    b.Field("color", &Material::color)
        .Field("texture", &Material::texture)
        .Field("lit", &Material::lit)
        .Field("transparent", &Material::transparent);
}

void ModelPart::Fields(StructBuilder<ModelPart>& b) {
    // A part accepts primitive names only, whereas the mesh field of MeshRenderer goes through the
    // check in MeshNameProblem.
    b.Field("mesh", &ModelPart::mesh, CheckPrimitiveName)
        .Field("position", &ModelPart::position)
        .Field("rotation", &ModelPart::rotation)
        .Field("scale", &ModelPart::scale)
        .Field("color", &ModelPart::color);
}

void ParticleLook::Fields(StructBuilder<ParticleLook>& b) {
    b.Field("rate", &ParticleLook::rate)
        .Field("burst", &ParticleLook::burst)
        .Field("lifetime", &ParticleLook::lifetime)
        .Field("speed", &ParticleLook::speed)
        .Field("speedSpread", &ParticleLook::speedSpread)
        .Field("spread", &ParticleLook::spread)
        .Field("startSize", &ParticleLook::startSize)
        .Field("endSize", &ParticleLook::endSize)
        .Field("startColor", &ParticleLook::startColor)
        .Field("endColor", &ParticleLook::endColor)
        .Field("gravity", &ParticleLook::gravity)
        .Field("additive", &ParticleLook::additive)
        .Field("maxParticles", &ParticleLook::maxParticles);
}

// The quoted names are the keys used in scene data, so renaming one breaks existing scenes, while
// a member can be renamed freely. No range checks are attached here; OnEnable warns about bad lens
// values instead.
ENGINE_COMPONENT(Camera) {
    type.Field("orthographic", &Camera::orthographic)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("depth", &Camera::depth)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("layerCullDistances", &Camera::layerCullDistances)
        .Field("rect", &Camera::rect);
}

// The mesh field is a wrapper and not a plain string, so this unwraps it for CheckMeshName. Using
// decltype keeps the parameter in step with the member's type.
static void CheckMeshField(const decltype(MeshRenderer::mesh)& name, LoadContext& c, const std::string& p) {
    CheckMeshName(name.get(), c, p);
}

ENGINE_COMPONENT(MeshRenderer) {
    type.Field("mesh", &MeshRenderer::mesh, CheckMeshField)
        .Field("material", &MeshRenderer::material)
        .Field("parts", &MeshRenderer::parts)
        .Field("castShadows", &MeshRenderer::castShadows)
        .Field("receiveShadows", &MeshRenderer::receiveShadows)
        .Field("sortingOrder", &MeshRenderer::sortingOrder);
}

ENGINE_COMPONENT(SpriteRenderer) {
    type.Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("size", &SpriteRenderer::size)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY)
        .Field("sortingOrder", &SpriteRenderer::sortingOrder);
}

ENGINE_COMPONENT(TextMesh) {
    type.Field("text", &TextMesh::text)
        .Field("color", &TextMesh::color)
        .Field("characterSize", &TextMesh::characterSize)
        .Field("fontSize", &TextMesh::fontSize)
        .Field("anchor", &TextMesh::anchor)
        .Field("alignment", &TextMesh::alignment)
        .Field("lineSpacing", &TextMesh::lineSpacing)
        .Field("font", &TextMesh::font)
        .Field("faceCamera", &TextMesh::faceCamera)
        .Field("sortingOrder", &TextMesh::sortingOrder);
}

ENGINE_COMPONENT(Light) {
    // "type" names the component in scene data, so the kind of light goes by another key.
    type.Field("lightType", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range)
        .Field("shadows", &Light::shadows)
        .Field("shadowStrength", &Light::shadowStrength)
        .Field("shadowDistance", &Light::shadowDistance);
}

// Besides its fields, this component registers Play and Clear as methods under those names.
ENGINE_COMPONENT(ParticleSystem) {
    type.Field("preset", &ParticleSystem::preset)
        .Field("look", &ParticleSystem::look)
        .Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("sortingOrder", &ParticleSystem::sortingOrder)
        .Method("Play", &ParticleSystem::Play)
        .Method("Clear", &ParticleSystem::Clear);
}

ENGINE_COMPONENT(MotionBlur) { type.Field("blurAmount", &MotionBlur::blurAmount); }

}  // namespace engine
