#include "platform/FramePlan.h"

#include <cmath>

namespace eng {

// The split that costs least a frame: every item above it is drawn every frame; one below
// costs drawing its area again (over and under it, so several times) as often as it changes.
size_t FramePlan::BestSplit(const std::vector<DrawItem>& items, const std::vector<float>& churn) {
    const size_t n = items.size();
    std::vector<double> above(n + 1, 0.0);  // cost of drawing items j.. every frame
    for (size_t j = n; j-- > 0;) {
        above[j] = above[j + 1] + std::fabs(items[j].size.x * items[j].size.y);
    }
    size_t best = n;
    double below = 0, bestCost = -1;
    for (size_t j = 0; j <= n; ++j) {
        const double cost = below + above[j];
        if (bestCost < 0 || cost <= bestCost) {
            bestCost = cost;
            best = j;
        }
        if (j < n)
            below += churn[j] * kRepaintFactor * std::fabs(items[j].size.x * items[j].size.y);
    }
    return best;
}

void FramePlan::Plan(const DrawList& list) {
    const std::vector<DrawItem>& now = list.items;
    lastToRepaint_.clear();
    toRepaint_.clear();
    repaintAll_ = last_.empty() || !(lastClear_ == list.clearColor);
    std::vector<float> churn(now.size(), 0.0f);
    if (repaintAll_) {
        diff_.Compare({}, now);
    } else {
        diff_.Compare(last_, now);
        // A changed item takes over the history of the one it replaces: the unmatched item
        // at the same distance after the last item both lists share.
        int lastShared = -1, lastSharedWas = -1;
        for (size_t j = 0; j < now.size(); ++j) {
            const int was = diff_.was[j];
            if (was >= 0) {
                churn[j] = churn_[static_cast<size_t>(was)] * 0.7f;
                lastShared = static_cast<int>(j);
                lastSharedWas = was;
                continue;
            }
            const long counterpart = lastSharedWas + (static_cast<long>(j) - lastShared);
            const float before = counterpart < static_cast<long>(churn_.size())
                                     ? churn_[static_cast<size_t>(counterpart)]
                                     : 0.0f;
            churn[j] = before * 0.7f + 0.3f;
        }
    }
    const size_t oldSplit = split_;
    split_ = BestSplit(now, churn);
    if (!repaintAll_) {
        // The underlay changes over what left it and what joined it, changed or not.
        std::vector<bool> kept(last_.size(), false);
        for (size_t j = 0; j < now.size(); ++j) {
            const int was = diff_.was[j];
            if (was < 0) {
                if (j < split_) toRepaint_.push_back(j);
                continue;
            }
            const size_t i = static_cast<size_t>(was);
            kept[i] = true;
            const bool under = i < oldSplit, stillUnder = j < split_;
            if (under && !stillUnder) lastToRepaint_.push_back(i);
            if (!under && stillUnder) toRepaint_.push_back(j);
        }
        for (size_t i = 0; i < oldSplit && i < last_.size(); ++i) {
            if (!kept[i]) lastToRepaint_.push_back(i);
        }
    }
    last_ = now;
    lastClear_ = list.clearColor;
    churn_ = std::move(churn);
}

}  // namespace eng
