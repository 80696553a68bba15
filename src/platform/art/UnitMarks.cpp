/*
 * Paints small dark symbols over a block that is already on the sketch. One table ties each name
 * to its painter and serves the name list, the check and the painting. The painters give offsets
 * from the face's middle in shorter sides, and Middle, Line and Points turn these into pixels.
 * They fill a fixed layer, so the ink stays dark on any block colour.
 */
#include "platform/art/UnitMarks.h"

#include <algorithm>

namespace art {

namespace {

using eng::Vec2;

constexpr Rgba kInk = Rgba::Bytes(8, 10, 30, 0.7f);

// Bold enough to read on a block the tray shows at a quarter of an inch.
constexpr float kReach = 0.23f;    // how far a mark reaches from the face's middle, in sides
constexpr float kStroke = 0.065f;  // half the width of a mark's lines

// The offset has to equal the one PaintUnit gives the face, or the marks sit off centre.
Vec2 Middle(const SpriteSketch& sk) {
    return sk.At(0.5f, 0.5f) - Vec2(0, sk.S(0.025f));  // the block's face sits a little high
}

Capsule Line(const SpriteSketch& sk, Vec2 from, Vec2 to) {
    const Vec2 m = Middle(sk);
    return {m + from * sk.S(1), m + to * sk.S(1), sk.S(kStroke)};
}

Polygon Points(const SpriteSketch& sk, std::initializer_list<Vec2> points) {
    Polygon p;
    for (Vec2 v : points) p.points.push_back(Middle(sk) + v * sk.S(1));
    p.round = sk.S(0.015f);
    return p;
}

void Dot(SpriteSketch& sk) {
    sk.Fixed().Fill(Circle{Middle(sk), sk.S(kReach * 0.8f)}, kInk);
}

void Ring(SpriteSketch& sk) {
    // The radius is that of the line's middle: 0.165 plus the half width of 0.065 brings the outer
    // edge to the reach of 0.23.
    sk.Fixed().Fill(Arc{Middle(sk), sk.S(kReach - kStroke), sk.S(kStroke)}, kInk);
}

void Triangle(SpriteSketch& sk) {
    const float r = kReach;
    sk.Fixed().Fill(Points(sk, {{0, -r}, {r, r * 0.75f}, {-r, r * 0.75f}}), kInk);
}

void Plus(SpriteSketch& sk) {
    const float r = kReach;
    // The two lines are joined into one shape and filled once. The ink is translucent, so two
    // separate fills would darken the crossing.
    sk.Fixed().Fill(Line(sk, {-r, 0}, {r, 0}) | Line(sk, {0, -r}, {0, r}), kInk);
}

void Cross(SpriteSketch& sk) {
    // The arms run diagonally, so the offsets are shortened: 0.1725 each way is about 0.244 along
    // the arm, close to the reach of a plus.
    const float r = kReach * 0.75f;
    sk.Fixed().Fill(Line(sk, {-r, -r}, {r, r}) | Line(sk, {-r, r}, {r, -r}), kInk);
}

void Bars(SpriteSketch& sk) {
    // The lines' middles are 0.23 apart and each line is 0.13 wide, which leaves a clear gap of
    // 0.10 between them.
    const float r = kReach, gap = kReach * 0.5f;
    sk.Fixed().Fill(Line(sk, {-r, -gap}, {r, -gap}) | Line(sk, {-r, gap}, {r, gap}), kInk);
}

void Pillars(SpriteSketch& sk) {
    const float r = kReach, gap = kReach * 0.5f;
    sk.Fixed().Fill(Line(sk, {-gap, -r}, {-gap, r}) | Line(sk, {gap, -r}, {gap, r}), kInk);
}

void Corners(SpriteSketch& sk) {
    const float r = kReach * 0.85f;
    Many<Circle> dots;
    for (Vec2 at : {Vec2(-r, -r), Vec2(r, -r), Vec2(-r, r), Vec2(r, r)})
        dots.shapes.push_back({Middle(sk) + at * sk.S(1), sk.S(kStroke * 1.3f)});
    sk.Fixed().Fill(dots, kInk);
}

struct Mark {
    const char* name;
    void (*paint)(SpriteSketch&);
};

// The order the game's colours take them in (board/ColourMarks.cpp).
constexpr Mark kMarks[] = {{"dot", Dot},     {"ring", Ring},       {"triangle", Triangle},
                           {"plus", Plus},   {"corners", Corners}, {"bars", Bars},
                           {"cross", Cross}, {"pillars", Pillars}};

}  // namespace

const std::vector<std::string>& UnitMarkNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Mark& m : kMarks) out.emplace_back(m.name);
        return out;
    }();
    return names;
}

bool IsUnitMark(std::string_view mark) {
    return std::any_of(std::begin(kMarks), std::end(kMarks),
                       [&](const Mark& m) { return mark == m.name; });
}

void PaintUnitMark(SpriteSketch& sk, std::string_view mark) {
    // A name that isn't in the table paints nothing.
    for (const Mark& m : kMarks) {
        if (mark == m.name) m.paint(sk);
    }
}

}  // namespace art
