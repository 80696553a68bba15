/*
 * Computes the signed distances that painting samples at pixel centres, and the bounds of the
 * shapes whose box takes more than a line. The shapes hold only their own geometry, so a query
 * changes nothing. Most distances move the point into the shape's own frame, find the nearest part
 * of a centre line or edge, and subtract a thickness or rounding.
 */
#include "platform/art/Sdf.h"

namespace art {

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kTau = 2 * kPi;
}  // namespace

eng::Vec2 Rotated(eng::Vec2 v, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

float RoundBox::operator()(eng::Vec2 p) const {
    eng::Vec2 q = p - center;
    // Turning the point back by the angle lets the rest treat the box as upright.
    if (angle != 0) q = Rotated(q, -angle);
    // A radius larger than the smaller half size would turn the box inside out, so it is capped
    // there.
    float r = std::min({radius, half.x, half.y});
    float qx = std::fabs(q.x) - half.x + r;
    float qy = std::fabs(q.y) - half.y + r;
    float outside = eng::Vec2(std::max(qx, 0.0f), std::max(qy, 0.0f)).Magnitude();
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

Box RoundBox::bounds() const {
    float e = angle == 0 ? 0 : std::max(half.x, half.y) * 0.4143f;  // room for the turn
    return Box{center.x - half.x, center.y - half.y, center.x + half.x, center.y + half.y}.Grown(e);
}

float Ellipse::operator()(eng::Vec2 p) const {
    eng::Vec2 q = p - center;
    // k is 1 on the edge in every direction. Scaling by the smaller radius never overstates the
    // distance.
    float k = eng::Vec2(q.x / radii.x, q.y / radii.y).Magnitude();
    return (k - 1) * std::min(radii.x, radii.y);
}

float Arc::operator()(eng::Vec2 p) const {
    eng::Vec2 q = p - center;
    float band = std::fabs(q.Magnitude() - radius) - halfWidth;
    if (sweep >= kTau) return band;
    float a = std::atan2(q.y, q.x) - start;
    // fmod keeps the sign, so a negative angle needs one more turn to count from `start`.
    a = std::fmod(a, kTau);
    if (a < 0) a += kTau;
    if (a <= sweep) return band;
    // Past either end, the nearest part is a round cap centred on the band's middle line.
    eng::Vec2 e0 = center + eng::Vec2(std::cos(start), std::sin(start)) * radius;
    eng::Vec2 e1 = center + eng::Vec2(std::cos(start + sweep), std::sin(start + sweep)) * radius;
    return std::min((p - e0).Magnitude(), (p - e1).Magnitude()) - halfWidth;
}

float Capsule::operator()(eng::Vec2 p) const {
    eng::Vec2 pa = p - a, ba = b - a;
    float len = ba.SqrMagnitude();
    // A zero-length line becomes a circle about a.
    float h = len > 0 ? eng::Clamp((pa.x * ba.x + pa.y * ba.y) / len, 0, 1) : 0;
    return (pa - ba * h).Magnitude() - radius;
}

// Distance to the nearest edge, signed by the crossing count (even-odd inside test).
float Polygon::operator()(eng::Vec2 p) const {
    size_t n = points.size();
    if (n < 3) return 1e9f;
    float best = 1e18f;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        eng::Vec2 a = points[j], b = points[i];
        eng::Vec2 e = b - a, w = p - a;
        // The floor on the divisor lets repeated points through without dividing by zero.
        float h = eng::Clamp((w.x * e.x + w.y * e.y) / std::max(e.SqrMagnitude(), 1e-9f), 0, 1);
        best = std::min(best, (w - e * h).SqrMagnitude());
        // The strict test on one side counts a shared corner once and rules out level edges, so
        // the division below is by a nonzero height.
        bool crosses = (a.y > p.y) != (b.y > p.y);
        if (crosses && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x)) inside = !inside;
    }
    float d = std::sqrt(best);
    return (inside ? -d : d) - round;
}

Box Polygon::bounds() const {
    if (points.empty()) return {};
    Box b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (auto p : points) b = b.Joined({p.x, p.y, p.x, p.y});
    return b.Grown(round);
}

float DashedFrame::operator()(eng::Vec2 p) const {
    float border = std::fabs(frame(p)) - halfWidth;
    eng::Vec2 q = p - frame.center;
    // Folding into one quadrant makes the dashes symmetric.
    q = {std::fabs(q.x), std::fabs(q.y)};
    float r = std::min({frame.radius, frame.half.x, frame.half.y});
    float ax = frame.half.x - r, ay = frame.half.y - r;
    // Length along the outline from the middle of the top (or bottom) edge.
    float t;
    if (q.x <= ax) {
        t = q.x;
    } else if (q.y <= ay) {
        t = ax + kPi * r / 2 + (ay - q.y);
    } else {
        float theta = std::atan2(q.y - ay, q.x - ax);  // 0 at the side, pi/2 at the top
        t = ax + (kPi / 2 - theta) * r;
    }
    float quarter = ax + kPi * r / 2 + ay;
    // A whole number of periods per quarter puts a dash at the middle of every side. With a
    // quarter of 120 and 3 dashes, the period is 40, each dash is 22.4 long and each gap 17.6.
    float period = quarter / std::max(dashesPerQuarter, 1);
    float f = t / period + 0.5f;
    float fromCentre = std::fabs(f - std::floor(f) - 0.5f) * period;
    return std::max(border, fromCentre - period * 0.28f);
}

}  // namespace art
