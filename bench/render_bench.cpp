// The renderer against a minimal GL program, side by side in one window: 3,000 primitives of
// five kinds at 1280x720, with and without the sun's shadows. Ours runs whole frames of the
// world: culling, batching, the sun's shadow map, lighting, the sky and the final copy to the
// window. The minimal program draws the same triangles with the same shaders and state, its
// draw list and uniforms prepared once. Run under a display, pinned and not, e.g.:
//   taskset -c 3 xvfb-run -a -s "-screen 0 1280x720x24" build/render_bench
#include "bench/BenchRatio.h"
#include "bench/GameClock.h"
#include "engine/app/Windowed.h"
#include "engine/core/Engine.h"
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "engine/render/detail/Builder.h"
#include "engine/render/detail/GlShaders.h"
#include "engine/render/detail/Mesh.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>

namespace {
using namespace engine;

constexpr int kCount = 3000;
constexpr int kColumns = 60;
const render::Primitive kKinds[5] = {render::Primitive::Box, render::Primitive::Sphere, render::Primitive::Cylinder,
                                     render::Primitive::Cone, render::Primitive::Capsule};
const char* kKindNames[5] = {"box", "sphere", "cylinder", "cone", "capsule"};
const Vec3 kEye{0, 40, -45};
const Vec3 kAngles{40, 0, 0};

std::unique_ptr<GameWindow> g_window;

// Placement of primitive i: a grid in front of the camera, all of it in view.
Mat4 Placement(int i) {
    float x = float(i % kColumns) - kColumns / 2.0f + 0.5f;
    float z = float(i / kColumns) - 25.0f;
    return glm::translate(Mat4(1.0f), {x * 1.3f, 0.5f, z * 1.3f}) * glm::scale(Mat4(1.0f), Vec3(0.8f));
}
Color Tint(int i) {
    return {0.3f + 0.7f * float(i % 7) / 6, 0.3f + 0.7f * float(i % 5) / 4, 0.3f + 0.7f * float(i % 3) / 2, 1};
}

// The world: a camera, the sun (casting shadows or not) and the primitives.
void SetUpWorld(bool shadows) {
    World::Reset();
    World::AddModule(&render::Module());
    GameObject* cam = World::CreateObject("Camera");
    cam->transform().position(kEye);
    cam->transform().eulerAngles(kAngles);
    cam->AddComponent<Camera>()->farClipPlane = 300;
    GameObject* sun = World::CreateObject("Sun");
    sun->transform().eulerAngles({50, 30, 0});
    auto* light = sun->AddComponent<Light>();
    light->type = LightType::Directional;
    light->shadows = shadows;
    for (int i = 0; i < kCount; ++i) {
        GameObject* go = World::CreateObject("Thing");
        Mat4 m = Placement(i);
        go->transform().position(Vec3(m[3]));
        go->transform().localScale(Vec3(0.8f));
        auto* r = go->AddComponent<MeshRenderer>();
        r->mesh = kKindNames[i % 5];
        r->material.color = Tint(i);
    }
}

// state.range(0): 1 when the sun casts shadows (a second pass over every caster).
void BM_Renderer(benchmark::State& state) {
    SetUpWorld(state.range(0) != 0);
    // The baseline draws every caster each frame: so does the engine here, for equal work.
    render::KeepStillShadowMaps(false);
    World::Frame(1.0 / 60);
    render::Finish();
    const bench::GameClock clock;
    for (auto _ : state) {
        World::Frame(1.0 / 60);
        render::Finish();
    }
    clock.Check(state, 1.0 / 60);
    state.counters["instances"] = render::LastFrame().instances;
    state.counters["draws"] = render::LastFrame().batches;
    World::Reset();
    World::RemoveModule(&render::Module());
    render::KeepStillShadowMaps(true);
}

// The baseline: the draw list the engine made for this world (its instances, batches, matrices
// and lights, taken from one engine frame) drawn by a minimal GL program with the engine's own
// shaders, meshes and state, everything uploaded once: the engine's passes (the sun's shadow
// map, the lit instanced draws, the sky after them, the copy to the window) with none of its
// per-frame work. The ratio is then the renderer's own cost, not the shading.
using namespace render::shaders;

GLuint Link(const char* vs, const char* fs, const char* defines = "") {
    const std::string header = std::string("#version 330 core\n") + defines;
    GLuint v = 0, f = 0;
    std::string error;
    if (!Compile(GL_VERTEX_SHADER, header + vs, v, error) || !Compile(GL_FRAGMENT_SHADER, header + fs, f, error)) {
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
        std::exit(1);
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

struct Vao {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

Vao MakeVao(const render::MeshData& d, GLuint instances) {
    Vao m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.vertices.size() * sizeof(render::MeshVertex)), d.vertices.data(),
                 GL_STATIC_DRAW);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(render::MeshVertex), nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(render::MeshVertex), reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(render::MeshVertex), reinterpret_cast<void*>(24));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(d.indices.size() * 2), d.indices.data(), GL_STATIC_DRAW);
    m.count = GLsizei(d.indices.size());
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    for (GLuint a = 3; a <= 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    return m;
}

// Instance attributes of the bound VAO from instance `first` on (GL 3.3 has no base instance).
void PointInstances(uint32_t first) {
    const size_t base = size_t(first) * sizeof(render::InstanceData);
    for (GLuint i = 0; i < 5; ++i)
        glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(render::InstanceData),
                              reinterpret_cast<void*>(base + 16 * i));
}

void BM_MinimalGl(benchmark::State& state) {
    // The engine's draw list for this world.
    SetUpWorld(state.range(0) != 0);
    World::Frame(1.0 / 60);
    render::Finish();
    const render::ViewData v = render::B().views.at(0);
    const int shadowSize = render::quality().shadowMapSize;
    World::Reset();
    World::RemoveModule(&render::Module());

    // The engine's mesh programs for untextured batches: unlit, lit, lit and shadowed.
    GLuint meshes3[3];
    for (MeshShading s : {MeshShading::Unlit, MeshShading::Lit, MeshShading::Shadowed})
        meshes3[int(s)] = Link(kMeshVS, kMeshFS, MeshDefines(MeshVariant(false, s)).c_str());
    GLuint depth = Link(kDepthVS, kDepthFS), sky = Link(kFullVS, kSkyFS);
    GLuint instances = 0;
    glGenBuffers(1, &instances);
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.instances.size() * sizeof(render::InstanceData)), v.instances.data(),
                 GL_STATIC_DRAW);
    Vao meshes[render::kDetailLevels][render::kPrimitiveCount], shadowMeshes[render::kPrimitiveCount];
    for (int p = 0; p < render::kPrimitiveCount; ++p) {
        for (int l = 0; l < render::kDetailLevels; ++l)
            meshes[l][p] = MakeVao(render::DetailMesh(render::Primitive(p), l), instances);
        shadowMeshes[p] = MakeVao(render::ShadowMesh(render::Primitive(p)), instances);
    }
    GLuint emptyVao = 0;
    glGenVertexArrays(1, &emptyVao);

    // The engine's targets: the scene drawn off screen and copied to the window; the sun's map.
    GLuint color = 0, depthRb = 0, fbo = 0, shadowTex = 0, shadowFbo = 0;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1280, 720, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glGenRenderbuffers(1, &depthRb);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 1280, 720);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb);
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);

    // Uniforms set once: the same values the engine sends.
    for (GLuint mesh : meshes3) {
        glUseProgram(mesh);
        auto U = [&](const char* n) { return glGetUniformLocation(mesh, n); };
        glUniform1i(U("uShadowMap"), 1);
        glUniformMatrix4fv(U("uViewProj"), 1, GL_FALSE, glm::value_ptr(v.viewProj));
        glUniformMatrix4fv(U("uShadow"), 1, GL_FALSE, glm::value_ptr(v.shadowViewProj));
        Vec3 sunDir = v.sun ? v.sunDirection : Vec3(0, -1, 0), sunColor = v.sun ? v.sunColor : Vec3(0);
        glUniform3fv(U("uSunDir"), 1, glm::value_ptr(sunDir));
        glUniform3fv(U("uSunColor"), 1, glm::value_ptr(sunColor));
        const Color& a = RenderSettings::ambientLight;
        glUniform3f(U("uAmbient"), a.r, a.g, a.b);
        glUniform1f(U("uShadowStrength"), v.shadowStrength);
        glUniform3fv(U("uEye"), 1, glm::value_ptr(v.eye));
        glUniform1i(U("uFogMode"), !RenderSettings::fog ? -1 : int(RenderSettings::fogMode));
        const Color& f = RenderSettings::fogColor;
        glUniform3f(U("uFogColor"), f.r, f.g, f.b);
        glUniform3f(U("uFog"), RenderSettings::fogDensity, RenderSettings::fogStartDistance,
                    RenderSettings::fogEndDistance);
    }
    glUseProgram(depth);
    glUniformMatrix4fv(glGetUniformLocation(depth, "uViewProj"), 1, GL_FALSE, glm::value_ptr(v.shadowViewProj));
    glUseProgram(sky);
    Mat4 inv = glm::inverse(v.viewProj);
    glUniformMatrix4fv(glGetUniformLocation(sky, "uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
    auto c3 = [&](const char* n, Color c) { glUniform3f(glGetUniformLocation(sky, n), c.r, c.g, c.b); };
    c3("uTop", RenderSettings::skyTop);
    c3("uHorizon", RenderSettings::skyHorizon);
    c3("uBottom", RenderSettings::skyBottom);

    auto frame = [&] {
        if (v.shadows) {
            glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
            glViewport(0, 0, shadowSize, shadowSize);
            glClear(GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glDisable(GL_CULL_FACE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.5f, 3.0f);
            glUseProgram(depth);
            for (const render::MeshBatch& b : v.casters) {
                const Vao& m = shadowMeshes[size_t(b.mesh)];
                glBindVertexArray(m.vao);
                PointInstances(b.first);
                glDrawElementsInstanced(GL_TRIANGLES, m.count, GL_UNSIGNED_SHORT, nullptr, GLsizei(b.count));
            }
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, 1280, 720);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glActiveTexture(GL_TEXTURE0);
        GLuint inUse = 0;
        for (const render::MeshBatch& b : v.opaque) {
            const GLuint mesh = meshes3[!b.lit ? 0 : v.shadows && b.receiveShadows ? 2 : 1];
            if (mesh != inUse) glUseProgram(inUse = mesh);
            const Vao& m = meshes[b.detail][size_t(b.mesh)];
            glBindVertexArray(m.vao);
            PointInstances(b.first);
            glDrawElementsInstanced(GL_TRIANGLES, m.count, GL_UNSIGNED_SHORT, nullptr, GLsizei(b.count));
        }
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glUseProgram(sky);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthMask(GL_TRUE);
        glBindVertexArray(0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, 1280, 720, 0, 0, 1280, 720, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    };
    frame();
    for (auto _ : state) frame();
    state.counters["instances"] = double(v.instances.size());
    state.counters["draws"] = double(v.opaque.size() + v.casters.size());

    for (auto& set : meshes)
        for (Vao& m : set) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
    for (Vao& m : shadowMeshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    glDeleteVertexArrays(1, &emptyVao);
    glDeleteBuffers(1, &instances);
    glDeleteTextures(1, &color);
    glDeleteTextures(1, &shadowTex);
    glDeleteRenderbuffers(1, &depthRb);
    glDeleteFramebuffers(1, &fbo);
    glDeleteFramebuffers(1, &shadowFbo);
    for (GLuint p : {meshes3[0], meshes3[1], meshes3[2], depth, sky}) glDeleteProgram(p);
}

BENCHMARK(BM_Renderer)->Name("BM_Renderer")->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Renderer)->Name("BM_RendererShadows")->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MinimalGl)->Name("BM_MinimalGl")->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MinimalGl)->Name("BM_MinimalGlShadows")->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    Log::SetQuiet(true);
    GameWindow::Options o;
    o.hidden = true;
    o.vsync = false;
    g_window = GameWindow::Open(o);
    if (!g_window) {
        std::fprintf(stderr, "render_bench needs a display with GL 3.3 (run it under xvfb-run)\n");
        return 1;
    }
    render::SetDrawableSize(1280, 720);
    // Like with like: the same draws with and without the renderer's own work around them.
    int rc = bench::RunWithRatios(argc, argv,
                                  {{"render_3000_shadows", {"BM_RendererShadows", "BM_MinimalGlShadows"}},
                                   {"render_3000", {"BM_Renderer", "BM_MinimalGl"}}});
    g_window.reset();
    return rc;
}
