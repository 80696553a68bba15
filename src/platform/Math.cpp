/*
 * Holds the longer quaternion operations and the text forms of vectors. Rotations are built from
 * an axis and angle, combined by multiplication and applied to points, all on the assumption of
 * unit length.
 */
#include "platform/Math.h"

#include <cstdio>

namespace eng {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
}

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (len == 0) return Identity();
    float half = degrees * kDegToRad / 2;
    // Dividing by the length here lets callers pass an axis of any length but zero, which gave the
    // identity above.
    float s = std::sin(half) / len;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Quat Quat::Euler(Vec3 d) {
    return AngleAxis(d.y, {0, 1, 0}) * AngleAxis(d.x, {1, 0, 0}) * AngleAxis(d.z, {0, 0, 1});
}

Quat Quat::operator*(const Quat& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Quat::RotateFully(Vec3 v) const {
    // v' = q v q^-1, expanded.
    Vec3 u{x, y, z};
    auto cross = [](Vec3 a, Vec3 b) {
        return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    float dotuv = u.x * v.x + u.y * v.y + u.z * v.z;
    float dotuu = u.x * u.x + u.y * u.y + u.z * u.z;
    return u * (2.0f * dotuv) + v * (w * w - dotuu) + cross(u, v) * (2.0f * w);
}

float Quat::AngleZDegrees() const {
    // Follows where the x axis ends up: a quarter turn sends (1, 0, 0) to (0, 1, 0), and atan2
    // gives 90. Results lie between -180 and 180.
    Vec3 r = Rotate({1, 0, 0});
    return std::atan2(r.y, r.x) / kDegToRad;
}

Quat Quat::Nlerp(const Quat& a, const Quat& b, float t) {
    t = Clamp01(t);
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation; flipping b when the dot product is
    // negative avoids the long way round.
    float sign = dot < 0 ? -1.0f : 1.0f;
    Quat r{a.x + (b.x * sign - a.x) * t, a.y + (b.y * sign - a.y) * t, a.z + (b.z * sign - a.z) * t,
           a.w + (b.w * sign - a.w) * t};
    float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (len == 0) return b;
    return {r.x / len, r.y / len, r.z / len, r.w / len};
}

std::string ToString(Vec2 v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", v.x, v.y);
    return buf;
}

std::string ToString(Vec3 v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return buf;
}

}  // namespace eng
