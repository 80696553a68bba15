/*
 * Paints glyphs and small pictures by combining distance shapes and filling them one over another,
 * so the order of the fills is the order of the layers. Positions and lengths are given in the
 * frame's own measure through the sketch, with y growing downwards. Plain glyphs are one or more
 * white fills; the gold and wooden pictures mostly go from shadow to dark edge, gradient body,
 * details and sheen. Bodies are filled through Tinted, while shadows, sheens and glows go through
 * Fixed.
 */
#include "platform/art/IconArt.h"

#include <cmath>

namespace art {

namespace {

using eng::Vec2;

constexpr float kPi = 3.14159265f;
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kShadow{0.0f, 0.01f, 0.06f, 1.0f};
constexpr Rgba kGoldLight = Rgba::Bytes(255, 226, 104);
constexpr Rgba kGoldDeep = Rgba::Bytes(236, 152, 28);
constexpr Rgba kGoldEdge = Rgba::Bytes(178, 104, 18);
constexpr Rgba kWoodLight = Rgba::Bytes(176, 108, 56);
constexpr Rgba kWoodDeep = Rgba::Bytes(118, 66, 34);

Vec2 OnCircle(Vec2 c, float r, float angle) {
    return c + Vec2(std::cos(angle), std::sin(angle)) * r;
}

// A triangular arrowhead on a circle at `angle`, pointing along it (clockwise for dir 1).
Polygon ArrowHead(Vec2 c, float r, float angle, float size, float dir) {
    // The tip lies `size` further along the circle, turned into an angle by dividing by r, so r
    // must not be zero. The other two corners straddle the band at `angle`, which is where the arc
    // should end.
    return Polygon{{OnCircle(c, r, angle + dir * size / r), OnCircle(c, r + size, angle),
                    OnCircle(c, r - size, angle)},
                   size * 0.12f};
}

template <class S>
void GoldFill(SpriteSketch& sk, const S& shape, float top, float bottom) {
    // The gradient is tied to image rows, not to the shape, and holds its end colours beyond them.
    // Parts filled with the same rows therefore shade as one piece.
    sk.Tinted().Fill(shape, VerticalGradient{top, bottom, kGoldLight, kGoldDeep});
}

template <class S>
void SoftShadow(SpriteSketch& sk, const S& shape) {
    // The copy is moved down and blurred by the same amount. It has to be filled before the shape
    // itself, which then covers all but the soft rim below.
    sk.Fixed().Fill(Shifted<S>{shape, {0, sk.S(0.035f)}}, kShadow.WithAlpha(0.4f), sk.S(0.035f));
}

// A white sheen over the upper-left part of a shape.
template <class S>
void Sheen(SpriteSketch& sk, const S& shape, float alpha) {
    // Intersecting the ellipse with the shape keeps the light from spilling over the shape's edge.
    Ellipse light{sk.Sq(-0.14f, -0.2f), {sk.S(0.34f), sk.S(0.22f)}};
    sk.Fixed().Fill(shape & light, kWhite.WithAlpha(alpha), 1);
}

Polygon StarPolygon(Vec2 c, float outer, float inner, float round) {
    Polygon star{{}, round};
    // Ten points, 36 degrees apart and starting at the top, alternate between the outer and inner
    // radius, which makes five tips. The rounding is added outside these radii.
    for (int i = 0; i < 10; ++i) {
        float a = -kPi / 2 + i * kPi / 5;
        star.points.push_back(OnCircle(c, i % 2 ? inner : outer, a));
    }
    return star;
}

}  // namespace

void PaintArrows(SpriteSketch& sk) {
    Vec2 c = sk.center();
    float r = sk.S(0.3f), w = sk.S(0.06f);
    for (int k = 0; k < 2; ++k) {
        // The second arrow is the first turned by half a circle. Each arc stops 1 radian before
        // the next begins, which leaves room for the head beyond its end.
        float start = k * kPi + 0.35f;
        float sweep = kPi - 1.0f;
        sk.Tinted().Fill(Arc{c, r, w, start, sweep}, kWhite);
        sk.Tinted().Fill(ArrowHead(c, r, start + sweep, sk.S(0.13f), 1), kWhite);
    }
}

void PaintReplay(SpriteSketch& sk) {
    Vec2 c = sk.center();
    float r = sk.S(0.28f), w = sk.S(0.07f);
    // The arc leaves 1.25 radians open around the top. The head sits on its start and points back
    // against the sweep (dir -1), so its tip ends close to the top of the circle.
    float start = -kPi / 2 + 0.55f;
    sk.Tinted().Fill(Arc{c, r, w, start, 2 * kPi - 1.25f}, kWhite);
    sk.Tinted().Fill(ArrowHead(c, r, start, sk.S(0.15f), -1), kWhite);
}

void PaintPause(SpriteSketch& sk) {
    Vec2 half{sk.S(0.085f), sk.S(0.28f)};
    // The inner edges are at 0.14 - 0.085 = 0.055 on either side of the centre, so the gap is 0.11
    // wide.
    Many<RoundBox> bars{{RoundBox{sk.Sq(-0.14f, 0), half, sk.S(0.05f)},
                         RoundBox{sk.Sq(0.14f, 0), half, sk.S(0.05f)}}};
    sk.Tinted().Fill(bars, kWhite);
}

void PaintPlay(SpriteSketch& sk) {
    // Shifted right of centre so the triangle looks centred.
    float r = sk.S(0.05f);
    // The rounding grows the triangle by r on every side, so its left edge ends up at -0.25 rather
    // than -0.2.
    Polygon triangle{{sk.Sq(-0.2f, -0.3f), sk.Sq(0.32f, 0), sk.Sq(-0.2f, 0.3f)}, r};
    sk.Tinted().Fill(triangle, kWhite);
}

void PaintHome(SpriteSketch& sk) {
    Polygon roof{{sk.Sq(0, -0.36f), sk.Sq(0.38f, 0.0f), sk.Sq(-0.38f, 0.0f)}, sk.S(0.035f)};
    // The walls start at -0.05, above the roof's lower edge at 0, so the union has no seam between
    // them.
    RoundBox walls{sk.Sq(0, 0.16f), {sk.S(0.27f), sk.S(0.21f)}, sk.S(0.04f)};
    // The door reaches down to 0.38, just past the walls' foot at 0.37, so the cut is open at the
    // bottom. Nothing is painted there and what lies behind shows through.
    RoundBox door{sk.Sq(0, 0.24f), {sk.S(0.075f), sk.S(0.14f)}, sk.S(0.035f)};
    sk.Tinted().Fill((roof | walls) - door, kWhite);
}

void PaintGear(SpriteSketch& sk) {
    Vec2 c = sk.center();
    Many<RoundBox> teeth;
    for (int i = 0; i < 8; ++i) {
        float a = i * kPi / 4;
        // Each tooth is turned by its own angle so that its longer half points outwards. It spans
        // 0.23 to 0.43 from the centre, well rooted in the disc of radius 0.3.
        teeth.shapes.push_back(
            RoundBox{OnCircle(c, sk.S(0.33f), a), {sk.S(0.1f), sk.S(0.075f)}, sk.S(0.03f), a});
    }
    auto gear = (Circle{c, sk.S(0.3f)} | teeth) - Circle{c, sk.S(0.12f)};
    sk.Tinted().Fill(gear, kWhite);
}

void PaintEye(SpriteSketch& sk) {
    Vec2 c = sk.center();
    Ellipse lids{c, {sk.S(0.42f), sk.S(0.25f)}};
    Ellipse white{c, {sk.S(0.34f), sk.S(0.17f)}};
    Circle iris{c, sk.S(0.13f)};
    Circle glint{sk.Sq(0.05f, -0.05f), sk.S(0.04f)};
    // Both subtractions leave pixels unpainted: the first makes a ring of the lids, the second
    // bites the glint out of the iris. The iris stays clear of the ring, with 0.13 against 0.17
    // above and below.
    sk.Tinted().Fill((lids - white) | (iris - glint), kWhite);
}

void PaintStar(SpriteSketch& sk) {
    // A star reaches less far below its centre than above it, so it is set slightly low to look
    // centred.
    Vec2 c = sk.Sq(0, 0.03f);
    Polygon star = StarPolygon(c, sk.S(0.42f), sk.S(0.19f), sk.S(0.04f));
    SoftShadow(sk, star);
    // The outline straddles the edge by 0.03 each way. The gold fill that follows covers its inner
    // half, so only the outer half remains as a border.
    sk.Tinted().Fill(Outline<Polygon>{star, sk.S(0.03f)}, kGoldEdge);
    GoldFill(sk, star, sk.Sq(0, -0.45f).y, sk.Sq(0, 0.45f).y);
    Polygon inner = StarPolygon(c, sk.S(0.27f), sk.S(0.12f), sk.S(0.02f));
    sk.Tinted().Fill(inner, Rgba::Bytes(255, 236, 140, 0.55f));
    Sheen(sk, star, 0.3f);
}

void PaintCoin(SpriteSketch& sk) {
    Vec2 c = sk.center();
    Circle coin{c, sk.S(0.44f)};
    SoftShadow(sk, coin);
    // The full disc in the edge colour comes first; the gold disc of radius 0.4 over it leaves a
    // rim 0.04 wide.
    sk.Tinted().Fill(coin, kGoldEdge);
    GoldFill(sk, Circle{c, sk.S(0.4f)}, c.y - sk.S(0.4f), c.y + sk.S(0.4f));
    sk.Tinted().Fill(Arc{c, sk.S(0.31f), sk.S(0.022f)}, kGoldEdge.WithAlpha(0.7f));
    Polygon star = StarPolygon(c + Vec2(0, sk.S(0.01f)), sk.S(0.19f), sk.S(0.085f), sk.S(0.015f));
    sk.Tinted().Fill(star, Rgba::Bytes(255, 240, 160));
    Sheen(sk, coin, 0.35f);
}

void PaintKey(SpriteSketch& sk) {
    Vec2 pivot = sk.center();
    float turn = -kPi / 4;
    Arc bow{sk.Sq(-0.22f, 0), sk.S(0.13f), sk.S(0.065f)};
    // The shaft begins at -0.14, inside the bow's band (-0.155 to -0.025), so it joins the ring
    // without poking into its hole.
    RoundBox shaft{sk.Sq(0.1f, 0), {sk.S(0.24f), sk.S(0.05f)}, sk.S(0.03f)};
    Many<RoundBox> bits{{RoundBox{sk.Sq(0.24f, 0.08f), {sk.S(0.035f), sk.S(0.07f)}, sk.S(0.015f)},
                         RoundBox{sk.Sq(0.32f, 0.06f), {sk.S(0.03f), sk.S(0.05f)}, sk.S(0.015f)}}};
    auto key = bow | shaft | bits;
    using KeyShape = decltype(key);
    // The key is laid out flat and turned as a whole, which lifts its toothed end to the upper
    // right. Edge and gold are applied to the turned shape, so the gradient still runs straight
    // down the image.
    Turned<KeyShape> turned{key, pivot, turn};
    SoftShadow(sk, turned);
    sk.Tinted().Fill(Outline<Turned<KeyShape>>{turned, sk.S(0.02f)}, kGoldEdge);
    GoldFill(sk, turned, sk.Sq(0, -0.4f).y, sk.Sq(0, 0.4f).y);
    Sheen(sk, turned, 0.3f);
}

void PaintTrophy(SpriteSketch& sk) {
    float hw = sk.S(0.03f);
    // The handles are whole rings; the union with the cup swallows their inner parts and leaves a
    // loop on each side.
    Many<Arc> handles{
        {Arc{sk.Sq(-0.25f, -0.17f), sk.S(0.1f), hw}, Arc{sk.Sq(0.25f, -0.17f), sk.S(0.1f), hw}}};
    RoundBox cupTop{sk.Sq(0, -0.22f), {sk.S(0.26f), sk.S(0.14f)}, sk.S(0.03f)};
    Circle cupBottom{sk.Sq(0, -0.14f), sk.S(0.26f)};
    RoundBox cupCut{sk.Sq(0, -0.22f), {sk.S(0.4f), sk.S(0.4f)}, 0};
    auto cup = cupTop | (cupBottom & cupCut);
    RoundBox stem{sk.Sq(0, 0.2f), {sk.S(0.05f), sk.S(0.1f)}, sk.S(0.02f)};
    RoundBox base{sk.Sq(0, 0.34f), {sk.S(0.2f), sk.S(0.065f)}, sk.S(0.025f)};
    // The base is left out because it gets its own brown gradient. It joins only the shadow, and
    // is filled after the gold so that it covers the foot of the stem.
    auto trophy = handles | cup | stem;
    SoftShadow(sk, trophy | base);
    sk.Tinted().Fill(Outline<decltype(trophy)>{trophy, sk.S(0.018f)}, kGoldEdge);
    GoldFill(sk, trophy, sk.Sq(0, -0.36f).y, sk.Sq(0, 0.3f).y);
    sk.Tinted().Fill(base,
                     VerticalGradient{base.center.y - base.half.y, base.center.y + base.half.y,
                                      Rgba::Bytes(122, 78, 48), Rgba::Bytes(84, 52, 34)});
    Polygon star = StarPolygon(sk.Sq(0, -0.15f), sk.S(0.1f), sk.S(0.045f), sk.S(0.01f));
    sk.Tinted().Fill(star, Rgba::Bytes(255, 244, 170));
    Sheen(sk, cup, 0.32f);
}

namespace {

RoundBox ChestBody(const SpriteSketch& sk) {
    // Shared by the closed and open chest, so the box stays in place when one picture replaces the
    // other. It spans -0.12 to 0.36.
    return RoundBox{sk.Sq(0, 0.12f), {sk.S(0.42f), sk.S(0.24f)}, sk.S(0.04f)};
}

void PaintChestBox(SpriteSketch& sk, const RoundBox& body) {
    sk.Tinted().Fill(Outline<RoundBox>{body, sk.S(0.02f)}, kWoodDeep);
    sk.Tinted().Fill(body, VerticalGradient{body.center.y - body.half.y,
                                            body.center.y + body.half.y, kWoodLight, kWoodDeep});
    for (float y : {0.02f, 0.2f}) {  // plank seams
        sk.Tinted().Fill(RoundBox{sk.Sq(0, y), {sk.S(0.4f), sk.S(0.006f)}, 0},
                         kWoodDeep.WithAlpha(0.6f));
    }
    // The bands repeat the body's centre height and half height, so they run its full length. They
    // are filled after the seams to lie on top of the planks.
    Many<RoundBox> bands{{RoundBox{sk.Sq(-0.27f, 0.12f), {sk.S(0.05f), sk.S(0.24f)}, sk.S(0.01f)},
                          RoundBox{sk.Sq(0.27f, 0.12f), {sk.S(0.05f), sk.S(0.24f)}, sk.S(0.01f)}}};
    GoldFill(sk, bands, body.center.y - body.half.y, body.center.y + body.half.y);
}

}  // namespace

void PaintChest(SpriteSketch& sk) {
    RoundBox body = ChestBody(sk);
    // The lid reaches down to -0.07, over the body's top at -0.12, and so must be painted after
    // the box.
    RoundBox lid{sk.Sq(0, -0.2f), {sk.S(0.42f), sk.S(0.13f)}, sk.S(0.1f)};
    SoftShadow(sk, body | lid);
    PaintChestBox(sk, body);
    sk.Tinted().Fill(Outline<RoundBox>{lid, sk.S(0.02f)}, kWoodDeep);
    sk.Tinted().Fill(lid, VerticalGradient{lid.center.y - lid.half.y, lid.center.y + lid.half.y,
                                           Rgba::Bytes(196, 126, 66), kWoodLight});
    // The third band runs across the front from -0.105 to -0.045 and hides the lid's lower edge.
    Many<RoundBox> bands{{RoundBox{sk.Sq(-0.27f, -0.2f), {sk.S(0.05f), sk.S(0.13f)}, sk.S(0.02f)},
                          RoundBox{sk.Sq(0.27f, -0.2f), {sk.S(0.05f), sk.S(0.13f)}, sk.S(0.02f)},
                          RoundBox{sk.Sq(0, -0.075f), {sk.S(0.43f), sk.S(0.03f)}, sk.S(0.01f)}}};
    GoldFill(sk, bands, sk.Sq(0, -0.33f).y, sk.Sq(0, -0.04f).y);
    RoundBox lock{sk.Sq(0, -0.04f), {sk.S(0.075f), sk.S(0.09f)}, sk.S(0.025f)};
    GoldFill(sk, lock, lock.center.y - lock.half.y, lock.center.y + lock.half.y);
    Circle hole{sk.Sq(0, -0.06f), sk.S(0.022f)};
    RoundBox slot{sk.Sq(0, -0.025f), {sk.S(0.01f), sk.S(0.03f)}, 0};
    sk.Tinted().Fill(hole | slot, Rgba::Bytes(70, 36, 14));
    Sheen(sk, lid, 0.2f);
}

void PaintChestOpen(SpriteSketch& sk) {
    RoundBox body = ChestBody(sk);
    RoundBox lid{sk.Sq(0, -0.3f), {sk.S(0.4f), sk.S(0.09f)}, sk.S(0.06f)};
    // The glow goes first, so it shows only around and between the parts painted later.
    sk.Fixed().Fill(Circle{sk.Sq(0, -0.1f), sk.S(0.42f)}, Rgba::Bytes(255, 226, 120, 0.5f),
                    sk.S(0.18f));
    SoftShadow(sk, body);
    sk.Tinted().Fill(Outline<RoundBox>{lid, sk.S(0.02f)}, kWoodDeep);
    sk.Tinted().Fill(lid, VerticalGradient{lid.center.y - lid.half.y, lid.center.y + lid.half.y,
                                           Rgba::Bytes(92, 50, 24), kWoodLight});
    RoundBox inside{sk.Sq(0, -0.13f), {sk.S(0.4f), sk.S(0.07f)}, sk.S(0.04f)};
    sk.Tinted().Fill(inside, Rgba::Bytes(74, 38, 18));
    Many<Circle> coins;
    for (int i = 0; i < 5; ++i)
        coins.shapes.push_back(
            Circle{sk.Sq(-0.24f + i * 0.12f, -0.12f - (i % 2) * 0.03f), sk.S(0.075f)});
    // Growing the whole heap puts the dark edge around its outline only, not between coins that
    // overlap.
    sk.Tinted().Fill(Grown<Many<Circle>>{coins, sk.S(0.015f)}, kGoldEdge);
    GoldFill(sk, coins, sk.Sq(0, -0.22f).y, sk.Sq(0, -0.05f).y);
    // The box comes after the coins and hides what lies below -0.12, so they seem to sit inside
    // it.
    PaintChestBox(sk, body);
    RoundBox lock{sk.Sq(0, 0.0f), {sk.S(0.07f), sk.S(0.07f)}, sk.S(0.025f)};
    GoldFill(sk, lock, lock.center.y - lock.half.y, lock.center.y + lock.half.y);
    sk.Fixed().Fill(Ellipse{sk.Sq(0, -0.13f), {sk.S(0.34f), sk.S(0.06f)}}, kWhite.WithAlpha(0.35f),
                    sk.S(0.05f));
}

void PaintParticle(SpriteSketch& sk) {
    Vec2 c = sk.center();
    float r = sk.S(0.48f);
    sk.Tinted().Fill(Circle{c, r},
                     RadialGradient{c, r, kWhite.WithAlpha(0.85f), kWhite.WithAlpha(0)});
    float len = sk.S(0.47f), thin = sk.S(0.06f);
    // Two thin diamonds cross at the centre; their tips at 0.47 stay just inside the glow's 0.48.
    Polygon flare{{c + Vec2(0, -len), c + Vec2(thin, 0), c + Vec2(0, len), c + Vec2(-thin, 0)}, 0};
    Polygon flare2{{c + Vec2(-len, 0), c + Vec2(0, -thin), c + Vec2(len, 0), c + Vec2(0, thin)}, 0};
    sk.Tinted().Fill(flare | flare2, kWhite);
    sk.Fixed().Fill(Circle{c, sk.S(0.09f)}, kWhite, sk.S(0.04f));
}

}  // namespace art
