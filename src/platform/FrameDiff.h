#pragma once
#include <cstddef>
#include <vector>

#include "platform/DrawList.h"

namespace eng {

// What a backend that keeps the last frame's picture must draw again: the items of the new
// list and of the last one drawn that have no identical counterpart in the other, taking the
// longest run of items the two share, in order, as unchanged. A pixel that none of them
// covers shows the same items, in the same order, as before, so it keeps its colour; a
// backend redraws only the area the changed items cover (theirs, not each backend's, is
// the knowledge of how far an item's picture reaches).
struct FrameDiff {
    std::vector<size_t> gone;  // indexes into the last list: items no longer drawn as they were
    std::vector<size_t> come;  // indexes into the new list: items not drawn like this last time
    std::vector<int> was;      // for each item of the new list, its index in the last one, or -1

    void Compare(const std::vector<DrawItem>& last, const std::vector<DrawItem>& now);
};

// A rectangle of output pixels, y down.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    long long area() const { return empty() ? 0 : static_cast<long long>(w) * h; }
    bool Overlaps(const PixelRect& o) const;
    bool Contains(const PixelRect& o) const;
    PixelRect Union(const PixelRect& o) const;
    PixelRect Intersection(const PixelRect& o) const;
};

// The whole pixels a picture w x h centred at `center` (output pixels) and turned by `degrees`
// can touch, with a margin for the copy's rounding and filtering.
PixelRect CoveredPixels(Vec2 center, float w, float h, float degrees);

// The area to redraw, as a few rectangles: overlapping ones merge, and past kMost the two
// whose merging adds the least area merge.
class DirtyRegion {
  public:
    static constexpr size_t kMost = 8;
    void Add(PixelRect r);
    void Clear() { rects_.clear(); }
    const std::vector<PixelRect>& rects() const { return rects_; }
    long long area() const;
    bool empty() const { return rects_.empty(); }

  private:
    void MergeOverlapping();
    std::vector<PixelRect> rects_;
};

}  // namespace eng
