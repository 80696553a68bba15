#include "platform/FramePlan.h"

#include <algorithm>

namespace eng {

void FramePlan::Compare(const DrawList& list) {
    const std::vector<DrawItem>& now = list.items;
    repaintAll_ = last_.empty() || !(lastClear_ == list.clearColor);
    churn_.assign(now.size(), 0.0f);
    if (repaintAll_) {
        diff_.Compare({}, now);
        lastTop_.clear();
    } else {
        diff_.Compare(last_, now);
        // A changed item takes over the history of the one it replaces: the unmatched item
        // at the same distance after the last item both lists share.
        int lastShared = -1, lastSharedWas = -1;
        for (size_t j = 0; j < now.size(); ++j) {
            const int was = diff_.was[j];
            if (was >= 0) {
                churn_[j] = lastChurn_[static_cast<size_t>(was)] * 0.7f;
                lastShared = static_cast<int>(j);
                lastSharedWas = was;
                continue;
            }
            const long counterpart = lastSharedWas + (static_cast<long>(j) - lastShared);
            const float before = counterpart < static_cast<long>(lastChurn_.size())
                                     ? lastChurn_[static_cast<size_t>(counterpart)]
                                     : 0.0f;
            churn_[j] = before * 0.7f + 0.3f;
        }
    }
    last_ = now;
    lastClear_ = list.clearColor;
}

void FramePlan::Choose(const std::vector<PixelRect>& areas) {
    const size_t n = churn_.size();
    // From the last item down: a restless item goes on top unless an underlay item after it
    // overlaps it.
    top_.assign(n, false);
    std::vector<size_t> underAfter;
    for (size_t j = n; j-- > 0;) {
        const PixelRect& a = j < areas.size() ? areas[j] : PixelRect{};
        bool clear = churn_[j] * kRepaintFactor > 1;
        for (size_t k = 0; clear && k < underAfter.size(); ++k) {
            clear = !areas[underAfter[k]].Overlaps(a);
        }
        top_[j] = clear;
        if (!clear && !a.empty()) underAfter.push_back(j);
    }
    lastToRepaint_.clear();
    toRepaint_.clear();
    if (!repaintAll_) {
        // The underlay changes over what it lost and what it gained, changed or not.
        std::vector<bool> kept(lastTop_.size(), false);
        for (size_t j = 0; j < n; ++j) {
            const int was = diff_.was[j];
            if (was < 0) {
                if (!top_[j]) toRepaint_.push_back(j);
                continue;
            }
            const size_t i = static_cast<size_t>(was);
            kept[i] = true;
            const bool wasUnder = !lastTop_[i], isUnder = !top_[j];
            if (wasUnder && !isUnder) lastToRepaint_.push_back(i);
            if (!wasUnder && isUnder) toRepaint_.push_back(j);
        }
        for (size_t i = 0; i < lastTop_.size(); ++i) {
            if (!kept[i] && !lastTop_[i]) lastToRepaint_.push_back(i);
        }
    }
    lastTop_ = top_;
    lastChurn_ = churn_;
}

size_t FramePlan::topCount() const {
    return static_cast<size_t>(std::count(top_.begin(), top_.end(), true));
}

}  // namespace eng
