#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace eng {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
    constexpr bool operator==(const Vec2&) const = default;
    float SqrMagnitude() const { return x * x + y * y; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
};

struct Vec2Int {
    int x = 0, y = 0;
    constexpr bool operator==(const Vec2Int&) const = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator*(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr Vec3 operator/(Vec3 o) const { return {x / o.x, y / o.y, z / o.z}; }
    constexpr bool operator==(const Vec3&) const = default;
    constexpr Vec2 xy() const { return {x, y}; }
    static constexpr Vec3 One() { return {1, 1, 1}; }
    static Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
};

// Unit quaternion for rotations; the game only turns about the axis facing the viewer (z),
// but the type is general.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    static constexpr Quat Identity() { return {}; }
    static Quat AngleAxis(float degrees, Vec3 axis);
    static Quat Euler(Vec3 degrees);  // z, then x, then y, as scene tools usually apply them
    Quat operator*(const Quat& o) const;
    // The identity (either sign of zero) gives a finite point what the full form gives it,
    // to the sign of a zero coordinate, with little of its work: most objects are not turned,
    // and every point placed goes through each object above it. Told by bits, in line.
    Vec3 Rotate(Vec3 v) const {
        auto bits = [](float f) {
            std::uint32_t b;  // std::bit_cast, where every standard library of ours has it
            std::memcpy(&b, &f, sizeof b);
            return b;
        };
        auto finite = [&](float f) { return (bits(f) & 0x7f800000u) != 0x7f800000u; };
        auto zero = [&](float f) { return (bits(f) << 1) == 0; };
        if (((bits(x) | bits(y) | bits(z)) << 1) != 0 || bits(w) != 0x3f800000u || !finite(v.x) ||
            !finite(v.y) || !finite(v.z))
            return RotateFully(v);
        // Every term but the point itself is a zero: only a zero coordinate needs the sum.
        const float twiceDot = 2.0f * (x * v.x + y * v.y + z * v.z);
        Vec3 r = v;
        if (zero(v.x)) r.x = (x * twiceDot + v.x) + (y * v.z - z * v.y) * 2.0f;
        if (zero(v.y)) r.y = (y * twiceDot + v.y) + (z * v.x - x * v.z) * 2.0f;
        if (zero(v.z)) r.z = (z * twiceDot + v.z) + (x * v.y - y * v.x) * 2.0f;
        return r;
    }
    Vec3 RotateFully(Vec3 v) const;  // q v q^-1, expanded
    Quat Inverse() const { return {-x, -y, -z, w}; }
    float AngleZDegrees() const;  // rotation about z, for 2-D drawing
    bool operator==(const Quat&) const = default;
    // Normalised linear interpolation; takes the short way round.
    static Quat Nlerp(const Quat& a, const Quat& b, float t);
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color Rgb(int rr, int gg, int bb, float alpha = 1.0f) {
        return {rr / 255.0f, gg / 255.0f, bb / 255.0f, alpha};
    }
};

// A rectangle in some local space: (x, y) is its lower-left corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 size() const { return {width, height}; }
    Vec2 center() const { return {x + width / 2, y + height / 2}; }
    bool Contains(Vec2 p) const {
        return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
    }
};

inline float Clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Whole numbers kept inside int's range: the game's counters saturate instead of wrapping.
constexpr int ClampToInt(std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<int>::min();
    constexpr std::int64_t hi = std::numeric_limits<int>::max();
    return static_cast<int>(v < lo ? lo : (v > hi ? hi : v));
}
constexpr int SaturatingAdd(int a, std::int64_t b) {
    // |b| past 2^32 saturates anyway; clamping it first keeps a + b inside int64.
    constexpr std::int64_t bound = std::int64_t{1} << 32;
    return ClampToInt(std::int64_t{a} + (b < -bound ? -bound : (b > bound ? bound : b)));
}

// The host's text form of a pair of numbers, used in log lines: "(94.00, 94.00)".
std::string ToString(Vec2 v);
std::string ToString(Vec3 v);

}  // namespace eng
