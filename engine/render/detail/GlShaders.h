// Private to engine/render: the GL backend's shader sources, written in the subset of GLSL that
// OpenGL 3.3 core and GLSL ES 3.0 share; the backend puts the version line first.
#pragma once

#include "engine/render/detail/Gl.h"

#include <string>

namespace engine::render::shaders {

extern const char* const kMeshVS;
extern const char* const kMeshFS;
extern const char* const kDepthVS;
extern const char* const kDepthFS;
extern const char* const kQuadVS;
extern const char* const kQuadFS;
extern const char* const kFullVS;
extern const char* const kSkyFS;
extern const char* const kBlendFS;

// The mesh shader's programs: plain or textured, times how they are shaded. Software renderers
// run both sides of a branch for every pixel and a loop's body at least once, so what a batch
// does not use is compiled out rather than switched off.
enum class MeshShading { Unlit, Lit, Shadowed, LitWithPoints, ShadowedWithPoints };
constexpr int kMeshVariants = 10;
constexpr int MeshVariant(bool textured, MeshShading shading) { return (textured ? 1 : 0) + 2 * int(shading); }
// The defines that make kMeshFS and kMeshVS one of those programs.
std::string MeshDefines(int variant);

// A linked program and its uniforms.
struct Program {
    GLuint id = 0;
    GLint U(const char* name) const { return glGetUniformLocation(id, name); }
};

// Compiles one shader; false with the compiler's log in error.
bool Compile(GLenum kind, const std::string& src, GLuint& out, std::string& error);

}  // namespace engine::render::shaders
