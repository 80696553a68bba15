#pragma once
#include <cstddef>
#include <vector>

#include "platform/DrawList.h"
#include "platform/FrameDiff.h"

namespace eng {

// How a backend that keeps a picture of the frame's quiet part (the underlay) draws each
// frame. Items that change in most frames (a dragged piece, sparkles) are drawn every frame
// over a copy of the underlay; the rest (backdrop, board, HUD) are in the underlay, drawn
// again only where they changed. An item may go on top only if no item after it in the
// list that stays in the underlay overlaps it: the frame then looks the same as drawn in
// list order. Every backend plans alike; each measures its own items' areas.
//
// Per frame: Compare() with the new list, measure the items the backend has no area for
// (was() < 0), then Choose() with every item's area.
class FramePlan {
  public:
    // Drawing an underlay item again costs about this many times drawing it once (what lies
    // under and over it is drawn there again too): an item changing in more than one frame
    // in kRepaintFactor (an average over recent frames) goes on top, where it can.
    static constexpr float kRepaintFactor = 8;

    void Compare(const DrawList& list);
    void Choose(const std::vector<PixelRect>& areas);
    void Forget() { last_.clear(); }

    bool repaintAll() const { return repaintAll_; }
    bool onTop(size_t item) const { return item < top_.size() && top_[item]; }
    // Where the underlay must be drawn again: over these items of the last list, and of
    // this one.
    const std::vector<size_t>& lastItemsToRepaint() const { return lastToRepaint_; }
    const std::vector<size_t>& itemsToRepaint() const { return toRepaint_; }
    // For each item of this list, its index in the last one if it is the same (else -1).
    const std::vector<int>& was() const { return diff_.was; }
    size_t topCount() const;

  private:
    std::vector<DrawItem> last_;
    Color lastClear_;
    std::vector<float> lastChurn_, churn_;  // how often each item changed lately
    std::vector<bool> lastTop_, top_;
    bool repaintAll_ = true;
    FrameDiff diff_;
    std::vector<size_t> lastToRepaint_, toRepaint_;
};

}  // namespace eng
