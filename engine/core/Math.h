// Vectors, rotations and colours on glm, with the game's conventions:
// x right, y up, z forward; a positive yaw turns forward towards right; Euler angles in degrees,
// applied roll (z), then pitch (x), then yaw (y), and read back in [0, 360).
#pragma once

#define GLM_FORCE_XYZW_ONLY
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

namespace Mathf {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
inline constexpr float Epsilon = 1.17549435e-38f;
float Clamp(float v, float lo, float hi);
float Clamp01(float v);
int Clamp(int v, int lo, int hi);
float Lerp(float a, float b, float t);  // t clamped to [0, 1]
float MoveTowards(float current, float target, float maxDelta);
float Repeat(float t, float length);
float DeltaAngle(float current, float target);  // shortest signed difference in degrees
float MoveTowardsAngle(float current, float target, float maxDelta);
bool Approximately(float a, float b);
}  // namespace Mathf

namespace Vector3 {
inline constexpr Vec3 zero{0, 0, 0};
inline constexpr Vec3 one{1, 1, 1};
inline constexpr Vec3 forward{0, 0, 1};
inline constexpr Vec3 back{0, 0, -1};
inline constexpr Vec3 right{1, 0, 0};
inline constexpr Vec3 left{-1, 0, 0};
inline constexpr Vec3 up{0, 1, 0};
inline constexpr Vec3 down{0, -1, 0};
float Distance(Vec3 a, Vec3 b);
float Magnitude(Vec3 v);
float SqrMagnitude(Vec3 v);
Vec3 Normalize(Vec3 v);  // zero for vectors too short to normalise
float Dot(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
Vec3 Lerp(Vec3 a, Vec3 b, float t);  // t clamped to [0, 1]
Vec3 LerpUnclamped(Vec3 a, Vec3 b, float t);
Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDistance);
float Angle(Vec3 from, Vec3 to);  // unsigned, degrees
Vec3 ClampMagnitude(Vec3 v, float maxLength);
Vec3 Scale(Vec3 a, Vec3 b);
Vec3 ProjectOnPlane(Vec3 v, Vec3 normal);
// Two positions are equal when they are less than 0.00001 apart.
bool Equal(Vec3 a, Vec3 b);
}  // namespace Vector3

namespace Quaternion {
inline const Quat identity{1, 0, 0, 0};
// Rotation from Euler angles in degrees: roll about z, then pitch about x, then yaw about y.
Quat Euler(float x, float y, float z);
Quat Euler(Vec3 degrees);
// Euler angles in degrees of a rotation, each in [0, 360).
Vec3 EulerAngles(Quat q);
Quat AngleAxis(float degrees, Vec3 axis);
// Rotation whose forward is the direction and whose up is as close to `up` as possible.
Quat LookRotation(Vec3 forward, Vec3 up = Vector3::up);
Quat Slerp(Quat a, Quat b, float t);  // t clamped to [0, 1]
Quat Lerp(Quat a, Quat b, float t);   // normalised linear interpolation, t clamped
Quat RotateTowards(Quat from, Quat to, float maxDegrees);
float Angle(Quat a, Quat b);  // degrees, in [0, 180]
Quat Inverse(Quat q);
Quat FromToRotation(Vec3 from, Vec3 to);
}  // namespace Quaternion

// The axes of a rotation.
Vec3 Forward(Quat q);
Vec3 Right(Quat q);
Vec3 Up(Quat q);

// RGBA colour with float channels.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color&) const = default;
    static const Color white, black, red, green, blue, yellow, cyan, magenta, gray, grey, clear;
    static Color Lerp(Color a, Color b, float t);
};

}  // namespace engine
