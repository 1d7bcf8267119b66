// Private to engine/render: the GL backend's shader sources, written in the subset of GLSL that
// OpenGL 3.3 core and GLSL ES 3.0 share; the backend puts the version line first.
#pragma once

#include <epoxy/gl.h>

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

// A linked program and its uniforms.
struct Program {
    GLuint id = 0;
    GLint U(const char* name) const { return glGetUniformLocation(id, name); }
};

// Compiles one shader; false with the compiler's log in error.
bool Compile(GLenum kind, const std::string& src, GLuint& out, std::string& error);

}  // namespace engine::render::shaders
