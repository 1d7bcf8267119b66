// The renderer against a minimal GL program, side by side in one window: 3,000 primitives of
// five kinds at 1280x720. The minimal program draws the same triangles with one instanced draw
// per kind, plain diffuse light, instance data uploaded once. Ours runs whole frames of the
// world: culling, batching, the sun's shadow map, lighting and the final copy to the window.
// Run under a display, e.g.: xvfb-run -a -s "-screen 0 1280x720x24" build-rel/render_bench
#include "bench/BenchRatio.h"
#include "engine/app/Windowed.h"
#include "engine/core/Engine.h"
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "engine/render/detail/Mesh.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstdio>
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

// state.range(0): 1 when the sun casts shadows (a second pass over every caster).
void BM_Renderer(benchmark::State& state) {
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
    light->shadows = state.range(0) != 0;
    for (int i = 0; i < kCount; ++i) {
        GameObject* go = World::CreateObject("Thing");
        Mat4 m = Placement(i);
        go->transform().position(Vec3(m[3]));
        go->transform().localScale(Vec3(0.8f));
        auto* r = go->AddComponent<MeshRenderer>();
        r->mesh = kKindNames[i % 5];
        r->material.color = Tint(i);
    }
    World::Frame(1.0 / 60);
    render::Finish();
    for (auto _ : state) {
        World::Frame(1.0 / 60);
        render::Finish();
    }
    state.counters["instances"] = render::LastFrame().instances;
    state.counters["draws"] = render::LastFrame().batches;
    World::Reset();
    World::RemoveModule(&render::Module());
}

const char* kVS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec4 aM0;
layout(location = 4) in vec4 aM1;
layout(location = 5) in vec4 aM2;
layout(location = 6) in vec4 aM3;
layout(location = 7) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec4 vColor;
void main() {
    mat4 m = mat4(aM0, aM1, aM2, aM3);
    vNormal = mat3(m) * aNormal;
    vColor = aColor;
    gl_Position = uViewProj * m * vec4(aPos, 1.0);
}
)";
const char* kFS = R"(#version 330 core
in vec3 vNormal;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float d = max(dot(normalize(vNormal), normalize(vec3(0.4, 0.8, -0.3))), 0.0);
    fragColor = vec4(vColor.rgb * (0.4 + d), 1.0);
}
)";

GLuint Shader(GLenum kind, const char* src) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
}

void BM_MinimalGl(benchmark::State& state) {
    GLuint prog = glCreateProgram();
    GLuint vs = Shader(GL_VERTEX_SHADER, kVS), fs = Shader(GL_FRAGMENT_SHADER, kFS);
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    GLuint vao[5], vbo[5], ibo[5], inst[5];
    GLsizei indexCount[5], instances[5] = {};
    glGenVertexArrays(5, vao);
    glGenBuffers(5, vbo);
    glGenBuffers(5, ibo);
    glGenBuffers(5, inst);
    for (int k = 0; k < 5; ++k) {
        const render::MeshData& d = render::PrimitiveMesh(kKinds[k]);
        std::vector<float> data;
        for (int i = k; i < kCount; i += 5) {
            Mat4 m = Placement(i);
            Color c = Tint(i);
            data.insert(data.end(), glm::value_ptr(m), glm::value_ptr(m) + 16);
            data.insert(data.end(), {c.r, c.g, c.b, c.a});
            ++instances[k];
        }
        glBindVertexArray(vao[k]);
        glBindBuffer(GL_ARRAY_BUFFER, vbo[k]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.vertices.size() * sizeof(render::MeshVertex)), d.vertices.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(render::MeshVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(render::MeshVertex), reinterpret_cast<void*>(12));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo[k]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(d.indices.size() * 2), d.indices.data(), GL_STATIC_DRAW);
        indexCount[k] = GLsizei(d.indices.size());
        glBindBuffer(GL_ARRAY_BUFFER, inst[k]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        for (GLuint a = 0; a < 5; ++a) {
            glEnableVertexAttribArray(3 + a);
            glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, 80, reinterpret_cast<void*>(size_t(16 * a)));
            glVertexAttribDivisor(3 + a, 1);
        }
    }
    Mat4 view = glm::inverse(glm::translate(Mat4(1.0f), kEye) * glm::mat4_cast(Quaternion::Euler(kAngles)));
    Mat4 viewProj = glm::perspectiveLH_NO(glm::radians(60.0f), 1280.0f / 720.0f, 0.3f, 300.0f) * view;
    auto frame = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 1280, 720);
        glClearColor(0.5f, 0.6f, 0.8f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glUseProgram(prog);
        glUniformMatrix4fv(glGetUniformLocation(prog, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        for (int k = 0; k < 5; ++k) {
            glBindVertexArray(vao[k]);
            glDrawElementsInstanced(GL_TRIANGLES, indexCount[k], GL_UNSIGNED_SHORT, nullptr, instances[k]);
        }
        glFinish();
    };
    frame();
    for (auto _ : state) frame();
    glBindVertexArray(0);
    glDeleteVertexArrays(5, vao);
    GLuint* bufs[] = {vbo, ibo, inst};
    for (GLuint* b : bufs) glDeleteBuffers(5, b);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glDeleteProgram(prog);
}

BENCHMARK(BM_Renderer)->Name("BM_Renderer")->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Renderer)->Name("BM_RendererShadows")->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MinimalGl)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
    // The comparison of like with like: the same triangles drawn once. The shadowed frame is
    // shown beside it for what the sun's shadow map costs on top.
    int rc = bench::RunWithRatios(argc, argv,
                                  {{"render_3000_shadows", {"BM_RendererShadows", "BM_MinimalGl"}},
                                   {"render_3000", {"BM_Renderer", "BM_MinimalGl"}}});
    g_window.reset();
    return rc;
}
