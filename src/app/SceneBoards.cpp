/*
 * Builds the leaderboard screen and the field for the player's name. BuildBoardsPanel lays out a
 * full-canvas panel from top to bottom: title, tabs, two caption lines, a well and a close button.
 * The well holds both the scrolling list from BuildList and the message panes from BuildPanes, and
 * the LeaderboardUi gets references to them so that it can choose what shows. The panel starts
 * inactive and is opened by the trophy buttons put on the start and end panels.
 */
#include <cmath>
#include <string>

#include "app/SceneKit.h"
#include "app/SceneParts.h"
#include "app/Style.h"
#include "ui/BoardList.h"
#include "ui/GameUI.h"
#include "ui/LeaderboardUi.h"
#include "ui/NameField.h"
#include "ui/ScrollView.h"

namespace app {

using namespace kit;
namespace s = style;

namespace {

constexpr float kRow = BoardList::kRowHeight;
// The list's well and, inside it, the rows' viewport. Rows fade out over 0.6 of a row past the
// viewport's edges, into the well's margins. The bottom keeps clear of a banner ad (150).
constexpr float kWellTop = 530, kWellBottom = 330, kWellSide = 50;
// The close button is 124 high, so centred here it covers 183 to 307: above the banner's 150 and
// below the well, which starts at 330.
constexpr float kCloseY = 245;
constexpr float kViewTop = 120, kViewBottom = 44, kViewSide = 18;
// On a canvas 1080 wide this is 1080 - 100 - 36 = 944, the width within which a row's columns are
// placed.
constexpr float kViewWidth = s::kCanvasWidth - 2 * kWellSide - 2 * kViewSide;
constexpr float kViewHeight = s::kCanvasHeight - kWellTop - kWellBottom - kViewTop - kViewBottom;

// A row's objects: band, medal, rank, name, score, as BoardList fills them.
RowView BuildRow(eng::Object& viewport, bool pinned) {
    RowView view;
    // Sets the pinned row's object names apart from those of the scrolling rows: MyRow, MyRank,
    // MyName, MyScore.
    const std::string mine = pinned ? "My" : "";
    eng::Object& row = Node(viewport, mine + "Row", {kViewWidth / 2, 0}, {kViewWidth, kRow});
    view.root = eng::Ref<eng::Object>(row);
    view.fade = eng::Ref<eng::DisplayGroup>(row.AddBehaviour<eng::DisplayGroup>());
    eng::Object& band = Fill(row, "Band", 4, 4, 4, 4);
    // A plain row's band starts invisible and leaves presses to the list behind it; the pinned one
    // is blue and takes them, for its own button.
    view.band = eng::Ref<eng::Image>(AddImage(band, pinned ? "button" : "rect",
                                              pinned ? s::kButtonBlue : s::kInvisible, pinned));
    eng::Object& cells = Fill(row, "Columns");  // placed from the row's lower-left corner
    // Created before the rank and centred on the same 78, so the rank's number is drawn on top of
    // it.
    eng::Object& medal = Node(cells, "Medal", {78, kRow / 2}, {62, 62});
    view.medal = eng::Ref<eng::Image>(AddImage(medal, "circle", s::kAccent));
    medal.SetActive(false);
    view.rank =
        eng::Ref<eng::Label>(AddLabel(Node(cells, mine + "Rank", {78, kRow / 2}, {150, kRow}), "",
                                      36, s::kTextDim, eng::TextAlign::Center, true));
    view.name = eng::Ref<eng::Label>(
        AddLabel(Node(cells, mine + "Name", {170, kRow / 2}, {470, kRow}, {0, 0.5f}), "", 42,
                 s::kText, eng::TextAlign::Left));
    // Held by its right edge, 28 from the row's end. At a row width of 944 it covers 656 to 916,
    // clear of the name, which runs from 170 to 640.
    view.score = eng::Ref<eng::Label>(
        AddLabel(Node(cells, mine + "Score", {kViewWidth - 28, kRow / 2}, {260, kRow}, {1, 0.5f}),
                 "", 42, s::kText, eng::TextAlign::Right, true));
    return view;
}

BoardList& BuildList(eng::Object& well) {
    // The same side margins as the viewport below, so a caption and its column can share one x.
    eng::Object& header = Fill(well, "Header", kViewSide, 0, kViewSide, 0);
    const float y = s::kCanvasHeight - kWellTop - kWellBottom - 58;
    AddLabel(Node(header, "RankCaption", {78, y}, {150, 50}), "RANK", 28, s::kTextDim,
             eng::TextAlign::Center, true);
    AddLabel(Node(header, "NameCaption", {170, y}, {300, 50}, {0, 0.5f}), "PLAYER", 28, s::kTextDim,
             eng::TextAlign::Left, true);
    AddLabel(Node(header, "ScoreCaption", {kViewWidth - 28, y}, {260, 50}, {1, 0.5f}), "SCORE", 28,
             s::kTextDim, eng::TextAlign::Right, true);
    eng::Object& viewport = Fill(well, "Rows", kViewSide, kViewBottom, kViewSide, kViewTop);
    AddImage(viewport, "rect", s::kInvisible, true);  // a press anywhere on the list scrolls it
    ScrollView& scroll = viewport.AddBehaviour<ScrollView>();
    scroll.rowHeight = kRow;
    BoardList& list = viewport.AddBehaviour<BoardList>();
    list.scroll = eng::Ref<ScrollView>(scroll);
    list.mineBand = s::kButtonBlue;
    list.stripe = eng::Color::Rgb(255, 255, 255, 0.045f);
    list.rankColor = s::kTextDim;
    list.mineRankColor = s::kText;
    list.medalRankColor = s::kBackground;
    list.medals[0] = s::kAccent;
    list.medals[1] = eng::Color::Rgb(200, 210, 230);
    list.medals[2] = eng::Color::Rgb(218, 142, 88);
    // A fixed number of row objects, whatever the board's length: those that fill the viewport and
    // two more for rows partly past its edges. A height of 896 and rows of 100 would give 9 + 2 =
    // 11.
    const int views = static_cast<int>(std::ceil(kViewHeight / kRow)) + 2;
    for (int i = 0; i < views; ++i) list.views.push_back(BuildRow(viewport, false));
    // Made last, so it is drawn over the scrolling rows it may cover.
    list.pinned = BuildRow(viewport, true);
    list.pinned.rank->color = s::kText;
    eng::Ref<BoardList> ref(list);
    list.pinned.root->AddBehaviour<eng::Button>().AddListener([ref] {
        if (ref) ref->ScrollToMine();
    });
    return list;
}

// What the well says instead of a list: a headline, a line under it, and a Retry if asked.
eng::Object& Pane(eng::Object& well, const std::string& name, const std::string& headline,
                  const std::string& line, LeaderboardUi* retry) {
    eng::Object& pane = Fill(well, name);
    AddLabel(Anchored(pane, "Headline", {0.5f, 0.5f}, {0, 60}, {860, 80}), headline, 50, s::kText,
             eng::TextAlign::Center, true);
    AddLabel(Anchored(pane, "Line", {0.5f, 0.5f}, {0, -10}, {860, 60}), line, 36, s::kTextDim);
    if (retry) {
        eng::Object& button = Anchored(pane, "Retry", {0.5f, 0.5f}, {0, -140}, {400, 120});
        // The plain pointer holds because the pane lies under the panel that carries the
        // LeaderboardUi, so both go together.
        AddButton(button, "button", s::kButton, [retry] { retry->Retry(); });
        TextChild(button, "Text", "RETRY", 50, s::kText, true);
    }
    // The panes share the same place in the well, so they start hidden and one at a time is meant
    // to show.
    pane.SetActive(false);
    return pane;
}

void BuildPanes(eng::Object& well, LeaderboardUi& screen) {
    eng::Object& loading = Pane(well, "Loading", "", "Loading the board\u2026", nullptr);
    eng::Object& ring = Anchored(loading, "Ring", {0.5f, 0.5f}, {0, 80}, {130, 130});
    eng::Image& ringImage = AddImage(ring, "ring", s::kAccent);
    ringImage.fillMethod = eng::FillMethod::Radial;
    // A quarter of the ring is left out; a full circle would not be seen to turn.
    ringImage.fillAmount = 0.75f;
    screen.loading = eng::Ref<eng::Object>(loading);
    screen.spinner = eng::Ref<eng::Object>(ring);
    eng::Object& empty = Pane(well, "Empty", "Nobody is on this board yet",
                              "Finish a round to be the first", nullptr);
    AddImage(Anchored(empty, "Trophy", {0.5f, 0.5f}, {0, 200}, {150, 150}), "trophy",
             eng::Color{1, 1, 1, 0.5f});
    screen.empty = eng::Ref<eng::Object>(empty);
    // Only the offline and failed panes get a Retry: asking again can help there, while an empty
    // board is a proper answer.
    screen.offline = eng::Ref<eng::Object>(Pane(well, "Offline", "You are offline",
                                                "The boards need the leaderboard server", &screen));
    screen.failed = eng::Ref<eng::Object>(
        Pane(well, "Failed", "The board could not be read", "Try again in a moment", &screen));
}

void BuildTabs(eng::Object& panel, LeaderboardUi& screen) {
    const eng::Vec2 top{0.5f, 1};
    AddImage(Anchored(panel, "TabTrack", top, {0, -345}, {990, 112}), "slider_track",
             s::kGaugeTrack);
    // Starts under the first tab at -325, and is created before the tabs so that their text is
    // drawn over it.
    eng::Object& marker = Anchored(panel, "TabMarker", top, {-325, -345}, {320, 92});
    AddImage(marker, "button", s::kButtonBlue);
    screen.tabMarker = eng::Ref<eng::Object>(marker);
    // The order must match LeaderboardUi::Tab, because the index is cast to it below.
    const char* const names[] = {"TODAY", "THIS WEEK", "ALL TIME"};
    for (int i = 0; i < 3; ++i) {
        // Centres fall at -325, 0 and 325; tabs 320 wide leave 5 between them.
        eng::Object& tab = Anchored(panel, std::string("Tab") + names[i], top,
                                    {-325.0f + 325.0f * static_cast<float>(i), -345}, {320, 100});
        const auto chosen = static_cast<LeaderboardUi::Tab>(i);
        eng::Button& button =
            AddButton(tab, "rect", s::kInvisible, [&screen, chosen] { screen.Select(chosen); });
        screen.tabs[static_cast<std::size_t>(i)] = eng::Ref<eng::Button>(button);
        screen.tabLabels[static_cast<std::size_t>(i)] =
            eng::Ref<eng::Label>(TextChild(tab, "Text", names[i], 38, s::kTextDim, true));
    }
    screen.tabText = s::kTextDim;
    screen.chosenTabText = s::kText;
}

// A trophy on a round button, which opens the leaderboard screen.
void TrophyButton(eng::Object& parent, const std::string& name, eng::Vec2 anchor, eng::Vec2 offset,
                  float size, LeaderboardUi& screen) {
    eng::Object& button = Anchored(parent, name, anchor, offset, {size, size});
    // These buttons sit outside the leaderboard panel, so they hold a reference that is tested at
    // each press.
    AddButton(button, "button_round", s::kButtonBlue, [ref = eng::Ref<LeaderboardUi>(screen)] {
        if (ref) ref->Open();
    });
    AddImage(Node(button, "Icon", {0, 6}, {size * 0.6f, size * 0.6f}), "trophy",
             eng::Color{1, 1, 1, 1});
}

}  // namespace

void BuildBoardsPanel(SceneRefs& refs) {
    eng::Object& panel = Fill(*refs.canvas, "Leaderboard");
    AddImage(panel, "background", s::kBackground, true);
    LeaderboardUi& screen = panel.AddBehaviour<LeaderboardUi>();
    screen.fadeIn = eng::Ref<eng::DisplayGroup>(panel.AddBehaviour<eng::DisplayGroup>());
    const eng::Vec2 top{0.5f, 1};
    AddImage(Anchored(panel, "Trophy", top, {0, -90}, {96, 96}), "trophy", eng::Color{1, 1, 1, 1});
    AddLabel(Anchored(panel, "Title", top, {0, -200}, {1000, 110}), "LEADERBOARD", 84, s::kText,
             eng::TextAlign::Center, true);
    BuildTabs(panel, screen);
    screen.period = eng::Ref<eng::Label>(
        AddLabel(Anchored(panel, "Period", top, {0, -437}, {1000, 56}), "", 36, s::kText));
    screen.players = eng::Ref<eng::Label>(
        AddLabel(Anchored(panel, "Players", top, {0, -484}, {1000, 46}), "", 30, s::kTextDim));
    eng::Object& well = Fill(panel, "Well", kWellSide, kWellBottom, kWellSide, kWellTop);
    AddImage(well, "board", s::kBoard);
    // The list is built before the panes, so a pane is drawn over it.
    BoardList& list = BuildList(well);
    screen.list = eng::Ref<BoardList>(list);
    screen.scroll = list.scroll;
    BuildPanes(well, screen);
    eng::Object& close = Anchored(panel, "Close", {0.5f, 0}, {0, kCloseY}, {440, 124});
    AddButton(close, "button", s::kButtonBlue, [&screen] { screen.Close(); });
    TextChild(close, "Text", "CLOSE", 56, s::kText, true);
    screen.hosts = {eng::Ref<eng::Object>(refs.ui->startPanel()),
                    eng::Ref<eng::Object>(refs.ui->endPanel())};
    TrophyButton(*refs.ui->startPanel(), "BoardsButton", {1, 1}, {-110, -110}, 150, screen);
    TrophyButton(Part(*refs.ui->endPanel(), "Card"), "Boards", {0, 1}, {90, -90}, 110, screen);
    panel.SetActive(false);
    refs.ui->leaderboardUi = eng::Ref<LeaderboardUi>(screen);
}

// Lays out a caption, an input and a message line around the height y, measured from the card's
// centre. The caption spans -410 to -190 and the input -170 to 390, leaving 20 between them; the
// message sits 78 lower.
void BuildNameField(eng::Object& card, float y) {
    AddLabel(Anchored(card, "NameCaption", {0.5f, 0.5f}, {-300, y}, {220, 80}), "Name", 52,
             s::kText, eng::TextAlign::Left);
    eng::Object& o = Anchored(card, "PlayerName", {0.5f, 0.5f}, {110, y}, {560, 100});
    eng::TextInput& input = o.AddBehaviour<eng::TextInput>();
    input.fontSize = 44;
    input.align = eng::TextAlign::Left;
    input.maxLength = 16;
    NameField& name = o.AddBehaviour<NameField>();
    name.field = eng::Ref<eng::TextInput>(input);
    name.message = eng::Ref<eng::Label>(AddLabel(
        Anchored(card, "NameMessage", {0.5f, 0.5f}, {0, y - 78}, {800, 50}), "", 32, s::kTextDim));
    name.hintColor = s::kTextDim;
    name.keptColor = s::kButton;
    name.faultColor = s::kButtonRed;
}

}  // namespace app
