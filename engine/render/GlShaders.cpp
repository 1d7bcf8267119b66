// The GL backend's shaders.
#include "engine/render/detail/GlShaders.h"

namespace engine::render::shaders {

// Varyings cost twice on software renderers (shading and triangle set-up), so the untextured
// variant carries no UV, shadow coordinates are worked out per pixel from the position and the
// instance's colour, the same at every vertex, is flat.
extern const char* const kMeshVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aM0;
layout(location = 4) in vec4 aM1;
layout(location = 5) in vec4 aM2;
layout(location = 6) in vec4 aM3;
layout(location = 7) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
flat out vec4 vColor;
#ifdef TEXTURED
out vec2 vUv;
#endif
void main() {
    mat4 m = mat4(aM0, aM1, aM2, aM3);
    vec4 w = m * vec4(aPos, 1.0);
    // Normals under non-uniform scale: rotation times inverse scale, without an inverse.
    vec3 s = vec3(dot(aM0.xyz, aM0.xyz), dot(aM1.xyz, aM1.xyz), dot(aM2.xyz, aM2.xyz));
    vNormal = mat3(m) * (aNormal / max(s, vec3(1e-8)));
    vWorld = w.xyz;
    vColor = aColor;
#ifdef TEXTURED
    vUv = aUv;
#endif
    gl_Position = uViewProj * w;
}
)";

// Fog and light change only the colour, never the alpha. uSunDir is the way the sunlight travels,
// hence the minus sign. A pixel outside the shadow map's box keeps lit at 1. Inside it, four
// compared samples half a texel off centre are averaged: two of four passing at strength 0.6 gives
// 1 - 0.6 * 0.5 = 0.7 of the sun. The depth bias grows from 0.0006 facing the sun to 0.0021 at
// grazing angles. A point light fades with the square of the remaining range, so at half of w it
// gives a quarter. uPointCount must stay within the arrays' 8.
extern const char* const kMeshFS = R"(
in vec3 vWorld;
in vec3 vNormal;
flat in vec4 vColor;
#ifdef TEXTURED
in vec2 vUv;
uniform sampler2D uTex;
#endif
#ifdef LIT
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
#endif
#ifdef POINTS
uniform int uPointCount;
uniform vec4 uPointPos[8];
uniform vec3 uPointColor[8];
#endif
#ifdef SHADOWS
uniform highp sampler2DShadow uShadowMap;
uniform mat4 uShadow;
uniform float uShadowStrength;
#endif
uniform vec3 uEye;
uniform int uFogMode;
uniform vec3 uFogColor;
uniform vec3 uFog;
out vec4 fragColor;
void main() {
    vec4 base = vColor;
#ifdef TEXTURED
    base *= texture(uTex, vUv);
#endif
    vec3 color = base.rgb;
#ifdef LIT
    vec3 n = normalize(vNormal);
    float ndl = max(dot(n, -uSunDir), 0.0);
    float lit = 1.0;
#ifdef SHADOWS
    if (ndl > 0.0) {
        vec4 sc = uShadow * vec4(vWorld, 1.0);
        vec3 p = sc.xyz / sc.w * 0.5 + 0.5;
        if (p.z < 1.0 && p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0) {
            float bias = 0.0006 + 0.0015 * (1.0 - ndl);
            float t = 0.5 / float(textureSize(uShadowMap, 0).x);
            float s = texture(uShadowMap, vec3(p.xy + vec2(-t, -t), p.z - bias));
            s += texture(uShadowMap, vec3(p.xy + vec2(t, -t), p.z - bias));
            s += texture(uShadowMap, vec3(p.xy + vec2(-t, t), p.z - bias));
            s += texture(uShadowMap, vec3(p.xy + vec2(t, t), p.z - bias));
            lit = 1.0 - uShadowStrength * (1.0 - s * 0.25);
        }
    }
#endif
    vec3 light = uAmbient + uSunColor * (ndl * lit);
#ifdef POINTS
    for (int i = 0; i < uPointCount; ++i) {
        vec3 d = uPointPos[i].xyz - vWorld;
        float dist = max(length(d), 1e-4);
        float a = clamp(1.0 - dist / uPointPos[i].w, 0.0, 1.0);
        light += uPointColor[i] * (max(dot(n, d / dist), 0.0) * a * a);
    }
#endif
    color *= light;
#endif
    if (uFogMode >= 0) {
        float dist = length(vWorld - uEye);
        // One exponential for both exponential modes: every side of a choice is worked out.
        float x = uFog.x * dist;
        float f = uFogMode == 0 ? clamp((uFog.z - dist) / max(uFog.z - uFog.y, 1e-4), 0.0, 1.0)
                                : exp(uFogMode == 1 ? -x : -x * x);
        color = mix(uFogColor, color, f);
    }
    fragColor = vec4(color, base.a);
}
)";

// Attribute locations match kMeshVS, so the same vertex and instance layout serves both passes;
// location numbers must change in both together.
extern const char* const kDepthVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 aM0;
layout(location = 4) in vec4 aM1;
layout(location = 5) in vec4 aM2;
layout(location = 6) in vec4 aM3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0)); }
)";

// Depth only: the shadow target has no colour.
extern const char* const kDepthFS = R"(
void main() {}
)";

// There is no instance matrix: positions arrive already placed for uViewProj. The mode is
// interpolated like any varying, so every corner of a quad must carry the same value.
extern const char* const kQuadVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aMode;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
out float vMode;
void main() {
    vUv = aUv;
    vColor = aColor;
    vMode = aMode;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Mode 0 multiplies by the texture, mode 1 takes the red channel as coverage, and anything from
// 1.5 up draws a round spot from the UV alone. At UV (0.75, 0.5) d is (0.5, 0), so the spot's
// alpha is 0.75 of the colour's; it reaches 0 on the circle that touches the quad's edges.
// Discarded pixels write no depth either.
extern const char* const kQuadFS = R"(
in vec2 vUv;
in vec4 vColor;
in float vMode;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    vec4 c = vColor;
    // One sample for sprites and text: a software renderer would take both branches' samples.
    vec4 t = texture(uTex, vUv);
    if (vMode < 0.5) {
        c *= t;
    } else if (vMode < 1.5) {
        c.a *= t.r;
    } else {
        vec2 d = vUv * 2.0 - 1.0;
        c.a *= clamp(1.0 - dot(d, d), 0.0, 1.0);
    }
    if (c.a <= 0.002) discard;
    fragColor = c;
}
)";

// A triangle that covers the screen, from the vertex number alone.
extern const char* const kFullVS = R"(
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Unprojecting the pixel at both ends of the depth range and subtracting gives the view direction
// without needing the eye's position. The sign test also keeps the base of pow from going
// negative, which GLSL leaves undefined. A direction with y of 0.5 is already about 0.66 of the
// way to uTop.
extern const char* const kSkyFS = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
out vec4 fragColor;
void main() {
    vec4 a = uInvViewProj * vec4(vNdc, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 d = normalize(b.xyz / b.w - a.xyz / a.w);
    vec3 c = d.y > 0.0 ? mix(uHorizon, uTop, pow(d.y, 0.6)) : mix(uHorizon, uBottom, pow(-d.y, 0.4));
    fragColor = vec4(c, 1.0);
}
)";

// uSize must be the size in pixels of the target being drawn, not of the inputs, as gl_FragCoord
// counts target pixels. Amount 0 shows uA, 1 shows uB.
extern const char* const kBlendFS = R"(
uniform sampler2D uA;
uniform sampler2D uB;
uniform float uAmount;
uniform vec2 uSize;
out vec4 fragColor;
void main() {
    vec2 uv = gl_FragCoord.xy / uSize;
    fragColor = mix(texture(uA, uv), texture(uB, uv), uAmount);
}
)";

// Bit 0 of the variant is the texture switch and the rest is the MeshShading value: variant 5 is
// shading value 2 with a texture. Both mesh stages need the same defines, or the fragment stage
// would read a vUv that the vertex stage never writes.
std::string MeshDefines(int variant) {
    const auto shading = MeshShading(variant / 2);
    std::string defines = (variant & 1) ? "#define TEXTURED\n" : "";
    // LIT goes with every shading but Unlit because the shadow and point light blocks of kMeshFS
    // sit inside its LIT block.
    if (shading != MeshShading::Unlit) defines += "#define LIT\n";
    if (shading == MeshShading::Shadowed || shading == MeshShading::ShadowedWithPoints) defines += "#define SHADOWS\n";
    if (shading == MeshShading::LitWithPoints || shading == MeshShading::ShadowedWithPoints)
        defines += "#define POINTS\n";
    return defines;
}

// On failure out still names the shader object, so the caller has it to delete in either case. The
// error text is written only on failure.
bool Compile(GLenum kind, const std::string& src, GLuint& out, std::string& error) {
    out = glCreateShader(kind);
    const char* s = src.c_str();
    // A null length array means the text ends at its zero byte. GL copies the source, so src need
    // not outlive the call.
    glShaderSource(out, 1, &s, nullptr);
    glCompileShader(out);
    GLint ok = 0;
    glGetShaderiv(out, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // A longer log is cut to 2047 characters; zero-filling leaves an empty string if GL writes
        // nothing.
        char log[2048] = {};
        glGetShaderInfoLog(out, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        return false;
    }
    return true;
}

}  // namespace engine::render::shaders
