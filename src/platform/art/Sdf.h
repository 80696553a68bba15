#pragma once
#include <algorithm>
#include <cmath>
#include <concepts>
#include <utility>
#include <vector>

#include "platform/Math.h"

namespace art {

// Shapes for procedural sprites, as signed distances in pixels (negative inside) with the
// box they cover, so painting only visits the pixels a shape can touch. Image space: x right,
// y down; angles in radians from +x towards +y.
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Box Grown(float by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    Box Joined(const Box& o) const {
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    Box Overlap(const Box& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

struct RoundBox {
    eng::Vec2 center;
    eng::Vec2 half;  // half width and height
    float radius = 0;
    float angle = 0;  // turned about its centre
    float operator()(eng::Vec2 p) const;
    Box bounds() const;
};

struct Circle {
    eng::Vec2 center;
    float radius = 0;
    float operator()(eng::Vec2 p) const { return (p - center).Magnitude() - radius; }
    Box bounds() const {
        return {center.x - radius, center.y - radius, center.x + radius, center.y + radius};
    }
};

// An axis-aligned ellipse (distance approximated; exact on the axes).
struct Ellipse {
    eng::Vec2 center;
    eng::Vec2 radii;
    float operator()(eng::Vec2 p) const;
    Box bounds() const {
        return {center.x - radii.x, center.y - radii.y, center.x + radii.x, center.y + radii.y};
    }
};

// A band along a circle, optionally only over an angle range (round ends).
struct Arc {
    eng::Vec2 center;
    float radius = 0;
    float halfWidth = 0;
    float start = 0;
    float sweep = 6.2831853f;  // radians, clockwise on screen
    float operator()(eng::Vec2 p) const;
    Box bounds() const {
        float r = radius + halfWidth;
        return {center.x - r, center.y - r, center.x + r, center.y + r};
    }
};

// A line with round ends.
struct Capsule {
    eng::Vec2 a, b;
    float radius = 0;
    float operator()(eng::Vec2 p) const;
    Box bounds() const {
        return Box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}
            .Grown(radius);
    }
};

// Any simple polygon; `round` grows it outwards with rounded corners.
struct Polygon {
    std::vector<eng::Vec2> points;
    float round = 0;
    float operator()(eng::Vec2 p) const;
    Box bounds() const;
};

// A rounded box's outline broken into dashes, evenly spaced and symmetric about both axes.
struct DashedFrame {
    RoundBox frame;
    float halfWidth = 1;
    int dashesPerQuarter = 3;
    float operator()(eng::Vec2 p) const;
    Box bounds() const { return frame.bounds().Grown(halfWidth); }
};

template <class S>
struct Grown {
    S shape;
    float by;
    float operator()(eng::Vec2 p) const { return shape(p) - by; }
    Box bounds() const { return shape.bounds().Grown(std::max(by, 0.0f)); }
};

template <class S>
struct Outline {
    S shape;
    float halfWidth;
    float operator()(eng::Vec2 p) const { return std::fabs(shape(p)) - halfWidth; }
    Box bounds() const { return shape.bounds().Grown(halfWidth); }
};

template <class A, class B>
struct Union {
    A a;
    B b;
    float operator()(eng::Vec2 p) const { return std::min(a(p), b(p)); }
    Box bounds() const { return a.bounds().Joined(b.bounds()); }
};

template <class A, class B>
struct Minus {
    A a;
    B b;
    float operator()(eng::Vec2 p) const { return std::max(a(p), -b(p)); }
    Box bounds() const { return a.bounds(); }
};

template <class A, class B>
struct Both {
    A a;
    B b;
    float operator()(eng::Vec2 p) const { return std::max(a(p), b(p)); }
    Box bounds() const { return a.bounds().Overlap(b.bounds()); }
};

template <class S>
struct Shifted {
    S shape;
    eng::Vec2 by;
    float operator()(eng::Vec2 p) const { return shape(p - by); }
    Box bounds() const {
        Box b = shape.bounds();
        return {b.x0 + by.x, b.y0 + by.y, b.x1 + by.x, b.y1 + by.y};
    }
};

eng::Vec2 Rotated(eng::Vec2 v, float angle);

// A shape turned about a point.
template <class S>
struct Turned {
    S shape;
    eng::Vec2 pivot;
    float angle;
    float operator()(eng::Vec2 p) const { return shape(pivot + Rotated(p - pivot, -angle)); }
    Box bounds() const {
        Box b = shape.bounds();
        float r = 0;
        for (eng::Vec2 c : {eng::Vec2(b.x0, b.y0), eng::Vec2(b.x1, b.y0), eng::Vec2(b.x0, b.y1),
                            eng::Vec2(b.x1, b.y1)}) {
            r = std::max(r, (c - pivot).Magnitude());
        }
        return {pivot.x - r, pivot.y - r, pivot.x + r, pivot.y + r};
    }
};

// The union of many shapes of one kind (gear teeth, dashes, coins).
template <class S>
struct Many {
    std::vector<S> shapes;
    float operator()(eng::Vec2 p) const {
        float d = 1e9f;
        for (const auto& s : shapes) d = std::min(d, s(p));
        return d;
    }
    Box bounds() const {
        if (shapes.empty()) return {};
        Box b = shapes.front().bounds();
        for (const auto& s : shapes) b = b.Joined(s.bounds());
        return b;
    }
};

// Anything with a distance and bounds; the operators below combine only these.
template <class T>
concept Shape = requires(const T& t, eng::Vec2 p) {
    { t(p) } -> std::convertible_to<float>;
    { t.bounds() } -> std::convertible_to<Box>;
};

template <Shape A, Shape B>
Union<A, B> operator|(A a, B b) {
    return {std::move(a), std::move(b)};
}
template <Shape A, Shape B>
Minus<A, B> operator-(A a, B b) {
    return {std::move(a), std::move(b)};
}
template <Shape A, Shape B>
Both<A, B> operator&(A a, B b) {
    return {std::move(a), std::move(b)};
}
}  // namespace art
