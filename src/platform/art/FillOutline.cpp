/*
 * Works out which part of a partly filled sprite to show and how many pixels to paint a sprite at.
 * The outline is built about the item's centre from the clamped fill amount, with one polygon
 * shape per fill method. Painting sizes come from rounding each side to a shared step first and
 * then shrinking both sides together if the sprite has a largest useful size.
 */
#include "platform/art/FillOutline.h"

#include <algorithm>
#include <cmath>

#include "platform/art/SpriteArt.h"

namespace art {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kStep = 1.03f;  // sizes within 3 % share a painting
constexpr int kLargest = 4096;

// Where a ray from the centre at `angle` (y down) leaves a centred rectangle.
eng::Vec2 RayToEdge(float angle, float halfW, float halfH) {
    float dx = std::cos(angle), dy = std::sin(angle);
    // A ray parallel to an axis never meets the sides along it, so that distance becomes huge and
    // the other one wins the min.
    float tx = std::fabs(dx) > 1e-6f ? halfW / std::fabs(dx) : 1e30f;
    float ty = std::fabs(dy) > 1e-6f ? halfH / std::fabs(dy) : 1e30f;
    float t = std::min(tx, ty);
    return {dx * t, dy * t};
}

}  // namespace

std::vector<eng::Vec2> FilledOutline(const eng::DrawItem& item, float itemW, float itemH,
                                     float halfW, float halfH) {
    float f = eng::Clamp01(item.fillAmount);
    if (item.fillMethod == eng::FillMethod::Horizontal) {
        // The cut is measured on the item, not its margin: 200 pixels wide at 0.25 gives -100 + 50
        // = -50.
        float right = -itemW / 2 + f * itemW;
        return {{-halfW, -halfH}, {right, -halfH}, {right, halfH}, {-halfW, halfH}};
    }
    if (item.fillMethod == eng::FillMethod::Vertical) {
        float top = itemH / 2 - f * itemH;
        return {{-halfW, top}, {halfW, top}, {halfW, halfH}, {-halfW, halfH}};
    }
    // Radial: clockwise from the top, through the corners the sweep passes.
    float start = -kPi / 2, sweep = f * 2 * kPi;
    // The centre must come first, because the polygon is drawn as a fan from it.
    std::vector<eng::Vec2> points{{0, 0}, RayToEdge(start, halfW, halfH)};
    std::vector<float> corners;
    for (eng::Vec2 c : {eng::Vec2(halfW, -halfH), eng::Vec2(halfW, halfH), eng::Vec2(-halfW, halfH),
                        eng::Vec2(-halfW, -halfH)}) {
        // Adding two turns keeps fmod's input positive, so each corner's angle counts clockwise
        // from the top. On a square they are 45, 135, 225 and 315 degrees; a half fill keeps the
        // first two.
        float rel = std::fmod(std::atan2(c.y, c.x) - start + 4 * kPi, 2 * kPi);
        if (rel < sweep) corners.push_back(rel);
    }
    std::sort(corners.begin(), corners.end());
    for (float rel : corners) points.push_back(RayToEdge(start + rel, halfW, halfH));
    points.push_back(RayToEdge(start + sweep, halfW, halfH));
    return points;
}

int SizeBucket(float pixels) {
    if (pixels <= 24) return std::max(1, static_cast<int>(std::ceil(pixels)));
    // The nearest power of kStep: 100 pixels gives index 156 and so 101.
    float index = std::round(std::log(pixels) / std::log(kStep));
    return std::min(kLargest, static_cast<int>(std::lround(std::pow(kStep, index))));
}

PaintSize PaintedSize(const std::string& name, float width, float height) {
    int w = SizeBucket(width), h = SizeBucket(height);
    if (int largest = LargestWorthPainting(name); largest > 0 && std::max(w, h) > largest) {
        // One factor for both sides keeps the proportions: 200 x 100 with a largest of 50 becomes
        // 50 x 25.
        float shrink = static_cast<float>(largest) / std::max(w, h);
        w = std::max(1, static_cast<int>(std::lround(w * shrink)));
        h = std::max(1, static_cast<int>(std::lround(h * shrink)));
    }
    return {w, h};
}

}  // namespace art
