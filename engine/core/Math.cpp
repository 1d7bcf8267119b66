/*
 * Implements the scalar, vector, rotation and colour helpers on top of glm. The functions keep no
 * state, and the larger ones build on the small ones, such as Clamp01 for blend factors and
 * Normalize for directions. Degenerate input, such as a zero axis or direction, mostly gets a
 * fixed answer instead of a division by zero.
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Mathf::Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Mathf::Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
int Mathf::Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Mathf::Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
// Returns the target itself once within reach, so repeated steps end on it exactly. A negative
// maxDelta moves away from it.
float Mathf::MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
// floor makes negative input wrap upwards: Repeat(-90, 360) is -90 + 360 = 270. The clamp catches
// rounding just outside the range. `length` must not be zero.
float Mathf::Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }
float Mathf::DeltaAngle(float current, float target) {
    // From 350 to 10 the difference -340 wraps to 20; from 10 to 350 it is 340, which becomes -20.
    // Exactly half a turn stays +180.
    float d = Repeat(target - current, 360.0f);
    return d > 180.0f ? d - 360.0f : d;
}
float Mathf::MoveTowardsAngle(float current, float target, float maxDelta) {
    float d = DeltaAngle(current, target);
    if (-maxDelta < d && d < maxDelta) return target;
    // Aims at current + d and not at target, to go the short way round. From 350 to 10 by 15 it
    // heads for 370 and returns 365, so the result is not wrapped.
    return MoveTowards(current, current + d, maxDelta);
}
bool Mathf::Approximately(float a, float b) {
    // The tolerance is a millionth of the larger magnitude, with a tiny floor for values next to
    // zero. At 1000 it is about 0.001.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8);
}

float Vector3::Distance(Vec3 a, Vec3 b) { return glm::length(a - b); }
float Vector3::Magnitude(Vec3 v) { return glm::length(v); }
float Vector3::SqrMagnitude(Vec3 v) { return glm::dot(v, v); }
Vec3 Vector3::Normalize(Vec3 v) {
    float m = glm::length(v);
    return m > 1e-5f ? v / m : Vec3(0);
}
float Vector3::Dot(Vec3 a, Vec3 b) { return glm::dot(a, b); }
Vec3 Vector3::Cross(Vec3 a, Vec3 b) { return glm::cross(a, b); }
Vec3 Vector3::Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * Mathf::Clamp01(t); }
Vec3 Vector3::LerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
Vec3 Vector3::MoveTowards(Vec3 current, Vec3 target, float maxDistance) {
    Vec3 d = target - current;
    float len = glm::length(d);
    // The zero test matters when maxDistance is negative, as the division below would otherwise be
    // by zero.
    if (len <= maxDistance || len == 0.0f) return target;
    return current + d / len * maxDistance;
}
float Vector3::Angle(Vec3 from, Vec3 to) {
    float denom = std::sqrt(SqrMagnitude(from) * SqrMagnitude(to));
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine slightly past 1, where acos gives NaN.
    float c = Mathf::Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(c) * Mathf::Rad2Deg;
}
Vec3 Vector3::ClampMagnitude(Vec3 v, float maxLength) {
    float m = glm::length(v);
    return m > maxLength && m > 0 ? v / m * maxLength : v;
}
Vec3 Vector3::Scale(Vec3 a, Vec3 b) { return a * b; }
Vec3 Vector3::ProjectOnPlane(Vec3 v, Vec3 normal) {
    float s = glm::dot(normal, normal);
    if (s < Mathf::Epsilon) return v;
    // Dividing by the squared length means the normal need not have unit length.
    return v - normal * (glm::dot(v, normal) / s);
}
bool Vector3::Equal(Vec3 a, Vec3 b) { return SqrMagnitude(a - b) < 1e-5f * 1e-5f; }

Quat Quaternion::Euler(float x, float y, float z) {
    Quat qx = glm::angleAxis(x * Mathf::Deg2Rad, Vec3(1, 0, 0));
    Quat qy = glm::angleAxis(y * Mathf::Deg2Rad, Vec3(0, 1, 0));
    Quat qz = glm::angleAxis(z * Mathf::Deg2Rad, Vec3(0, 0, 1));
    // The rightmost factor acts first: roll, then pitch, then yaw. EulerAngles undoes this same
    // order, so the two must change together.
    return qy * qx * qz;
}
Quat Quaternion::Euler(Vec3 d) { return Euler(d.x, d.y, d.z); }

namespace {
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    // fmod keeps the sign, so -90 becomes 270. A tiny negative value can round to exactly 360
    // here, which the next step takes back to 0.
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    // Values within float noise of a full turn read as 0.
    if (r > 359.9999f) r = 0.0f;
    return r;
}
}  // namespace

Vec3 Quaternion::EulerAngles(Quat q) {
    // R = Ry * Rx * Rz; m[col][row].
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // Column 2 is where the rotation sends forward, and its y part is minus the sine of the pitch.
    // A pitch of 30 gives -0.5 there, so sx is 0.5.
    float sx = -m[2][1];
    sx = Mathf::Clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Both atan2 calls rely on the cosine of the pitch, which fades towards 90 degrees. The limit
    // lies at about 89.7 degrees.
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put the whole turn into yaw.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return {Wrap360(x * Mathf::Rad2Deg), Wrap360(y * Mathf::Rad2Deg), Wrap360(z * Mathf::Rad2Deg)};
}

Quat Quaternion::AngleAxis(float degrees, Vec3 axis) {
    Vec3 n = Vector3::Normalize(axis);
    if (n == Vec3(0)) return identity;
    return glm::angleAxis(degrees * Mathf::Deg2Rad, n);
}

Quat Quaternion::LookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = Vector3::Normalize(forward);
    if (f == Vec3(0)) return identity;
    // Up cross forward gives right in these axes: y cross z is x. Swapping the operands would
    // mirror the basis.
    Vec3 r = glm::cross(Vector3::Normalize(up), f);
    if (Vector3::SqrMagnitude(r) < 1e-10f) {
        // Looking straight along `up`: any right axis will do; keep it stable.
        return FromToRotation(Vector3::forward, f);
    }
    r = glm::normalize(r);
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

Quat Quaternion::Slerp(Quat a, Quat b, float t) { return glm::slerp(a, b, Mathf::Clamp01(t)); }
Quat Quaternion::Lerp(Quat a, Quat b, float t) {
    t = Mathf::Clamp01(t);
    // q and -q are the same rotation; flipping one when the dot product is negative blends along
    // the shorter way.
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(a * (1 - t) + b * t);
}
float Quaternion::Angle(Quat a, Quat b) {
    float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
    d = std::min(d, 1.0f);
    // Close to 1 acos is mostly noise, so angles below about 0.16 degrees read as 0.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}
Quat Quaternion::RotateTowards(Quat from, Quat to, float maxDegrees) {
    float angle = Angle(from, to);
    // Also keeps the division below from being by zero.
    if (angle == 0.0f) return to;
    return glm::slerp(from, to, std::min(1.0f, maxDegrees / angle));
}
Quat Quaternion::Inverse(Quat q) { return glm::inverse(q); }
Quat Quaternion::FromToRotation(Vec3 from, Vec3 to) {
    Vec3 a = Vector3::Normalize(from), b = Vector3::Normalize(to);
    if (a == Vec3(0) || b == Vec3(0)) return identity;
    float d = glm::dot(a, b);
    // For opposite directions the cross product vanishes, so a half turn about a perpendicular
    // axis is used. If `a` lies along x, the y axis supplies that perpendicular.
    if (d < -0.999999f) {
        Vec3 axis = glm::cross(Vec3(1, 0, 0), a);
        if (Vector3::SqrMagnitude(axis) < 1e-6f) axis = glm::cross(Vec3(0, 1, 0), a);
        return glm::angleAxis(Mathf::PI, glm::normalize(axis));
    }
    Vec3 c = glm::cross(a, b);
    // 1 + cos and sin times the axis are in the ratio of the half-angle's cosine and sine, so
    // normalising is enough. At 90 degrees (1, axis) becomes 0.707 and 0.707 times the axis.
    return glm::normalize(Quat(1.0f + d, c.x, c.y, c.z));
}

Vec3 Forward(Quat q) { return q * Vec3(0, 0, 1); }
Vec3 Right(Quat q) { return q * Vec3(1, 0, 0); }
Vec3 Up(Quat q) { return q * Vec3(0, 1, 0); }

const Color Color::white{1, 1, 1, 1};
const Color Color::black{0, 0, 0, 1};
const Color Color::red{1, 0, 0, 1};
const Color Color::green{0, 1, 0, 1};
const Color Color::blue{0, 0, 1, 1};
const Color Color::yellow{1, 0.92f, 0.016f, 1};
const Color Color::cyan{0, 1, 1, 1};
const Color Color::magenta{1, 0, 1, 1};
const Color Color::gray{0.5f, 0.5f, 0.5f, 1};
const Color Color::grey{0.5f, 0.5f, 0.5f, 1};
const Color Color::clear{0, 0, 0, 0};
Color Color::Lerp(Color a, Color b, float t) {
    t = Mathf::Clamp01(t);
    // Alpha is blended like the other channels: halfway from red to clear is (0.5, 0, 0, 0.5).
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace engine
