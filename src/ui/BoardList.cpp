/*
 * Turns fetched board rows into a drawn list. ListRows merges the two fetched parts, Show takes
 * the result and lays it out from the top, and LateUpdate repeats Layout when the scroll offset
 * has moved. Layout first lets Pin decide on the pinned copy, then places the row views and calls
 * Fill where a view has to show another row. Rows and views are tied by index alone, so new rows
 * need the shows marks reset, as Show does.
 */
#include "ui/BoardList.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "ui/ScrollView.h"

using eng::services::BoardRow;

namespace {

constexpr float kFade = 0.6f;  // rows fade out over this share of their height past an edge

// Eases t with flat ends: 0, 0.5 and 1 stay as they are, 0.25 gives about 0.16. Values outside 0
// to 1 are clamped first.
float Smooth(float t) {
    t = eng::Clamp01(t);
    return t * t * (3 - 2 * t);
}

}  // namespace

std::vector<ListedRow> ListRows(const std::vector<BoardRow>& top,
                                const std::vector<BoardRow>& around, const std::string& myId) {
    std::vector<BoardRow> all = top;
    all.insert(all.end(), around.begin(), around.end());
    // A player in both parts has two entries; the one with the lower rank is kept, and at equal
    // ranks the stable sort puts the one from top first.
    std::stable_sort(all.begin(), all.end(),
                     [](const BoardRow& a, const BoardRow& b) { return a.rank < b.rank; });
    std::vector<ListedRow> out;
    std::set<std::string> listed;
    std::int64_t lastRank = 0;
    for (const BoardRow& row : all) {
        if (!listed.insert(row.playerId).second) continue;
        // Ranks 1, 2, 3, 50, 51 give one gap, between 3 and 50. Tied ranks give none, nor does a
        // first row ranked past 1.
        if (!out.empty() && row.rank > lastRank + 1)
            out.push_back({ListedRow::Kind::Gap, {}, false});
        out.push_back({ListedRow::Kind::Player, row, !myId.empty() && row.playerId == myId});
        lastRank = row.rank;
    }
    return out;
}

std::string Grouped(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    // Inserts from the right, so the positions still to come do not shift: 1234567 becomes
    // 1234,567, then 1,234,567.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return n < 0 ? "-" + digits : digits;
}

float BoardList::viewportHeight() const {
    return gameObject().size().y;
}

void BoardList::Show(std::vector<ListedRow> rows, const std::optional<BoardRow>& me,
                     const std::string& myName) {
    rows_ = std::move(rows);
    me_ = me;
    myName_ = myName;
    mine_ = -1;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].mine) mine_ = static_cast<int>(i);
    }
    for (RowView& view : views) view.shows = -1;
    // Pin uses -1 for a player with no row, so a different mark is needed to make it write the
    // texts.
    pinned.shows = -2;  // filled again
    if (scroll) {
        // With no row of the player's, the copy stays at the bottom: the last row can scroll
        // up above it.
        const std::size_t lines = rows_.size() + (mine_ < 0 ? 1 : 0);
        scroll->contentHeight = kRowHeight * static_cast<float>(lines);
        scroll->JumpTo(0);
    }
    laidOutAt_ = -1;
    Layout();
}

bool BoardList::pinnedShown() const {
    return pinned.root && pinned.root->activeSelf();
}

void BoardList::ScrollToMine() {
    if (mine_ < 0 || !scroll) return;
    // The row's middle less half the viewport: row 10 in a viewport 880 high gives 924 - 440 =
    // 484.
    scroll->ScrollTo(kRowHeight * (static_cast<float>(mine_) + 0.5f) - viewportHeight() / 2);
}

void BoardList::LateUpdate() {
    if (!scroll || scroll->offset() != laidOutAt_) Layout();
}

// Each view shows the row whose index it is, counted round the views: a row that scrolls out
// at one end hands its view to the one coming in at the other.
void BoardList::Layout() {
    const float offset = scroll ? scroll->offset() : 0;
    laidOutAt_ = offset;
    const float height = viewportHeight();
    // Goes before the edges are worked out: they depend on whether, and at which end, the copy is
    // shown.
    Pin();
    // Rows fade out at the pinned copy's edge of it, rather than pass under the copy.
    const bool pinnedAt = pinnedShown();
    const float low = pinnedAt && !pinnedOnTop_ ? kRowHeight : 0;
    const float high = pinnedAt && pinnedOnTop_ ? height - kRowHeight : height;
    const int count = static_cast<int>(views.size());
    const int first = static_cast<int>(std::floor(offset / kRowHeight));
    for (int k = 0; k < count; ++k) {
        RowView& view = views[static_cast<std::size_t>(k)];
        if (!view.root) continue;
        // The index from first on that leaves k when divided by count: with 8 views and first 2,
        // view 2 shows row 2 and view 0 row 8. Adding count keeps the remainder from being
        // negative.
        const int index = first + ((k - first) % count + count) % count;
        const bool inList = index >= 0 && index < static_cast<int>(rows_.size());
        const float centre =
            height - (kRowHeight * static_cast<float>(index) - offset) - kRowHeight / 2;
        // Heights count up from the viewport's bottom. A row wholly between low and high has
        // inside at 0 or more and full alpha; 26.4 past an edge gives 0.5, and from 52.8 on it is
        // hidden.
        const float inside = std::min(centre - low, high - centre) - kRowHeight / 2;
        const float alpha = Smooth(1 + inside / (kRowHeight * kFade));
        view.root->SetActive(inList && alpha > 0);
        if (!inList || alpha <= 0) continue;
        if (view.shows != index) Fill(view, index);
        view.root->set_localPosition({view.root->size().x / 2, centre, 0});
        if (view.fade) view.fade->alpha = alpha;
    }
}

void BoardList::Fill(RowView& view, int index) {
    view.shows = index;
    const ListedRow& listed = rows_[static_cast<std::size_t>(index)];
    const bool gap = listed.kind == ListedRow::Kind::Gap;
    const BoardRow& row = listed.row;
    if (view.band) {
        view.band->sprite = listed.mine ? "button" : "rect";
        view.band->color = listed.mine        ? mineBand
                           : gap || index % 2 ? eng::Color{0, 0, 0, 0}
                                              : stripe;
    }
    // Ranks 1 to 3 index medals as 0 to 2; the check keeps other ranks, and the blank row of a
    // gap, out of the array.
    const bool medal = !gap && row.rank >= 1 && row.rank <= 3;
    if (view.medal) {
        view.medal->gameObject().SetActive(medal);
        if (medal) view.medal->color = medals[row.rank - 1];
    }
    if (view.rank) {
        view.rank->text = gap ? "" : Grouped(row.rank);
        view.rank->color = medal ? medalRankColor : listed.mine ? mineRankColor : rankColor;
    }
    if (view.name) view.name->text = gap ? "\u2022  \u2022  \u2022" : row.name;
    if (view.score) view.score->text = gap ? "" : Grouped(row.score);
}

// The player's row stays in sight: while the real one is wholly in view no copy is needed.
void BoardList::Pin() {
    if (!pinned.root) return;
    const float offset = scroll ? scroll->offset() : 0;
    const float height = viewportHeight();
    bool show = true;
    pinnedOnTop_ = false;
    if (mine_ >= 0) {
        const float top = kRowHeight * static_cast<float>(mine_) - offset;
        show = top < 0 || top + kRowHeight > height;
        pinnedOnTop_ = top < 0;
    }
    pinned.root->SetActive(show);
    if (!show) return;
    const float centre = pinnedOnTop_ ? height - kRowHeight / 2 : kRowHeight / 2;
    pinned.root->set_localPosition({pinned.root->size().x / 2, centre, 0});
    if (pinned.shows == mine_) return;
    pinned.shows = mine_;
    const BoardRow* row = mine_ >= 0 ? &rows_[static_cast<std::size_t>(mine_)].row
                          : me_      ? &*me_
                                     : nullptr;
    if (pinned.rank) pinned.rank->text = row ? Grouped(row->rank) : "\u2013";
    if (pinned.name) pinned.name->text = row ? row->name : myName_;
    if (pinned.score) pinned.score->text = row ? Grouped(row->score) : "no round yet";
}
