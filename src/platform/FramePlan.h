#pragma once
#include <cstddef>
#include <vector>

#include "platform/DrawList.h"
#include "platform/FrameDiff.h"

namespace eng {

// How a backend that keeps a picture of the bottom of the frame (the underlay) draws each
// frame: the underlay shows the list's first `split` items over the background; where those
// changed since the last frame, it is drawn again, only there; then a copy of it and the
// items from `split` on, drawn whole, make the frame. Items that change in most frames (a
// dragged piece, sparkles) stay above the split, the rest (backdrop, board, HUD) below.
// Every backend plans alike; each measures its own items' areas.
class FramePlan {
  public:
    // Drawing an item of the underlay again costs about this many times drawing it once
    // (the items under and over it are drawn there again too). How often each item changes
    // is an average over recent frames, fading by three tenths a frame.
    static constexpr double kRepaintFactor = 8;

    void Plan(const DrawList& list);
    void Forget() { last_.clear(); }

    size_t split() const { return split_; }
    bool repaintAll() const { return repaintAll_; }
    // Where the underlay must be drawn again: over these items of the last list, and of
    // this one.
    const std::vector<size_t>& lastItemsToRepaint() const { return lastToRepaint_; }
    const std::vector<size_t>& itemsToRepaint() const { return toRepaint_; }
    // For each item of this list, its index in the last one if it is the same (else -1).
    const std::vector<int>& was() const { return diff_.was; }

  private:
    static size_t BestSplit(const std::vector<DrawItem>& items, const std::vector<float>& churn);

    std::vector<DrawItem> last_;
    Color lastClear_;
    std::vector<float> churn_;  // of the last list's items
    size_t split_ = 0;
    bool repaintAll_ = true;
    FrameDiff diff_;
    std::vector<size_t> lastToRepaint_, toRepaint_;
};

}  // namespace eng
