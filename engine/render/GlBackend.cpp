// The GL backend: OpenGL 3.3 core, shaders written in the subset that GLSL ES 3.0 shares, so
// the same sources run on phones with a different first line.
#include "engine/core/Threads.h"
#include "engine/render/detail/Frame.h"

#include "engine/render/detail/Font.h"
#include "engine/render/detail/GlShaders.h"

#include "engine/render/detail/Gl.h"
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

namespace engine::render {
namespace {

using namespace shaders;

// Draws frames with OpenGL into an offscreen scene target and copies the result to the default
// framebuffer at the end. Init has to succeed before anything is drawn; a frame then runs
// BeginFrame, DrawView for each view, DrawOverlay and EndFrame. A view uploads its instances once,
// and its shadow, opaque and transparent mesh batches are ranges of that one buffer. Shadows come
// first because the mesh programs sample them. GL state carries over from step to step, so the
// order of calls inside and between these methods matters.
constexpr GLsizei kInstanceStride = sizeof(InstanceData);
// A software renderer sets up the whole of a frame's triangles before its raster threads start;
// handing them a part every so many instances lets them shade it while the rest is set up. On one
// core they cannot work beside this thread and each hand-over costs a round of thread switches:
// parts are then handed over seldom, only to bound what a scene holds.
constexpr uint32_t kFlushEveryInstances = 1000, kFlushEveryInstancesOnOneCore = 4000;

// On Linux the affinity mask is asked first, because a process pinned to one core of a larger
// machine still has only that core to share. If the call fails or reports more than one, the
// hardware thread count decides.
uint32_t FlushCadence() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) <= 1) return kFlushEveryInstancesOnOneCore;
#endif
    return HardwareThreads() == 1 ? kFlushEveryInstancesOnOneCore : kFlushEveryInstances;
}
// PointInstances reads an instance as five vec4 at offsets 0, 16, 32, 48 and 64, which makes 80
// bytes. A field added to InstanceData has to be matched there and in the shaders.
static_assert(sizeof(InstanceData) == 80);
// Ten floats: 3 for position, 2 for uv, 4 for colour and 1 for mode, 40 bytes without padding.
// UploadQuads describes the same four attributes.
static_assert(sizeof(QuadVertex) == 40);

// Owns the GL objects it creates and frees them in its destructor, so the context must be current
// for construction through Init, for each call, and for destruction. Only the shadow, world and
// history resources depend on settings or use; the programs and meshes are made once.
class GlBackend final : public Backend {
public:
    // Returns false with the reason in error at the first failure and leaves whatever was already
    // made to the destructor. header_ must be set before the first Link, since Link puts it in
    // front of each source.
    bool Init(bool gles, std::string& error) {
        header_ = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
        // The mesh programs share one pair of sources and differ only in the defines placed before
        // them, so a change to those sources must hold for each variant.
        for (int i = 0; i < kMeshVariants; ++i)
            if (!Link(mesh_[i], kMeshVS, kMeshFS, error, MeshDefines(i).c_str())) return false;
        if (!Link(depth_, kDepthVS, kDepthFS, error) || !Link(quad_, kQuadVS, kQuadFS, error) ||
            !Link(sky_, kFullVS, kSkyFS, error) || !Link(blend_, kFullVS, kBlendFS, error))
            return false;
        CacheUniforms();

        glGenBuffers(1, &instanceBuffer_);
        for (int p = 0; p < kPrimitiveCount; ++p) {
            for (int level = 0; level < kDetailLevels; ++level)
                MakeMesh(meshes_[level][size_t(p)], DetailMesh(Primitive(p), level));
            MakeMesh(shadowMeshes_[size_t(p)], ShadowMesh(Primitive(p)));
        }
        instances_.Create();
        quads_.Create();
        instanceBuffer_ = instances_.buffers[0];
        glGenVertexArrays(1, &quadVao_);
        // Which attributes are enabled is stored in the vertex array, so this is done once. The
        // pointers are not set here, because UploadQuads sets them for whichever buffer it has
        // just filled.
        glBindVertexArray(quadVao_);
        for (GLuint i = 0; i < 4; ++i) glEnableVertexAttribArray(i);
        // Core profile refuses to draw without a vertex array bound, even when no attribute is
        // read. The sky and blur passes bind this one.
        glGenVertexArrays(1, &emptyVao_);
        glBindVertexArray(0);

        // BindTexture falls back to this texel for handle 0. Multiplying by white changes nothing,
        // so untextured quads can use the same program as textured ones.
        const uint8_t white[4] = {255, 255, 255, 255};
        white_ = CreateTexture(1, 1, white);
        glGenTextures(1, &atlas_);
        glBindTexture(GL_TEXTURE_2D, atlas_);
        // Atlas rows are one byte per texel with no padding. The default alignment of 4 would read
        // rows at the wrong offsets for a width that is not a multiple of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        std::vector<uint8_t> zero(size_t(kAtlasSize) * kAtlasSize, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
        Filter(GL_LINEAR, GL_LINEAR);

        if (!MakeShadowTarget(shadowTex_, shadowFbo_)) {
            error = "the shadow map cannot be drawn into";
            return false;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // GL keeps an error until it is asked for, so this single check also catches failures in
        // the buffer and texture calls above.
        if (GLenum e = glGetError(); e != GL_NO_ERROR) {
            error = "GL error " + std::to_string(e) + " while starting";
            return false;
        }
        return true;
    }

    // Some targets are made only on demand and may still be 0 here, as may anything after a failed
    // step of Init; the glDelete calls ignore 0. sampledShadow_ is absent because it only repeats
    // the name of shadowTex_ or keptTex_.
    ~GlBackend() override {
        for (auto& set : meshes_)
            for (auto& m : set) Delete(m);
        for (auto& m : shadowMeshes_) Delete(m);
        instances_.Destroy();
        quads_.Destroy();
        glDeleteVertexArrays(1, &quadVao_);
        glDeleteVertexArrays(1, &emptyVao_);
        GLuint tex[] = {white_, atlas_, shadowTex_, keptTex_, sceneColor_, history_[0], history_[1], worldColor_};
        glDeleteTextures(GLsizei(std::size(tex)), tex);
        glDeleteRenderbuffers(1, &sceneDepth_);
        glDeleteRenderbuffers(1, &worldDepth_);
        GLuint fbos[] = {shadowFbo_, keptFbo_, sceneFbo_, historyFbo_, worldFbo_};
        glDeleteFramebuffers(GLsizei(std::size(fbos)), fbos);
        for (Program& p : mesh_) glDeleteProgram(p.id);
        for (Program* p : {&depth_, &quad_, &sky_, &blend_}) glDeleteProgram(p->id);
    }

    bool draws() const override { return true; }

    // Takes tightly packed RGBA rows and returns the GL name itself as the handle. The caller
    // gives it back through DestroyTexture; the destructor does not know of it.
    uint32_t CreateTexture(int w, int h, const uint8_t* rgba) override {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glGenerateMipmap(GL_TEXTURE_2D);
        Filter(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        // Filter has just set clamping, so the repeat modes must come after it or they would be
        // overwritten.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        return t;
    }

    void DestroyTexture(uint32_t handle) override {
        GLuint t = handle;
        glDeleteTextures(1, &t);
    }

    // Uploads rows rowFrom up to but not including rowTo. pixels points at the start of the whole
    // image, not at the changed part: with w = 512 and rowFrom = 10 reading starts 5120 bytes in.
    void UpdateAtlas(int w, int h, const uint8_t* pixels, int rowFrom, int rowTo) override {
        (void)h;
        glBindTexture(GL_TEXTURE_2D, atlas_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, rowFrom, w, rowTo - rowFrom, GL_RED, GL_UNSIGNED_BYTE,
                        pixels + size_t(rowFrom) * size_t(w));
    }

    // Sizes the targets and clears them. glClear obeys both the scissor test and the depth mask,
    // and an earlier view can leave scissoring on, so both are reset before clearing.
    void BeginFrame(int w, int h) override {
        EnsureTargets(w, h);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        // The small target is sized from the whole frame, not from one view; each scaled view then
        // uses its own scaled rectangle inside it.
        if (Scaled()) {
            EnsureWorld(Scale(w), Scale(h));
            glBindFramebuffer(GL_FRAMEBUFFER, worldFbo_);
            glViewport(0, 0, worldW_, worldH_);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        glViewport(0, 0, w, h);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        blurredThisFrame_ = false;
    }

    // Call this between frames: DrawView reads scale_ at once, but only BeginFrame makes the world
    // target fit it. The shadow size takes effect immediately on the existing textures.
    void SetQuality(float resolutionScale, int shadowMapSize) override {
        // The finite test comes before the clamp because NaN compares false with both bounds and
        // would pass through std::clamp unchanged.
        scale_ = std::clamp(std::isfinite(resolutionScale) ? resolutionScale : 1.0f, 0.25f, 1.0f);
        shadowMapSize = std::clamp(shadowMapSize, 256, 4096);
        if (shadowMapSize == shadowSize_) return;
        shadowSize_ = shadowMapSize;
        // Giving the same texture names new storage keeps their framebuffers attached. A texture
        // not made yet is skipped and will be created at the new size.
        for (GLuint t : {shadowTex_, keptTex_}) {
            if (!t) continue;
            glBindTexture(GL_TEXTURE_2D, t);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT,
                         GL_UNSIGNED_INT, nullptr);
        }
        // The new storage holds no casters, so the key is dropped and the next view with a static
        // key draws the kept map again.
        keptKey_ = 0;
    }

    // Draws one view: shadows, opaque meshes, sky, sorted transparent things, then the stretch to
    // full size and the blur. It must run between BeginFrame and EndFrame, and it sets its own
    // framebuffer and viewport after the shadow pass has changed them.
    void DrawView(const ViewData& v) override {
        if (!v.instances.empty())
            instanceBuffer_ = instances_.Upload(v.instances.data(), v.instances.size() * sizeof(InstanceData));
        if (v.shadows) DrawShadows(v);

        // Below full resolution the world's view is drawn small, then stretched over its place on
        // the screen. Views drawn over it (clearing depth only: on-screen controls) stay sharp.
        const bool scaled =
            Scaled() && (v.clear == CameraClearFlags::Skybox || v.clear == CameraClearFlags::SolidColor);
        // Position and size are rounded separately. At scale 0.5 a 1280 by 720 view at the origin
        // becomes 640 by 360; at 0.25 a width of 1 rounds to 0 and is raised to 1, so the viewport
        // never becomes empty by scaling.
        const int vx = scaled ? Scale(v.x) : v.x, vy = scaled ? Scale(v.y) : v.y;
        const int vw = scaled ? std::max(1, Scale(v.width)) : v.width,
                  vh = scaled ? std::max(1, Scale(v.height)) : v.height;
        glBindFramebuffer(GL_FRAMEBUFFER, scaled ? worldFbo_ : sceneFbo_);
        glViewport(vx, vy, vw, vh);
        // glClear ignores the viewport, so the scissor is what keeps this view's clear from wiping
        // its neighbours.
        glScissor(vx, vy, vw, vh);
        glEnable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        switch (v.clear) {
            case CameraClearFlags::SolidColor:
                glClearColor(v.background.r, v.background.g, v.background.b, v.background.a);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            // Colour need not be cleared, since every pixel is covered either by an opaque mesh or
            // by the sky drawn after them.
            case CameraClearFlags::Skybox: glClear(GL_DEPTH_BUFFER_BIT); break;
            case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
            case CameraClearFlags::Nothing: break;
        }

        glEnable(GL_DEPTH_TEST);
        // With the depth cleared to 1, a plain less-than test would reject a sky drawn exactly at
        // the far plane; less-or-equal lets it through.
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Front faces wind clockwise on screen here, the reverse of GL's default. Mesh data wound
        // the other way would be culled from the front.
        glFrontFace(GL_CW);
        // Has to follow DrawShadows, which chooses the map in sampledShadow_ and leaves its own
        // program in use.
        UseMeshProgram(v);
        DrawOpaque(v);
        // The sky after opaque things, at the far plane: only uncovered pixels pay for it.
        if (v.clear == CameraClearFlags::Skybox) DrawSky(v);

        // Transparent things, in the order the module sorted them.
        glEnable(GL_BLEND);
        // Transparent things are still tested against opaque depth but write none, so one of them
        // cannot cut out another that is drawn later behind or through it.
        glDepthMask(GL_FALSE);
        // All quads of the view go up once, and the steps below draw ranges of them. UploadQuads
        // leaves no vertex array bound, so each path binds its own.
        if (!v.quads.empty()) UploadQuads(v.quads);
        bool meshMode = true;
        for (const DrawStep& s : v.transparentSteps) {
            if (s.mesh) {
                // Coming back from quads, culling is restored and UseMeshProgram forgets the
                // current variant, so that the next batch binds its mesh program in place of the
                // quad one.
                if (!meshMode) {
                    glEnable(GL_CULL_FACE);
                    UseMeshProgram(v);
                    meshMode = true;
                }
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                DrawMeshBatch(v.transparentMeshes[s.index]);
            } else {
                if (meshMode) {
                    // Sprites and text show from both sides.
                    glDisable(GL_CULL_FACE);
                    glUseProgram(quad_.id);
                    glUniformMatrix4fv(quadViewProj_, 1, GL_FALSE, glm::value_ptr(v.viewProj));
                    glBindVertexArray(quadVao_);
                    meshMode = false;
                }
                const QuadBatch& q = v.quadBatches[s.index];
                // Additive quads keep the whole of what lies beneath. A source of 0.5 at alpha 0.5
                // over 0.4 gives 0.25 + 0.4 = 0.65 when additive, and 0.25 + 0.2 = 0.45 when
                // blended.
                glBlendFunc(GL_SRC_ALPHA, q.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
                BindTexture(q.texture);
                glDrawArrays(GL_TRIANGLES, GLint(q.first), GLsizei(q.count));
            }
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(0);

        if (scaled) {
            // A blit is clipped by the scissor test, and the rectangle still set is in the small
            // target's pixels, so it must be off before stretching.
            glDisable(GL_SCISSOR_TEST);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, worldFbo_);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneFbo_);
            // Only colour is copied, as GL does not allow linear filtering of depth in a blit. The
            // world's depth stays in worldFbo_, so later views drawn straight into the scene
            // target are not tested against it.
            glBlitFramebuffer(vx, vy, vx + vw, vy + vh, v.x, v.y, v.x + v.width, v.y + v.height, GL_COLOR_BUFFER_BIT,
                              GL_LINEAR);
            glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        }

        // Blur comes after the stretch because it reads the full-size scene colour.
        if (v.blur > 0) MotionBlur(v);
    }

    // Call it once a frame after the views, even with nothing to draw: the check of the blur
    // history sits before the early return.
    void DrawOverlay(const std::vector<QuadVertex>& verts, const std::vector<OverlayBatch>& batches) override {
        if (!blurredThisFrame_) historyValid_ = false;  // blur starts afresh when it comes back
        if (verts.empty()) return;
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        glViewport(0, 0, width_, height_);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(quad_.id);
        // Bottom and top are swapped so that y = 0 is the top edge and overlay coordinates are
        // pixels counted downwards.
        Mat4 ortho = glm::ortho(0.0f, float(width_), float(height_), 0.0f, -1.0f, 1.0f);
        glUniformMatrix4fv(quadViewProj_, 1, GL_FALSE, glm::value_ptr(ortho));
        UploadQuads(verts);
        glBindVertexArray(quadVao_);
        for (const OverlayBatch& b : batches) {
            if (b.count == 0) continue;
            if (b.clip) {
                glEnable(GL_SCISSOR_TEST);
                // Clip rectangles count from the top, GL's scissor from the bottom. With a height
                // of 720, a clip at y = 20 that is 50 high starts at 720 - 20 - 50 = 650.
                glScissor(b.clipRect[0], height_ - b.clipRect[1] - b.clipRect[3], b.clipRect[2], b.clipRect[3]);
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            BindTexture(b.texture);
            glDrawArrays(GL_TRIANGLES, GLint(b.first), GLsizei(b.count));
        }
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
    }

    // Copies the finished frame at its own size into the default framebuffer; presenting it is
    // left to the caller. The scene target keeps its content, so ReadPixels still works
    // afterwards.
    void EndFrame() override {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void Finish() override { glFinish(); }
    // A key of 0 means that no kept map is held, so a real static key must never be 0.
    uint64_t KeptShadowKey() const override { return keptFbo_ ? keptKey_ : 0; }

    // Reads the scene target, not the window, and returns rows from the top down. It returns false
    // before the first BeginFrame, with the outputs untouched, and it waits for the GPU to finish
    // drawing.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) override {
        if (!sceneFbo_) return false;
        w = width_, h = height_;
        rgba.resize(size_t(w) * size_t(h) * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // GL's rows run bottom up.
        const size_t row = size_t(w) * 4;
        std::vector<uint8_t> tmp(row);
        // Rows are swapped in pairs from the outside in. With h = 5, rows 0 and 4 and rows 1 and 3
        // change places, and row 2 stays.
        for (int y = 0; y < h / 2; ++y) {
            uint8_t* a = rgba.data() + size_t(y) * row;
            uint8_t* b = rgba.data() + size_t(h - 1 - y) * row;
            std::memcpy(tmp.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, tmp.data(), row);
        }
        // An error still pending from an earlier call also makes this false, even though the
        // pixels have been written.
        return glGetError() == GL_NO_ERROR;
    }

private:
    // Plain names without a destructor, so copying one does not copy the mesh and Delete has to be
    // called once for it. Indices are 16 bit, as DrawInstanced assumes.
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
    };

    // Builds a program from two sources. The defines go between header_ and the source because the
    // version line must come first. If linking fails, p.id stays set and the destructor frees it.
    bool Link(Program& p, const char* vs, const char* fs, std::string& error, const char* defines = "") {
        GLuint v = 0, f = 0;
        bool ok = Compile(GL_VERTEX_SHADER, header_ + defines + vs, v, error) &&
                  Compile(GL_FRAGMENT_SHADER, header_ + defines + fs, f, error);
        if (ok) {
            p.id = glCreateProgram();
            glAttachShader(p.id, v);
            glAttachShader(p.id, f);
            glLinkProgram(p.id);
            GLint linked = 0;
            glGetProgramiv(p.id, GL_LINK_STATUS, &linked);
            if (!linked) {
                char log[2048] = {};
                glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
                error = std::string("shaders do not link: ") + log;
                ok = false;
            }
        }
        // Deleting an attached shader only marks it; it lives until its program goes. A shader
        // that was never compiled is still 0 and is ignored.
        glDeleteShader(v);
        glDeleteShader(f);
        return ok;
    }

    // Streamed data goes round a few buffers that only grow: no reallocation each frame, and
    // no waiting for the GPU to finish with the buffer written last frame.
    struct Stream {
        GLuint buffers[3] = {0, 0, 0};
        size_t capacity[3] = {0, 0, 0};
        int next = 0;
        void Create() { glGenBuffers(3, buffers); }
        void Destroy() { glDeleteBuffers(3, buffers); }
        // Returns the buffer that holds the data and leaves it bound. The turn moves on with each
        // call, not each frame, so callers must use the returned name rather than remember an old
        // one.
        GLuint Upload(const void* data, size_t bytes) {
            int i = next;
            next = (next + 1) % 3;
            glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
            if (bytes > capacity[i]) {
                // Growing at least twofold keeps reallocations rare: a buffer of 1000 bytes asked
                // for 1500 grows to 2000. The name stays the same, only the storage is replaced.
                capacity[i] = std::max(bytes, capacity[i] * 2);
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity[i]), nullptr, GL_DYNAMIC_DRAW);
            }
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
            return buffers[i];
        }
    };

    // A vertex attribute pointer remembers the buffer bound when it was set. Since the stream
    // hands out a different buffer each time, all four pointers are set again after each upload.
    void UploadQuads(const std::vector<QuadVertex>& verts) {
        GLuint buf = quads_.Upload(verts.data(), verts.size() * sizeof(QuadVertex));
        glBindVertexArray(quadVao_);
        glBindBuffer(GL_ARRAY_BUFFER, buf);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                              reinterpret_cast<void*>(offsetof(QuadVertex, position)));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                              reinterpret_cast<void*>(offsetof(QuadVertex, uv)));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                              reinterpret_cast<void*>(offsetof(QuadVertex, color)));
        glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                              reinterpret_cast<void*>(offsetof(QuadVertex, mode)));
        glBindVertexArray(0);
    }

    // Runs after all programs are linked, since locations exist only then. GL ignores a glUniform
    // call at location -1, so if a variant lacks one of these uniforms the shared upload code can
    // still set it.
    void CacheUniforms() {
        for (int i = 0; i < kMeshVariants; ++i) {
            const Program& p = mesh_[i];
            MeshUniforms& u = mu_[i];
            u.viewProj = p.U("uViewProj");
            u.shadow = p.U("uShadow");
            u.sunDir = p.U("uSunDir");
            u.sunColor = p.U("uSunColor");
            u.ambient = p.U("uAmbient");
            u.shadowStrength = p.U("uShadowStrength");
            u.eye = p.U("uEye");
            u.fogMode = p.U("uFogMode");
            u.fogColor = p.U("uFogColor");
            u.fog = p.U("uFog");
            u.pointCount = p.U("uPointCount");
            u.pointPos = p.U("uPointPos");
            u.pointColor = p.U("uPointColor");
            // glUniform1i writes to the program in use. Sampler units never change afterwards: 0
            // is the surface texture and 1 the shadow map, which UseMeshProgram relies on.
            glUseProgram(p.id);
            glUniform1i(p.U("uTex"), 0);
            glUniform1i(p.U("uShadowMap"), 1);
        }
        depthViewProj_ = depth_.U("uViewProj");
        quadViewProj_ = quad_.U("uViewProj");
        glUseProgram(quad_.id);
        glUniform1i(quad_.U("uTex"), 0);
        glUseProgram(blend_.id);
        glUniform1i(blend_.U("uA"), 0);
        glUniform1i(blend_.U("uB"), 1);
        glUseProgram(0);
    }

    static void Delete(GpuMesh& m) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }

    // Uploads a mesh once and records its layout: attributes 0 to 2 advance with each vertex, 3 to
    // 7 with each instance.
    void MakeMesh(GpuMesh& m, const MeshData& d) {
        glGenVertexArrays(1, &m.vao);
        glGenBuffers(1, &m.vbo);
        glGenBuffers(1, &m.ibo);
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.vertices.size() * sizeof(MeshVertex)), d.vertices.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
        // The index buffer binding is part of the vertex array, so it must be made while m.vao is
        // bound; DrawInstanced never binds it again.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(d.indices.size() * sizeof(uint16_t)), d.indices.data(),
                     GL_STATIC_DRAW);
        m.indexCount = GLsizei(d.indices.size());
        // The instance pointers need some buffer bound to be valid. What it holds does not matter
        // here, because DrawInstanced points them at the current one before drawing.
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
        for (GLuint i = 3; i <= 7; ++i) {
            glEnableVertexAttribArray(i);
            glVertexAttribDivisor(i, 1);
        }
        PointInstances(0);
        glBindVertexArray(0);
    }

    // Instance attributes of the bound mesh, starting at an instance.
    void PointInstances(uint32_t first) {
        // GL 3.3 has no draw call that starts at a given instance, so the pointers are moved
        // instead. For first = 10 the base is 800 and the five attributes start at 800, 816, 832,
        // 848 and 864.
        const size_t base = size_t(first) * sizeof(InstanceData);
        for (GLuint i = 0; i < 4; ++i)
            glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                                  reinterpret_cast<void*>(base + 16 * i));
        glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(base + 64));
    }

    // Expects the right program to be in use already. The buffer is bound and pointed at again for
    // each draw because the stream changes buffers and each batch begins at its own instance.
    void DrawInstanced(const MeshBatch& b, const GpuMesh* set) {
        const GpuMesh& m = set[size_t(b.mesh)];
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
        PointInstances(b.first);
        glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr, GLsizei(b.count));
    }

    // Fills the shadow map this view will sample and records it in sampledShadow_. The static key
    // must change whenever the still casters or the shadow matrix do, because nothing else causes
    // the kept map to be drawn again.
    void DrawShadows(const ViewData& v) {
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes stored depth away from the light, more on slopes, so that a surface does not
        // shadow itself through rounding.
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(depth_.id);
        glUniformMatrix4fv(depthViewProj_, 1, GL_FALSE, glm::value_ptr(v.shadowViewProj));
        glViewport(0, 0, shadowSize_, shadowSize_);
        sampledShadow_ = shadowTex_;
        if (v.staticShadowKey != 0) {
            // Still casters in a map of their own, drawn again only when the key moves.
            if (!keptFbo_ && !keptFailed_) keptFailed_ = !MakeShadowTarget(keptTex_, keptFbo_);
            // keptFailed_ keeps a failed creation from being tried again each frame; with key 0
            // the code falls through to drawing all casters.
            if (!keptFbo_) {
                keptKey_ = 0;
            } else if (v.staticShadowKey != keptKey_) {
                glBindFramebuffer(GL_FRAMEBUFFER, keptFbo_);
                glClear(GL_DEPTH_BUFFER_BIT);
                DrawCasters(v.staticCasters, {});
                // Set only after the casters are drawn, so the key always describes what the
                // texture holds.
                keptKey_ = v.staticShadowKey;
            }
            // A key other than 0 here equals the view's own: either it matched already or the map
            // has just been drawn.
            if (keptKey_ != 0) {
                // With nothing moving, the kept map is complete as it is and can be sampled
                // without a copy.
                if (v.casters.empty()) {
                    sampledShadow_ = keptTex_;
                } else {
                    glBindFramebuffer(GL_READ_FRAMEBUFFER, keptFbo_);
                    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadowFbo_);
                    // The copy overwrites the whole shadow map, so no clear is needed, and the
                    // moving casters are then depth-tested against the still ones. A depth blit
                    // needs matching formats and nearest filtering; both maps come from
                    // MakeShadowTarget.
                    glBlitFramebuffer(0, 0, shadowSize_, shadowSize_, 0, 0, shadowSize_, shadowSize_,
                                      GL_DEPTH_BUFFER_BIT, GL_NEAREST);
                    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
                    DrawCasters(v.casters, {});
                }
                glDisable(GL_POLYGON_OFFSET_FILL);
                return;
            }
        }
        // No kept map (or none could be made): every caster this frame.
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glClear(GL_DEPTH_BUFFER_BIT);
        DrawCasters(v.staticCasters, v.casters);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // A depth texture the mesh shader can compare against, and a framebuffer that draws into it.
    bool MakeShadowTarget(GLuint& tex, GLuint& fbo) {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        Filter(GL_LINEAR, GL_LINEAR);
        // Makes a lookup return the result of a depth comparison instead of the depth itself. With
        // linear filtering, drivers commonly blend neighbouring results, which softens the edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
        GLenum none = GL_NONE;
        // There is no colour attachment, so drawing and reading colour are switched off; desktop
        // GL 3.3 would otherwise call the framebuffer incomplete.
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &tex);
        // Zero tells the callers that no target exists, and the destructor passes it over.
        fbo = tex = 0;
        return false;
    }

    void DrawSky(const ViewData& v) {
        glDisable(GL_CULL_FACE);
        // The sky lies behind everything, so it has no depth to leave for the transparent things
        // that follow.
        glDepthMask(GL_FALSE);
        glUseProgram(sky_.id);
        Mat4 inv = glm::inverse(v.viewProj);
        glUniformMatrix4fv(sky_.U("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
        // Sends only r, g and b; alpha is dropped.
        auto c3 = [&](const char* n, Color c) { glUniform3f(sky_.U(n), c.r, c.g, c.b); };
        c3("uTop", RenderSettings::skyTop);
        c3("uHorizon", RenderSettings::skyHorizon);
        c3("uBottom", RenderSettings::skyBottom);
        glBindVertexArray(emptyVao_);
        // One triangle is drawn with no attributes, so the vertex shader has to make its corners
        // itself.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
    }

    // The view's settings go to a mesh program when it is first used in the view.
    void UseMeshProgram(const ViewData& v) {
        // Only borrowed: v must stay alive and unchanged until the view's mesh batches are drawn,
        // since SelectVariant and UsePoints read it later.
        view_ = &v;
        variant_ = -1;
        std::fill(std::begin(uploaded_), std::end(uploaded_), false);
        glActiveTexture(GL_TEXTURE1);
        // sampledShadow_ is current only when DrawShadows ran for this view. Without shadows the
        // ordinary map is bound, so unit 1 still holds a depth texture with comparison on.
        glBindTexture(GL_TEXTURE_2D, v.shadows ? sampledShadow_ : shadowTex_);
        // BindTexture works on whichever unit is active, so unit 0 must be selected again or
        // surface textures would replace the shadow map.
        glActiveTexture(GL_TEXTURE0);
        shadowsOn_ = v.shadows;
    }

    // Uniforms belong to one program, so each variant needs its own copy of the view's settings.
    // They are sent the first time a variant is chosen after UseMeshProgram, and variants a view
    // does not use cost nothing.
    void SelectVariant(int variant) {
        if (variant == variant_) return;
        variant_ = variant;
        glUseProgram(mesh_[variant].id);
        if (uploaded_[variant]) return;
        uploaded_[variant] = true;
        const ViewData& v = *view_;
        const MeshUniforms& u = mu_[variant];
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(v.viewProj));
        glUniformMatrix4fv(u.shadow, 1, GL_FALSE, glm::value_ptr(v.shadowViewProj));
        // Without a sun its colour is black and adds no light; the direction still has length 1,
        // so normalizing it stays defined.
        Vec3 dir = v.sun ? v.sunDirection : Vec3(0, -1, 0);
        Vec3 col = v.sun ? v.sunColor : Vec3(0);
        glUniform3fv(u.sunDir, 1, glm::value_ptr(dir));
        glUniform3fv(u.sunColor, 1, glm::value_ptr(col));
        const Color& a = RenderSettings::ambientLight;
        glUniform3f(u.ambient, a.r, a.g, a.b);
        glUniform1f(u.shadowStrength, v.shadowStrength);
        glUniform3fv(u.eye, 1, glm::value_ptr(v.eye));
        // Fog that is off is sent as mode -1, which leaves the enum's own values from 0 upwards
        // for real modes.
        int mode = !RenderSettings::fog ? -1 : int(RenderSettings::fogMode);
        glUniform1i(u.fogMode, mode);
        const Color& f = RenderSettings::fogColor;
        glUniform3f(u.fogColor, f.r, f.g, f.b);
        glUniform3f(u.fog, RenderSettings::fogDensity, RenderSettings::fogStartDistance,
                    RenderSettings::fogEndDistance);
        // A mask lies between 0 and 255, so -1 matches none and the next UsePoints must upload.
        // This is why the array holds int and not uint8_t.
        pointsIn_[variant] = -1;
    }

    // The view's point lights of a mask (in their order) for the program in use. A light
    // that cannot reach a batch adds exactly nothing to it; leaving it out of the loop is the
    // same picture, and the loop runs for every pixel whether a light reaches it or not.
    uint8_t ViewPoints() const { return uint8_t((1u << std::min<size_t>(view_->points.size(), 8)) - 1); }
    // Call it after SelectVariant, as it writes to that program. Chosen lights are packed
    // together: mask 5 in a view of three lights sends lights 0 and 2 in slots 0 and 1 with a
    // count of 2. Bits beyond the view's lights, or past the eighth, have no effect.
    void UsePoints(uint8_t mask) {
        if (pointsIn_[variant_] == mask) return;
        const MeshUniforms& u = mu_[variant_];
        pointsIn_[variant_] = mask;
        const ViewData& v = *view_;
        GLint n = 0;
        for (size_t i = 0; i < std::min<size_t>(v.points.size(), 8); ++i) {
            if (!(mask & (1u << i))) continue;
            // Position and range travel together in one vec4, with the range in w.
            pointPos_[n] = Vec4(v.points[i].position, v.points[i].range);
            pointColor_[n] = v.points[i].color;
            ++n;
        }
        glUniform1i(u.pointCount, n);
        if (n > 0) {
            glUniform4fv(u.pointPos, n, glm::value_ptr(pointPos_[0]));
            glUniform3fv(u.pointColor, n, glm::value_ptr(pointColor_[0]));
        }
    }

    void DrawOpaque(const ViewData& v) {
        uint32_t sinceFlush = 0;
        InParts(v.opaque, sinceFlush, [&](const MeshBatch& b) { DrawMeshBatch(b); });
    }

    // Shadow casters in parts too: a scene of every caster in the box is also held whole.
    void DrawCasters(const std::vector<MeshBatch>& first, const std::vector<MeshBatch>& second) {
        // One counter serves both lists, so a short first list does not start the count again for
        // the second.
        uint32_t sinceFlush = 0;
        for (const auto* list : {&first, &second})
            InParts(*list, sinceFlush, [&](const MeshBatch& b) { DrawInstanced(b, shadowMeshes_); });
    }

    // Draws batches, split where needed, with a flush every flushEvery_ instances.
    template <class Draw>
    void InParts(const std::vector<MeshBatch>& batches, uint32_t& sinceFlush, Draw draw) const {
        for (const MeshBatch& b : batches) {
            MeshBatch part = b;
            for (uint32_t left = b.count; left > 0;) {
                // With a cadence of 1000 and 700 already counted, a batch of 1500 is drawn as 300,
                // 1000 and 200, with a flush after the first two. The counter returns to 0 on
                // reaching the cadence, so a part is never empty.
                part.count = std::min(left, flushEvery_ - sinceFlush);
                draw(part);
                part.first += part.count;
                left -= part.count;
                sinceFlush += part.count;
                if (sinceFlush == flushEvery_) {
                    // Hands the queued commands over without waiting for them, unlike glFinish.
                    glFlush();
                    sinceFlush = 0;
                }
            }
        }
    }

    void DrawMeshBatch(const MeshBatch& b) {
        // Only lights the view really has count. A batch with mask 4 in a view of two lights gives
        // 4 & 3 = 0 and takes the variant without the point light loop.
        const bool points = b.lit && (b.lights & ViewPoints()) != 0, shadowed = shadowsOn_ && b.receiveShadows;
        const MeshShading shading = !b.lit   ? MeshShading::Unlit
                                    : points ? (shadowed ? MeshShading::ShadowedWithPoints : MeshShading::LitWithPoints)
                                             : (shadowed ? MeshShading::Shadowed : MeshShading::Lit);
        SelectVariant(MeshVariant(b.texture != 0, shading));
        if (points) UsePoints(b.lights);
        if (b.texture) BindTexture(b.texture);
        // A detail level past the last one uses the last one instead of reading outside the table.
        DrawInstanced(b, meshes_[std::min<int>(b.detail, kDetailLevels - 1)]);
    }

    // Turns an engine handle into a GL name: the atlas has a reserved handle, 0 becomes the white
    // texel, and anything else is already the name CreateTexture returned.
    void BindTexture(uint32_t handle) {
        GLuint t = handle == kAtlasTexture ? atlas_ : handle ? handle : white_;
        glBindTexture(GL_TEXTURE_2D, t);
    }

    // Sets clamping as well as filtering, on whichever 2D texture is bound. A texture that should
    // repeat has to set that afterwards.
    static void Filter(GLint minF, GLint magF) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minF);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magF);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    static GLuint ColorTarget(int w, int h) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The texture has one level only, and GL's default minifying filter would need mipmaps and
        // treat it as incomplete. Stretching is not affected, because a blit takes its own filter.
        Filter(GL_NEAREST, GL_NEAREST);
        return t;
    }

    // Keeps the targets while the size stays the same. On a change it replaces them all, so their
    // contents are lost and the blur has to start again.
    void EnsureTargets(int w, int h) {
        if (w == width_ && h == height_ && sceneFbo_) return;
        width_ = w, height_ = h;
        if (sceneFbo_) {
            GLuint tex[] = {sceneColor_, history_[0], history_[1]};
            glDeleteTextures(3, tex);
            glDeleteRenderbuffers(1, &sceneDepth_);
            glDeleteFramebuffers(1, &sceneFbo_);
            glDeleteFramebuffers(1, &historyFbo_);
        }
        sceneColor_ = ColorTarget(w, h);
        history_[0] = history_[1] = 0;  // made when a view first blurs
        glGenRenderbuffers(1, &sceneDepth_);
        glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &sceneFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
        // Has no attachment yet; MotionBlur attaches one of the two history textures each time it
        // runs.
        glGenFramebuffers(1, &historyFbo_);
        historyValid_ = false;
    }

    // A scale from 0.999 up counts as full resolution, which spares the extra target and blit when
    // there is nothing to gain.
    bool Scaled() const { return scale_ < 0.999f; }
    int Scale(int pixels) const { return int(std::lround(float(pixels) * scale_)); }

    // The small target of views drawn below full resolution; colour filtered when stretched.
    void EnsureWorld(int w, int h) {
        // GL rejects no zero size here but the framebuffer would be incomplete, so each side is at
        // least 1.
        w = std::max(1, w), h = std::max(1, h);
        if (w == worldW_ && h == worldH_ && worldFbo_) return;
        worldW_ = w, worldH_ = h;
        if (worldFbo_) {
            glDeleteTextures(1, &worldColor_);
            glDeleteRenderbuffers(1, &worldDepth_);
            glDeleteFramebuffers(1, &worldFbo_);
        }
        worldColor_ = ColorTarget(w, h);
        glGenRenderbuffers(1, &worldDepth_);
        glBindRenderbuffer(GL_RENDERBUFFER, worldDepth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &worldFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, worldFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, worldColor_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, worldDepth_);
    }

    // The view blended with the frames before it: history = mix(view, history, amount), and the
    // new history goes back into the view.
    void MotionBlur(const ViewData& v) {
        if (!history_[0]) {
            history_[0] = ColorTarget(width_, height_);
            history_[1] = ColorTarget(width_, height_);
            historyValid_ = false;
        }
        // A texture must not be read while it is drawn into, so two histories take turns: the
        // older one is written while the newer one is read.
        int cur = 1 - prev_;
        glBindFramebuffer(GL_FRAMEBUFFER, historyFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, history_[cur], 0);
        glViewport(v.x, v.y, v.width, v.height);
        glDisable(GL_DEPTH_TEST);
        glUseProgram(blend_.id);
        // History that was just made or has lapsed holds nothing usable, so an amount of 0 takes
        // the view alone. With a blur of 0.6 later frames become 0.4 of the view plus 0.6 of the
        // history.
        glUniform1f(blend_.U("uAmount"), historyValid_ ? v.blur : 0.0f);
        glUniform2f(blend_.U("uSize"), float(width_), float(height_));
        glActiveTexture(GL_TEXTURE1);
        // This displaces the shadow map on unit 1; the next view's UseMeshProgram binds it again.
        glBindTexture(GL_TEXTURE_2D, history_[prev_]);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sceneColor_);
        glBindVertexArray(emptyVao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        // The second pass is a plain copy: with amount 0 only the texture on unit 0 counts. That
        // must now be the new history, since sceneColor_ is the target being drawn into.
        glUniform1f(blend_.U("uAmount"), 0.0f);
        glBindTexture(GL_TEXTURE_2D, history_[cur]);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        // Only now does the newly written texture become the one the next blur reads.
        prev_ = cur;
        historyValid_ = true;
        blurredThisFrame_ = true;
        glEnable(GL_DEPTH_TEST);
    }

    std::string header_;
    Program mesh_[kMeshVariants], depth_, quad_, sky_, blend_;
    struct MeshUniforms {
        GLint viewProj, shadow, sunDir, sunColor, ambient, shadowStrength, eye, fogMode, fogColor, fog, pointCount,
            pointPos, pointColor;
    } mu_[kMeshVariants]{};
    int variant_ = -1;  // mesh program in use (MeshVariant)
    const ViewData* view_ = nullptr;
    GLint depthViewProj_ = -1, quadViewProj_ = -1;
    GpuMesh meshes_[kDetailLevels][kPrimitiveCount], shadowMeshes_[kPrimitiveCount];
    Stream instances_, quads_;
    // instanceBuffer_ names the buffer of the latest instance upload, and a view without instances
    // leaves it as it was.
    GLuint instanceBuffer_ = 0, quadVao_ = 0, emptyVao_ = 0;
    GLuint white_ = 0, atlas_ = 0, shadowTex_ = 0, shadowFbo_ = 0;
    GLuint keptTex_ = 0, keptFbo_ = 0, sampledShadow_ = 0;  // the still casters' map; the one sampled
    uint64_t keptKey_ = 0;                                  // what keptTex_ holds; 0 nothing
    bool keptFailed_ = false;
    GLuint sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0, historyFbo_ = 0, history_[2] = {0, 0};
    // prev_ is the index of the history texture written last, the one the next blur reads.
    int width_ = 0, height_ = 0, prev_ = 0;
    GLuint worldFbo_ = 0, worldColor_ = 0, worldDepth_ = 0;
    int worldW_ = 0, worldH_ = 0;
    float scale_ = 1;
    int shadowSize_ = 1024;
    bool historyValid_ = false, blurredThisFrame_ = false, shadowsOn_ = false;
    bool uploaded_[kMeshVariants] = {};
    // Asked once when the backend is made; a later change of the process's cores is not noticed.
    const uint32_t flushEvery_ = FlushCadence();
    Vec4 pointPos_[8];
    Vec3 pointColor_[8];
    int pointsIn_[kMeshVariants] = {};  // mask of the view's point lights each program holds
};

}  // namespace

// Needs a current GL context on the calling thread. On failure it returns null with the reason in
// error, and the half-built backend frees what it had made as b goes out of scope.
std::unique_ptr<Backend> MakeGlBackend(bool gles, std::string& error) {
    auto b = std::make_unique<GlBackend>();
    if (!b->Init(gles, error)) return nullptr;
    return b;
}

}  // namespace engine::render
