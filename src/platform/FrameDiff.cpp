/*
 * Finds what changed between two draw lists and gathers the pixels to redraw. Compare pairs equal
 * items of both lists in order and leaves the unpaired ones in gone and come. CoveredPixels gives
 * bounds in whole pixels, and DirtyRegion keeps such rectangles disjoint and at most kMost in
 * number. Merging may take in unchanged pixels but drops none that were added.
 */
#include "platform/FrameDiff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace eng {

namespace {

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    return (h ^ v) * 0x100000001b3ull + (h >> 29);
}

std::uint64_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Only a quick filter for Compare: equal hashes do not prove equal items, so a match is confirmed
// with == before it counts.
std::uint64_t Hash(const DrawItem& i) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (float f : {i.center.x, i.center.y, i.size.x, i.size.y, i.rotation, i.color.r, i.color.g,
                    i.color.b, i.color.a, i.fillAmount, i.fontSize}) {
        h = Mix(h, Bits(f));
    }
    h = Mix(h, static_cast<std::uint64_t>(i.kind) | static_cast<std::uint64_t>(i.fillMethod) << 8 |
                   static_cast<std::uint64_t>(i.align) << 16 | std::uint64_t{i.bold} << 24 |
                   std::uint64_t{i.dimmed} << 25);
    std::hash<std::string> text;
    h = Mix(h, text(i.sprite));
    h = Mix(h, text(i.text));
    return Mix(h, text(i.objectName));
}

// Past this many cells, the middle of two lists is taken as changed whole.
constexpr size_t kLargestTable = 1u << 16;

}  // namespace

PixelRect CoveredPixels(Vec2 center, float w, float h, float degrees) {
    const float a = degrees * 3.14159265f / 180;
    const float c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    // Half the sides of the upright box around the turned picture. Unturned, 4 x 2 at (10, 10)
    // spans 8..12 and 9..11, and the margin makes it {6, 7, 8, 6}.
    const float halfW = degrees == 0 ? w / 2 : (w * c + h * s) / 2;
    const float halfH = degrees == 0 ? h / 2 : (w * s + h * c) / 2;
    constexpr int kMargin = 2;
    const int left = static_cast<int>(std::floor(center.x - halfW)) - kMargin;
    const int top = static_cast<int>(std::floor(center.y - halfH)) - kMargin;
    const int right = static_cast<int>(std::ceil(center.x + halfW)) + kMargin;
    const int bottom = static_cast<int>(std::ceil(center.y + halfH)) + kMargin;
    return {left, top, right - left, bottom - top};
}

void FrameDiff::Compare(const std::vector<DrawItem>& last, const std::vector<DrawItem>& now) {
    gone.clear();
    come.clear();
    was.assign(now.size(), -1);
    size_t head = 0;
    while (head < last.size() && head < now.size() && last[head] == now[head]) {
        was[head] = static_cast<int>(head);
        ++head;
    }
    size_t tail = 0;
    // Both bounds leave out the matched head, so no item is paired twice: from A A to A, the head
    // takes the only new A and the second old one is gone.
    while (tail < last.size() - head && tail < now.size() - head &&
           last[last.size() - 1 - tail] == now[now.size() - 1 - tail]) {
        was[now.size() - 1 - tail] = static_cast<int>(last.size() - 1 - tail);
        ++tail;
    }
    const size_t n = last.size() - head - tail, m = now.size() - head - tail;
    std::vector<bool> kept(n, false);
    // At 255 by 255 the table has exactly 65536 cells and is still built. Beyond that nothing in
    // the middle is paired, so all of it lands in gone and come. The limit also keeps run lengths
    // well within 16 bits.
    if (n > 0 && m > 0 && (n + 1) * (m + 1) <= kLargestTable) {
        // The longest common run of the middles, on hashes, checked item by item.
        std::vector<std::uint64_t> a(n), b(m);
        for (size_t i = 0; i < n; ++i) a[i] = Hash(last[head + i]);
        for (size_t j = 0; j < m; ++j) b[j] = Hash(now[head + j]);
        std::vector<std::uint16_t> table((n + 1) * (m + 1), 0);
        auto at = [&](size_t i, size_t j) -> std::uint16_t& { return table[i * (m + 1) + j]; };
        // Filled from the end, because a cell needs its right and lower neighbours; at(i, j) is
        // the longest common run of a from i and b from j.
        for (size_t i = n; i-- > 0;) {
            for (size_t j = m; j-- > 0;) {
                at(i, j) = a[i] == b[j] ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1)
                                        : std::max(at(i + 1, j), at(i, j + 1));
            }
        }
        for (size_t i = 0, j = 0; i < n && j < m;) {
            // If hashes collide on different items, the walk steps on as for a mismatch. That may
            // shorten the run but never pairs unequal items.
            if (a[i] == b[j] && last[head + i] == now[head + j]) {
                kept[i] = true;
                was[head + j] = static_cast<int>(head + i);
                ++i, ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (!kept[i]) gone.push_back(head + i);
    }
    for (size_t j = head; j < head + m; ++j) {
        if (was[j] < 0) come.push_back(j);
    }
}

bool PixelRect::Overlaps(const PixelRect& o) const {
    // Strict comparisons: rectangles that only share an edge, such as {0, 0, 2, 2} and {2, 0, 2,
    // 2}, do not overlap.
    return !empty() && !o.empty() && x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
}

bool PixelRect::Contains(const PixelRect& o) const {
    return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h;
}

PixelRect PixelRect::Union(const PixelRect& o) const {
    // An empty rectangle must not count, or its position would stretch the result.
    if (empty()) return o;
    if (o.empty()) return *this;
    int left = std::min(x, o.x), top = std::min(y, o.y);
    return {left, top, std::max(x + w, o.x + o.w) - left, std::max(y + h, o.y + o.h) - top};
}

PixelRect PixelRect::Intersection(const PixelRect& o) const {
    int left = std::max(x, o.x), top = std::max(y, o.y);
    int right = std::min(x + w, o.x + o.w), bottom = std::min(y + h, o.y + o.h);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

void DirtyRegion::Add(PixelRect r) {
    if (r.empty()) return;
    rects_.push_back(r);
    MergeOverlapping();
    while (rects_.size() > kMost) {
        size_t bestA = 0, bestB = 1;
        // Negative means no pair yet. Real costs cannot be negative, since the rectangles are
        // disjoint here: {0, 0, 2, 2} and {4, 0, 2, 2} cost 12 - 4 - 4 = 4.
        long long bestCost = -1;
        for (size_t a = 0; a < rects_.size(); ++a) {
            for (size_t b = a + 1; b < rects_.size(); ++b) {
                long long cost =
                    rects_[a].Union(rects_[b]).area() - rects_[a].area() - rects_[b].area();
                if (bestCost < 0 || cost < bestCost) bestCost = cost, bestA = a, bestB = b;
            }
        }
        rects_[bestA] = rects_[bestA].Union(rects_[bestB]);
        // bestB is greater than bestA, so erasing it leaves the merged rectangle in place. That
        // one may now overlap others, hence the merge that follows.
        rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bestB));
        MergeOverlapping();
    }
}

// Until no two rectangles overlap: a pixel is then redrawn once.
void DirtyRegion::MergeOverlapping() {
    // Starts over after each merge, as the grown rectangle may reach ones already passed. Each
    // merge removes a rectangle, so the loop ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t a = 0; a < rects_.size() && !merged; ++a) {
            for (size_t b = a + 1; b < rects_.size() && !merged; ++b) {
                if (!rects_[a].Overlaps(rects_[b])) continue;
                rects_[a] = rects_[a].Union(rects_[b]);
                rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(b));
                merged = true;
            }
        }
    }
}

long long DirtyRegion::area() const {
    long long sum = 0;
    for (const PixelRect& r : rects_) sum += r.area();
    return sum;
}

}  // namespace eng
