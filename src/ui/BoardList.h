#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Widgets.h"
#include "platform/services/OnlineServices.h"

class ScrollView;

// A row of a board as the list shows it: a player's, or the gap between the top of the
// board and the player's own neighbourhood far below it.
struct ListedRow {
    enum class Kind { Player, Gap };
    Kind kind = Kind::Player;
    eng::services::BoardRow row;
    bool mine = false;
};

// The top of a board with the player's neighbourhood after it: each player once, in rank
// order; a gap where ranks are left out between the two.
std::vector<ListedRow> ListRows(const std::vector<eng::services::BoardRow>& top,
                                const std::vector<eng::services::BoardRow>& around,
                                const std::string& myId);

// "12,480": thousands apart, as the list shows scores and ranks.
std::string Grouped(std::int64_t n);

// The objects of one row: its band, a medal for the first three, rank, name and score.
struct RowView {
    eng::Ref<eng::Object> root;
    eng::Ref<eng::DisplayGroup> fade;
    eng::Ref<eng::Image> band;
    eng::Ref<eng::Image> medal;
    eng::Ref<eng::Label> rank;
    eng::Ref<eng::Label> name;
    eng::Ref<eng::Label> score;
    int shows = -1;  // the index of the row it shows; -1 none
};

// A board's rows in a scrolling viewport. Only the rows in view have objects: a few row
// views, laid out again from the scroll offset each frame it changes, so a list of any length
// costs the same to draw. Rows fade out as they pass either edge. The player's own row is
// highlighted; while it is out of view a copy of it is pinned to the edge it is beyond, and
// a player with no round on the board gets one saying so, at the bottom.
class BoardList : public eng::Behaviour {
  public:
    static constexpr float kRowHeight = 88;
    // The look, set by the scene: the player's band, every other row's stripe, the ranks'
    // colour (on the player's band, on a medal), and the first three's medals.
    eng::Color mineBand, stripe, rankColor, mineRankColor, medalRankColor;
    eng::Color medals[3];
    eng::Ref<ScrollView> scroll;
    std::vector<RowView> views;  // the row views, children of this viewport
    RowView pinned;              // the pinned copy of the player's row, over the rest

    // The rows to show and the player's row when the board has one (else `myName`, with no
    // rank). The list starts at its top.
    void Show(std::vector<ListedRow> rows, const std::optional<eng::services::BoardRow>& me,
              const std::string& myName);
    const std::vector<ListedRow>& rows() const { return rows_; }
    int mine() const { return mine_; }  // the player's row's index, or -1
    // The pinned copy is shown, and at the top (else at the bottom).
    bool pinnedShown() const;
    bool pinnedOnTop() const { return pinnedOnTop_; }
    // Glides the list to put the player's row in the middle.
    void ScrollToMine();

  protected:
    void LateUpdate() override;

  private:
    void Layout();
    void Fill(RowView& view, int index);
    void Pin();
    float viewportHeight() const;

    std::vector<ListedRow> rows_;
    std::optional<eng::services::BoardRow> me_;
    std::string myName_;
    int mine_ = -1;
    float laidOutAt_ = -1;  // the offset the views were laid out for; -1: lay them out again
    bool pinnedOnTop_ = false;
};
