/*
 * Turns a sprite name and a pixel size into a layered image. The catalogue ties each name to a
 * margin, a paint function and a size limit, and the public functions all look names up through
 * Find, so they agree on what a name means. PaintSprite sets up a sketch with the entry's margin,
 * runs the painter, adds a block's mark if the name has one, and hands the layers over. Painters
 * work in fractions of the item's shorter side with y growing downwards. They fill from back to
 * front, choosing for each fill whether the item colour tints it.
 */
#include "platform/art/SpriteArt.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/art/IconArt.h"
#include "platform/art/UnitMarks.h"

namespace art {

namespace {

using eng::Vec2;

constexpr Rgba kShadow{0.0f, 0.01f, 0.06f, 1.0f};
constexpr Rgba kWhite{1, 1, 1, 1};

// Shadows go on a fixed layer, so the item colour can't turn them into a coloured smear. A
// positive drop moves the shadow down; drop and blur are in pixels, so callers scale them with S.
void DropShadow(SpriteSketch& sk, const RoundBox& shape, float drop, float blur, float alpha) {
    sk.Fixed().Fill(Shifted<RoundBox>{shape, {0, drop}}, kShadow.WithAlpha(alpha), blur);
}

// A white sheen over the top part of a shape, fading out towards `fadeTo` (0..1 down it).
template <class S>
void Gloss(SpriteSketch& sk, const S& shape, float top, float bottom, float alpha) {
    // Both ends are white and only the alpha changes. The limits are pixel positions, not
    // fractions, and may cover just a part of the shape.
    sk.Fixed().Fill(shape,
                    VerticalGradient{top, bottom, kWhite.WithAlpha(alpha), kWhite.WithAlpha(0)});
}

float Top(const RoundBox& b) {
    return b.center.y - b.half.y;
}
float Bottom(const RoundBox& b) {
    return b.center.y + b.half.y;
}

// ---- blocks ----

enum class UnitLook { Normal, Grey, High };

// The grey look paints its own slate colours on the fixed layer, which is why the item's hue
// doesn't reach it. The other looks paint greys on the tinted layer, where the item colour
// multiplies them: Grey(0.68) at the foot of the body becomes a darker shade of the hue.
void PaintUnitBody(SpriteSketch& sk, const RoundBox& body, const RoundBox& face, UnitLook look) {
    if (look == UnitLook::Grey) {
        Rgba slate = Rgba::Bytes(118, 126, 150), deep = Rgba::Bytes(82, 89, 112);
        sk.Fixed().Fill(body, VerticalGradient{Top(body), Bottom(body), slate, deep});
        sk.Fixed().Fill(face, VerticalGradient{Top(face), Bottom(face), Rgba::Bytes(126, 134, 158),
                                               Rgba::Bytes(104, 111, 134)});
        return;
    }
    float low = look == UnitLook::High ? 0.86f : 0.68f;
    sk.Tinted().Fill(body,
                     VerticalGradient{Top(body), Bottom(body), Rgba::Grey(1), Rgba::Grey(low)});
    sk.Tinted().Fill(face, VerticalGradient{Top(face), Bottom(face), Rgba::Grey(0.98f),
                                            Rgba::Grey(look == UnitLook::High ? 0.93f : 0.83f)});
}

// The order of the fills is the look: shadow or glow, body and face, edge light and shade, gloss,
// then the glint. A fill moved ahead of PaintUnitBody would be covered by the body.
void PaintUnit(SpriteSketch& sk, UnitLook look) {
    RoundBox body = sk.Body(sk.S(0.035f), sk.S(0.17f));
    RoundBox face = sk.Body(sk.S(0.15f), sk.S(0.1f));
    // The raised face leaves more of the body showing below than above, which gives the block its
    // thickness. The marks in UnitMarks.cpp are centred with the same 0.025, so change both
    // together.
    face.center.y -= sk.S(0.025f);
    if (look == UnitLook::High) {
        // A glow in the block's own colour, then the block lit towards white.
        sk.Tinted().Fill(Grown<RoundBox>{body, sk.S(0.04f)}, kWhite.WithAlpha(0.9f), sk.S(0.09f));
    } else {
        DropShadow(sk, body, sk.S(0.05f), sk.S(0.05f), look == UnitLook::Grey ? 0.28f : 0.42f);
    }
    PaintUnitBody(sk, body, face, look);
    float strength = look == UnitLook::Grey ? 0.45f : 1.0f;
    // Taking away a copy of the body moved down leaves a thin crescent along the top edge. With a
    // shorter side of 100 pixels it is 5 pixels deep at its thickest and runs out towards the
    // sides.
    auto rim = body - Shifted<RoundBox>{body, {0, sk.S(0.05f)}};
    sk.Fixed().Fill(rim, kWhite.WithAlpha(0.42f * strength));
    // The same trick with the copy moved up leaves the strip along the bottom edge, here darkened.
    auto lip = body - Shifted<RoundBox>{body, {0, -sk.S(0.055f)}};
    sk.Fixed().Fill(lip, kShadow.WithAlpha(0.24f * strength));
    float mid = face.center.y;
    Gloss(sk, face, Top(face), mid, 0.4f * strength);
    if (look == UnitLook::High) {
        // The veil of white lies on a fixed layer, so it lightens any hue by the same share
        // instead of being multiplied by it.
        sk.Fixed().Fill(body, kWhite.WithAlpha(0.22f));
        sk.Fixed().Fill(Outline<RoundBox>{body, sk.S(0.025f)}, kWhite.WithAlpha(0.9f));
    }
    sk.Fixed().Fill(Circle{sk.At(0.27f, 0.25f), sk.S(0.045f)}, kWhite.WithAlpha(0.75f * strength),
                    sk.S(0.03f));
}

// Light, so that the item colour decides the cell's look: dark at rest, bright under a drop
// preview.
void PaintCell(SpriteSketch& sk) {
    RoundBox body = sk.Body(sk.S(0.04f), sk.S(0.16f));
    sk.Tinted().Fill(body,
                     VerticalGradient{Top(body), Bottom(body), Rgba::Grey(0.75f), Rgba::Grey(1)});
    PixelCanvas& c = sk.Fixed();
    // The strip under the top edge is shaded and the one at the bottom faintly lit, the reverse of
    // a block, so the cell reads as a hollow.
    c.Fill(body - Shifted<RoundBox>{body, {0, sk.S(0.07f)}}, kShadow.WithAlpha(0.4f), sk.S(0.025f));
    c.Fill(body - Shifted<RoundBox>{body, {0, -sk.S(0.035f)}}, Rgba::Bytes(74, 90, 146, 0.14f));
}

void PaintCellHint(SpriteSketch& sk) {
    RoundBox body = sk.Body(sk.S(0.05f), sk.S(0.16f));
    sk.Tinted().Fill(body, kWhite.WithAlpha(0.32f));
    sk.Tinted().Fill(Outline<RoundBox>{body, sk.S(0.03f)}, kWhite.WithAlpha(0.9f));
}

// ---- surfaces ----

void PaintPanelLike(SpriteSketch& sk, float radius, Rgba top, Rgba bottom, Rgba edge) {
    RoundBox body = sk.Body(0, radius);
    DropShadow(sk, body, sk.S(0.015f), sk.S(0.035f), 0.55f);
    PixelCanvas& c = sk.Tinted();
    c.Fill(body, VerticalGradient{Top(body), Bottom(body), top, bottom});
    // Below a shorter side of 250 pixels, 0.006 of it is less than 1.5 pixels; the floor keeps the
    // highlight from fading away on small panels.
    c.Fill(body - Shifted<RoundBox>{body, {0, std::max(sk.S(0.006f), 1.5f)}},
           kWhite.WithAlpha(0.12f));
    // The box is pulled in by a pixel first, so the edge line stays on the panel instead of
    // straddling its border.
    c.Fill(Outline<Grown<RoundBox>>{Grown<RoundBox>{body, -1.0f}, 1.0f}, edge);
}

void PaintBoard(SpriteSketch& sk) {
    PaintPanelLike(sk, sk.S(0.045f), Rgba::Bytes(35, 44, 86), Rgba::Bytes(26, 33, 66),
                   Rgba::Bytes(72, 88, 150, 0.55f));
}

void PaintPanel(SpriteSketch& sk) {
    // The corner radius grows with the panel up to a shorter side of about 711 pixels and then
    // stays at 64, so large panels don't get balloon-like corners.
    PaintPanelLike(sk, std::min(sk.S(0.09f), 64.0f), Rgba::Bytes(42, 53, 102),
                   Rgba::Bytes(31, 40, 79), Rgba::Bytes(90, 110, 180, 0.5f));
}

void PaintButton(SpriteSketch& sk) {
    Vec2 h = sk.half();
    float r = sk.S(0.32f);
    float lipDepth = sk.H(0.07f);
    RoundBox whole = sk.Body(0, r);
    // The face moves up by half the lip and loses half the lip from its half height, so its top
    // stays level with the whole button and just its bottom rises. A button 100 pixels high has a
    // lip of 7: the face covers 0 to 93 and the darker body shows below.
    RoundBox face{sk.center() - Vec2(0, lipDepth / 2), {h.x, h.y - lipDepth / 2}, r};
    DropShadow(sk, whole, sk.S(0.05f), sk.S(0.07f), 0.4f);
    sk.Tinted().Fill(whole, Rgba::Grey(0.62f));
    sk.Tinted().Fill(face,
                     VerticalGradient{Top(face), Bottom(face), Rgba::Grey(1), Rgba::Grey(0.85f)});
    // With its centre 0.45 of the face's half height above the middle and that same half height,
    // the sheen ends exactly at the face's middle and starts just short of its top.
    RoundBox sheen{face.center - Vec2(0, face.half.y * 0.45f),
                   {face.half.x - sk.S(0.06f), face.half.y * 0.45f},
                   r * 0.8f};
    Gloss(sk, sheen, Top(sheen), Bottom(sheen), 0.32f);
}

void PaintButtonRound(SpriteSketch& sk) {
    float r = sk.S(0.5f);
    float lip = sk.S(0.06f);
    Circle whole{sk.center(), r};
    // The smaller radius and the raised centre cancel out at the top, where both circles touch. At
    // the bottom the face ends a full lip higher, and the darker circle shows there as a crescent.
    Circle face{sk.center() - Vec2(0, lip / 2), r - lip / 2};
    sk.Fixed().Fill(Circle{whole.center + Vec2(0, sk.S(0.05f)), r}, kShadow.WithAlpha(0.4f),
                    sk.S(0.07f));
    sk.Tinted().Fill(whole, Rgba::Grey(0.62f));
    float top = face.center.y - face.radius, bottom = face.center.y + face.radius;
    sk.Tinted().Fill(face, VerticalGradient{top, bottom, Rgba::Grey(1), Rgba::Grey(0.85f)});
    Ellipse sheen{face.center - Vec2(0, face.radius * 0.45f),
                  {face.radius * 0.7f, face.radius * 0.42f}};
    Gloss(sk, sheen, sheen.center.y - sheen.radii.y, sheen.center.y + sheen.radii.y, 0.3f);
}

// ---- plain shapes ----

void PaintRect(SpriteSketch& sk) {
    // The box reaches a pixel past the item on every side. The catalogue gives this sprite no
    // margin, so the canvas cuts the overhang off and the border pixels are fully covered, with no
    // soft edge.
    sk.Tinted().Fill(sk.Body(-1, 0), kWhite);
}

void PaintCircle(SpriteSketch& sk) {
    sk.Tinted().Fill(Ellipse{sk.center(), sk.half()}, kWhite);
}

void PaintRing(SpriteSketch& sk) {
    float width = sk.S(0.13f);
    // The radius runs to the middle of the band, so half the width comes off, and one more pixel
    // keeps the outer edge clear of the canvas border. At a shorter side of 100 the band is 13
    // wide around radius 42.5 and ends at 49.
    sk.Tinted().Fill(Arc{sk.center(), sk.S(0.5f) - width / 2 - 1, width / 2}, kWhite);
}

void PaintStorage(SpriteSketch& sk) {
    RoundBox frame = sk.Body(sk.S(0.04f), sk.S(0.14f));
    // Half the width plus half the height is a quarter of the box's outline, leaving the rounding
    // of the corners aside.
    float quarter = frame.half.x + frame.half.y;
    // Fits dashes to the length so that their pitch stays near 0.17 of the shorter side. A 100 x
    // 100 item has a frame with half sides of 46, so 92 / 17 = 5.4 gives 5; a tiny quarter still
    // gets 2.
    int dashes = std::max(2, static_cast<int>(std::lround(quarter / sk.S(0.17f))));
    sk.Tinted().Fill(frame, kWhite.WithAlpha(0.06f));
    sk.Tinted().Fill(DashedFrame{frame, sk.S(0.022f), dashes}, kWhite.WithAlpha(0.75f));
}

// A light from above and a deepening towards the bottom, over the canvas colour.
void PaintBackdrop(SpriteSketch& sk) {
    PixelCanvas& c = sk.Fixed();
    c.Fill(Ellipse{sk.At(0.5f, 0.08f), {sk.W(0.85f), sk.H(0.32f)}}, kWhite.WithAlpha(0.07f),
           sk.S(0.45f));
    RoundBox whole = sk.Body(-1, 0);
    // The shade starts clear at 45% of the height and reaches its full 0.3 at the bottom edge.
    c.Fill(whole, VerticalGradient{sk.At(0, 0.45f).y, sk.At(0, 1).y, kShadow.WithAlpha(0),
                                   kShadow.WithAlpha(0.3f)});
}

// A full-bleed wash, lighter at the top.
void PaintBackground(SpriteSketch& sk) {
    sk.Tinted().Fill(sk.Body(-1, 0), VerticalGradient{sk.At(0, 0).y, sk.At(0, 1).y, Rgba::Grey(1),
                                                      Rgba::Grey(0.82f)});
}

// A frame around the board: a fine bright edge with a soft inner shade.
void PaintBoardFrame(SpriteSketch& sk) {
    RoundBox frame = sk.Body(sk.S(0.01f), sk.S(0.045f));
    // The frame minus a shrunken copy of itself is a band just inside the edge. It is painted
    // first, so the bright line lies over its outer side.
    sk.Fixed().Fill(frame - Grown<RoundBox>{frame, -sk.S(0.02f)}, kShadow.WithAlpha(0.3f),
                    sk.S(0.015f));
    sk.Tinted().Fill(Outline<RoundBox>{frame, std::max(sk.S(0.006f), 1.5f)}, kWhite);
}

void PaintFallback(SpriteSketch& sk) {
    sk.Tinted().Fill(sk.Body(0, std::min(sk.S(0.12f), 28.0f)), kWhite);
}

// ---- controls ----

RoundBox Pill(const SpriteSketch& sk, float inset) {
    // A radius of half the shorter side turns the short ends into half circles when there is no
    // inset.
    return sk.Body(inset, sk.S(0.5f));
}

void PaintSliderTrack(SpriteSketch& sk) {
    RoundBox track = Pill(sk, 0);
    PixelCanvas& c = sk.Tinted();
    c.Fill(track, Rgba::Bytes(14, 19, 40));
    // Shade under the top edge and light along the bottom one make the track look sunk in, so that
    // the fill seems to lie inside it.
    c.Fill(track - Shifted<RoundBox>{track, {0, sk.S(0.18f)}}, kShadow.WithAlpha(0.5f),
           sk.S(0.08f));
    c.Fill(track - Shifted<RoundBox>{track, {0, -sk.S(0.1f)}}, Rgba::Bytes(80, 96, 150, 0.45f));
}

void PaintSliderFill(SpriteSketch& sk) {
    RoundBox fill = Pill(sk, 0);
    sk.Tinted().Fill(fill,
                     VerticalGradient{Top(fill), Bottom(fill), Rgba::Grey(1), Rgba::Grey(0.8f)});
    Gloss(sk, fill, Top(fill), fill.center.y, 0.35f);
}

// Shared by the slider and the switch. The shadow and the rim are fixed either way; `tinted`
// decides just whether the disc follows the item colour.
void PaintKnob(SpriteSketch& sk, Vec2 at, float r, bool tinted) {
    sk.Fixed().Fill(Circle{at + Vec2(0, r * 0.12f), r}, kShadow.WithAlpha(0.45f), r * 0.18f);
    PixelCanvas& c = tinted ? sk.Tinted() : sk.Fixed();
    c.Fill(Circle{at, r}, VerticalGradient{at.y - r, at.y + r, Rgba::Grey(1), Rgba::Grey(0.84f)});
    // The middle of the line is 0.75 inside the radius and its half width is 0.75, so its outer
    // edge meets the disc's edge exactly.
    sk.Fixed().Fill(Arc{at, r - 0.75f, 0.75f}, kShadow.WithAlpha(0.15f));
}

void PaintSliderKnob(SpriteSketch& sk) {
    PaintKnob(sk, sk.center(), sk.S(0.44f), true);
}

void PaintInput(SpriteSketch& sk) {
    RoundBox field = sk.Body(0, std::min(sk.S(0.3f), 40.0f));
    DropShadow(sk, field, sk.S(0.03f), sk.S(0.06f), 0.35f);
    PixelCanvas& c = sk.Tinted();
    c.Fill(field, VerticalGradient{Top(field), Bottom(field), Rgba::Bytes(232, 236, 246),
                                   Rgba::Bytes(244, 246, 252)});
    c.Fill(field - Shifted<RoundBox>{field, {0, sk.S(0.08f)}}, kShadow.WithAlpha(0.12f),
           sk.S(0.04f));
    c.Fill(Outline<Grown<RoundBox>>{Grown<RoundBox>{field, -1.25f}, 1.25f},
           Rgba::Bytes(150, 162, 204));
}

// The track colours are on the tinted layer, so a white item shows them as given, while the knob
// is fixed and stays light under any item colour.
void PaintSwitch(SpriteSketch& sk, bool on) {
    RoundBox track = Pill(sk, sk.S(0.06f));
    Rgba top = on ? Rgba::Bytes(88, 214, 136) : Rgba::Bytes(70, 80, 114);
    Rgba bottom = on ? Rgba::Bytes(52, 176, 104) : Rgba::Bytes(56, 64, 94);
    PixelCanvas& c = sk.Tinted();
    c.Fill(track, VerticalGradient{Top(track), Bottom(track), top, bottom});
    c.Fill(track - Shifted<RoundBox>{track, {0, sk.S(0.12f)}}, kShadow.WithAlpha(0.3f),
           sk.S(0.05f));
    float r = track.half.y - sk.S(0.06f);
    // The knob sits at the centre of the pill's round end, which keeps the gap around it even. For
    // a 150 x 76 item the inset is 4.56, the track's half sides are 70.44 and 33.44, and the knob
    // stands 37 to the right or left of the middle.
    float x = on ? track.center.x + track.half.x - track.half.y
                 : track.center.x - track.half.x + track.half.y;
    PaintKnob(sk, {x, track.center.y}, r, false);
}

struct Entry {
    const char* name;
    float margin;  // extra room around the item, in shorter sides
    void (*paint)(SpriteSketch&);
    int largest = 0;  // smooth sprites: the longest side worth painting (0: any)
};

// The one list that lookups and SpriteNames share. It is built on the first call and isn't changed
// afterwards, so pointers to its entries stay valid. Its order is the order SpriteNames reports.
// The lambdas capture nothing, which lets them convert to plain function pointers.
const std::vector<Entry>& Catalogue() {
    static const std::vector<Entry> entries = {
        {"unit", 0.12f, [](SpriteSketch& s) { PaintUnit(s, UnitLook::Normal); }},
        {"unit_grey", 0.12f, [](SpriteSketch& s) { PaintUnit(s, UnitLook::Grey); }},
        {"unit_high", 0.2f, [](SpriteSketch& s) { PaintUnit(s, UnitLook::High); }},
        {"cell", 0, PaintCell},
        {"cell_hint", 0, PaintCellHint},
        {"board", 0.06f, PaintBoard},
        {"panel", 0.06f, PaintPanel},
        {"button", 0.14f, PaintButton},
        {"button_round", 0.14f, PaintButtonRound},
        {"rect", 0, PaintRect, 4},
        {"circle", 0, PaintCircle},
        {"ring", 0, PaintRing},
        {"arrows", 0, PaintArrows},
        {"chest", 0.08f, PaintChest},
        {"chest_open", 0.08f, PaintChestOpen},
        {"key", 0.06f, PaintKey},
        {"coin", 0.08f, PaintCoin},
        {"trophy", 0.08f, PaintTrophy},
        {"storage", 0, PaintStorage},
        {"particle", 0, PaintParticle},
        {"slider_track", 0.02f, PaintSliderTrack},
        {"slider_fill", 0.02f, PaintSliderFill},
        {"slider_knob", 0.14f, PaintSliderKnob},
        {"input", 0.1f, PaintInput},
        {"switch_on", 0.08f, [](SpriteSketch& s) { PaintSwitch(s, true); }},
        {"switch_off", 0.08f, [](SpriteSketch& s) { PaintSwitch(s, false); }},
        {"star", 0.08f, PaintStar},
        {"gear", 0, PaintGear},
        {"home", 0, PaintHome},
        {"replay", 0, PaintReplay},
        {"pause", 0, PaintPause},
        {"backdrop", 0, PaintBackdrop, 256},
        {"background", 0, PaintBackground, 256},
        {"board_frame", 0.04f, PaintBoardFrame},
        {"play", 0, PaintPlay},
        {"eye", 0, PaintEye},
    };
    return entries;
}

const Entry* FindEntry(std::string_view name) {
    for (const auto& e : Catalogue()) {
        if (name == e.name) return &e;
    }
    return nullptr;
}

// A name split into its catalogue entry and, for a marked block ("unit_high+ring"), its mark.
struct Found {
    const Entry* entry = nullptr;
    // A view into the string passed to Find, so it must not outlive that string. Empty for a plain
    // name.
    std::string_view mark;
};

// Splits at the first '+': in "unit_high+ring" it is at index 9, giving "unit_high" and "ring". A
// name with a '+' counts as known only with both a block and a listed mark, so "coin+ring",
// "unit+" and "unit+ring+dot" all come back without an entry.
Found Find(const std::string& name) {
    const std::size_t plus = name.find('+');
    if (plus == std::string::npos) return {FindEntry(name), {}};
    const std::string_view base = std::string_view(name).substr(0, plus);
    const std::string_view mark = std::string_view(name).substr(plus + 1);
    const bool block = base == "unit" || base == "unit_grey" || base == "unit_high";
    if (!block || !IsUnitMark(mark)) return {};
    return {FindEntry(base), mark};
}

}  // namespace

const std::vector<std::string>& SpriteNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& e : Catalogue()) out.push_back(e.name);
        return out;
    }();
    return names;
}

bool IsKnownSprite(const std::string& name) {
    return Find(name).entry != nullptr;
}

int LargestWorthPainting(const std::string& name) {
    const Entry* entry = Find(name).entry;
    // An unknown name gives 0, the same as a sprite without a limit.
    return entry ? entry->largest : 0;
}

int MarginPixels(const std::string& name, int width, int height) {
    const Entry* entry = Find(name).entry;
    // The sizes are raised to 1 and the margin goes through MarginFor, just as when a sketch is
    // constructed, so the result matches the margin of the painted image.
    return SpriteSketch::MarginFor(std::max(width, 1), std::max(height, 1),
                                   entry ? entry->margin : 0);
}

SpriteImage PaintSprite(const std::string& name, int width, int height) {
    const Found found = Find(name);
    SpriteSketch sketch(width, height, found.entry ? found.entry->margin : 0);
    if (found.entry) {
        found.entry->paint(sketch);
        // The mark comes after the whole block, so that gloss and glint don't lie over it.
        if (!found.mark.empty()) PaintUnitMark(sketch, found.mark);
    } else {
        PaintFallback(sketch);
    }
    // Moves the layers out, so the sketch can't be painted on after this.
    return sketch.Finish();
}

}  // namespace art
