// The leaderboard screen through the real scene: opened from the start screen's trophy, its
// boards answered from a table a few frames after they are asked for, driven by taps, drags,
// the wheel and keys.
#include "boards_fixture.h"
#include "services/OnlineLeaderBoard.h"

namespace {

using boards::Board;
using boards::Players;
using eng::services::BoardRow;
using eng::services::ServiceError;
using State = LeaderboardUi::State;

using Boards = BoardsFixture;

// `count` players, the player ("me", "Me Myself") among them at `rank`.
std::vector<BoardRow> PlayersWithMe(int count, int rank) {
    std::vector<BoardRow> rows = Players(count);
    rows[static_cast<std::size_t>(rank - 1)].playerId = "me";
    rows[static_cast<std::size_t>(rank - 1)].name = "Me Myself";
    return rows;
}

std::vector<std::int64_t> RanksListed(const BoardList& list) {
    std::vector<std::int64_t> ranks;
    for (const ListedRow& row : list.rows())
        ranks.push_back(row.kind == ListedRow::Kind::Gap ? -1 : row.row.rank);
    return ranks;
}

// Each answer has its own state, and until it comes the screen says that it is loading.
TEST_F(Boards, TheScreenSaysWhatTheAnswerWas) {
    struct Case {
        const char* what;
        std::optional<Board> board;  // none: the device's own leaderboard answers
        State state;
        const char* says;
        bool retry;
    };
    const Case cases[] = {
        {"a board", Board{Players(3), "2026-12-25", {}, {}}, State::Ready, "Racer 1", false},
        {"a board nobody is on yet", Board{{}, "2026-12-25", {}, {}}, State::Empty,
         "Nobody is on this board yet", false},
        {"no connection",
         Board{{}, "", ServiceError{ServiceError::Kind::Request, "unreachable"}, {}},
         State::Offline, "You are offline", true},
        {"the leaderboard kept on this device", std::nullopt, State::Offline, "You are offline",
         true},
        {"a refusal",
         Board{{}, "", ServiceError{ServiceError::Kind::Other, "the leaderboard answered 400"}, {}},
         State::Error, "The board could not be read", true},
    };
    services->delayFrames = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services->boards.erase("daily");
        if (c.board) services->boards["daily"] = *c.board;
        Click(*ui().startPanel()->FindChild("BoardsButton"));
        engine.StepFrames(10);  // faded in
        if (c.board) {          // the device's own leaderboard answers at once
            EXPECT_EQ(screen().state(), State::Loading);
            EXPECT_TRUE(Shows("Loading the board\u2026"));
        }
        Await([&] { return screen().state() != State::Loading; }, 60, "the answer");
        engine.StepFrames(12);
        EXPECT_EQ(screen().state(), c.state);
        EXPECT_TRUE(Shows(c.says));
        EXPECT_FALSE(Shows("Loading the board\u2026"));
        EXPECT_EQ(Shows("RETRY"), c.retry);
        engine.SendCommand(eng::Command::Back);
        engine.Step(kStep);
        EXPECT_FALSE(screen().gameObject().activeSelf()) << "Back closes it";
        EXPECT_TRUE(ui().startPanel()->activeSelf());
    }
}

TEST_F(Boards, RetryReadsTheBoardAgain) {
    services->boards["daily"] = {{}, "", ServiceError{ServiceError::Kind::Other, "busy"}, {}};
    OpenFromStart();
    ASSERT_EQ(screen().state(), State::Error);
    services->boards["daily"] = {Players(5), "2026-12-25", {}, {}};
    Click(*screen().failed->FindChild("Retry"));
    Await([&] { return screen().state() == State::Ready; }, 60, "the board read again");
    EXPECT_EQ(Drawn("Name").front(), "Racer 1");
    EXPECT_EQ(services->reads, 2);
}

// Each tab shows its own board (the day's, the week's, all time's), read once while the
// screen is open; the arrows left and right go through them too.
TEST_F(Boards, TheTabsSwitchBoards) {
    services->boards["daily"] = {Players(3), "2026-12-25", {}, {}};
    std::vector<BoardRow> week = Players(40);
    week[0].name = "Week Winner";
    services->boards["weekly"] = {week, "2026-W52", {}, {}};
    std::vector<BoardRow> best = Players(2, 900000);
    best[0].name = "Best Ever";
    services->boards["best"] = {best, "all", {}, {}};
    OpenFromStart();
    struct Case {
        const char* tab;
        const char* first;
        const char* period;
        const char* players;
    };
    const Case cases[] = {
        {"THIS WEEK", "Week Winner", "Week 52 of 2026", "40 players"},
        {"ALL TIME", "Best Ever", "The best rounds of all time", "2 players"},
        {"TODAY", "Racer 1", "25 December 2026 (UTC)", "3 players"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        Click(Tab(c.tab));
        Await([&] { return screen().state() == State::Ready; }, 60, "the tab's board");
        EXPECT_EQ(Drawn("Name").front(), c.first);
        EXPECT_TRUE(Shows(c.period));
        EXPECT_TRUE(Shows(c.players));
    }
    EXPECT_EQ(services->reads, 3) << "today's board was kept from the opening";
    engine.SendCommand(eng::Command::Right);
    engine.Step(kStep);
    EXPECT_EQ(screen().tab(), LeaderboardUi::Tab::Week);
    EXPECT_EQ(Drawn("Name").front(), "Week Winner");
    engine.SendCommand(eng::Command::Left);
    engine.SendCommand(eng::Command::Left);
    engine.Step(kStep);
    EXPECT_EQ(screen().tab(), LeaderboardUi::Tab::AllTime) << "round from the first to the last";
    EXPECT_EQ(services->reads, 3);
}

// The player far below the top: the top 100, a gap, the five above and the five below; the
// player's row stays in sight, pinned to the bottom, however the list is scrolled, until the
// real one comes into view.
TEST_F(Boards, ThePlayersRowStaysInSightWhileTheListScrolls) {
    services->boards["daily"] = {PlayersWithMe(400, 250), "2026-12-25", {}, {}};
    OpenFromStart();
    std::vector<std::int64_t> expected;
    for (int r = 1; r <= 100; ++r) expected.push_back(r);
    expected.push_back(-1);
    for (int r = 245; r <= 255; ++r) expected.push_back(r);
    EXPECT_EQ(RanksListed(list()), expected);
    ASSERT_EQ(RanksInView().front(), "1");
    for (int drag = 0; drag < 40 && list().pinnedShown(); ++drag) {
        ASSERT_FALSE(list().pinnedOnTop());
        ASSERT_EQ(list().pinned.rank->text, "250");
        ASSERT_EQ(list().pinned.name->text, "Me Myself");
        DragList(500);
        Settle();
    }
    std::vector<std::string> inView = RanksInView();
    EXPECT_NE(std::find(inView.begin(), inView.end(), "250"), inView.end())
        << "the real row took over from the pinned copy";
    EXPECT_FALSE(list().pinnedShown());
    engine.SendCommand(eng::Command::End);
    engine.Step(kStep);
    Settle();
    inView = RanksInView();
    EXPECT_EQ(inView.back(), "255") << "the list ends five below the player";
    EXPECT_FALSE(list().pinnedShown());
    const RowView& mine =
        list().views[static_cast<std::size_t>(list().mine()) % list().views.size()];
    EXPECT_EQ(mine.rank->text, "250");
    EXPECT_EQ(mine.band->sprite, "button") << "highlighted";
    engine.SendCommand(eng::Command::Home);
    engine.Step(kStep);
    Settle();
    EXPECT_TRUE(list().pinnedShown()) << "pinned again at the top of the list";
}

// The player in the top ten: the row is in view at first; scrolled past, its copy is pinned to
// the top; a tap on the copy brings the real row back into the middle.
TEST_F(Boards, APlayerNearTheTopIsPinnedAboveAndATapBringsTheRowBack) {
    services->boards["daily"] = {PlayersWithMe(120, 7), "2026-12-25", {}, {}};
    OpenFromStart();
    EXPECT_EQ(list().mine(), 6);
    EXPECT_FALSE(list().pinnedShown());
    DragList(900);
    Settle();
    ASSERT_TRUE(list().pinnedShown());
    EXPECT_TRUE(list().pinnedOnTop());
    EXPECT_EQ(list().pinned.rank->text, "7");
    Click(*list().pinned.root);
    Settle();
    EXPECT_FALSE(list().pinnedShown());
    const std::vector<std::string> inView = RanksInView();
    EXPECT_NE(std::find(inView.begin(), inView.end(), "7"), inView.end());
}

TEST_F(Boards, APlayerWithNoRoundOnTheBoardIsPinnedWithTheirName) {
    services->boards["daily"] = {Players(30), "2026-12-25", {}, {}};
    OpenFromStart();
    ASSERT_TRUE(list().pinnedShown());
    EXPECT_EQ(list().pinned.name->text, OnlineLeaderBoard::Instance->rounds().Name());
    EXPECT_EQ(list().pinned.score->text, "no round yet");
}

// A list of 100 rows of 88 units, scrolled by the keys (a row, a page, the ends) and by the
// wheel (a notch is one and a half rows), each gliding to its place.
TEST_F(Boards, KeysAndTheWheelScrollTheList) {
    services->boards["daily"] = {Players(100), "2026-12-25", {}, {}};
    OpenFromStart();
    const float row = BoardList::kRowHeight;
    const float page = scroll().viewportHeight() - row;
    const float end = scroll().maxOffset();
    ASSERT_FLOAT_EQ(end, 101 * row - scroll().viewportHeight())
        << "a row more than the board, above the pinned copy of a player with no round";
    using eng::Command;
    struct Case {
        std::vector<Command> keys;
        float wheel;  // notches, away from the player
        float offset;
    };
    const Case cases[] = {
        {{Command::Down}, 0, row},
        {{Command::Down, Command::Down, Command::Down}, 0, 4 * row},
        {{Command::Up}, 0, 3 * row},
        {{Command::PageDown}, 0, 3 * row + page},
        {{Command::End}, 0, end},
        {{Command::Down}, 0, end},
        {{}, 2, end - 3 * row},
        {{Command::Home}, 0, 0},
        {{}, 1, 0},
        {{}, -1, 1.5f * row},
        {{Command::PageUp}, 0, 0},
    };
    for (const Case& c : cases) {
        for (Command k : c.keys) engine.SendCommand(k);
        if (c.wheel != 0) engine.input().Wheel(ListCentre(), {0, c.wheel});
        engine.Step(kStep);
        Settle();
        EXPECT_NEAR(scroll().offset(), c.offset, 0.01f)
            << c.keys.size() << " keys, " << c.wheel << " notches";
    }
    // The wheel turns what is under the pointer: over the tabs, the list stays.
    engine.input().Wheel(app::Player::ScreenCenter(Tab("TODAY")), {0, -3});
    engine.StepFrames(30);
    EXPECT_FLOAT_EQ(scroll().offset(), 0);
}

// A drag past either end stretches the list and lets it spring back; a fling glides on past
// where the finger left it and stops at the end.
TEST_F(Boards, ADragPastAnEndSpringsBackAndAFlingStopsAtTheEnd) {
    services->boards["daily"] = {Players(100), "2026-12-25", {}, {}};
    OpenFromStart();
    DragList(-300);  // down from the top
    EXPECT_LT(scroll().offset(), -100) << "stretched";
    EXPECT_GT(scroll().offset(), -300) << "by less than the finger moved";
    Settle();
    EXPECT_FLOAT_EQ(scroll().offset(), 0);
    DragList(600);
    const float left = scroll().offset();
    Settle();
    EXPECT_GT(scroll().offset(), left + 200) << "it glides on";
    for (int i = 0; i < 10; ++i) DragList(800);
    Settle();
    EXPECT_FLOAT_EQ(scroll().offset(), scroll().maxOffset());
    EXPECT_EQ(RanksInView().back(), "100");
}

// Over the end screen the keys are the list's: a piece of the tray would not move under it,
// and Back closes the screen, leaving the end screen as it was.
TEST_F(Boards, OverTheEndScreenTheKeysAreTheListsAndBackLeavesTheEndScreen) {
    services->boards["daily"] = {Players(100), "2026-12-25", {}, {}};
    ui().ShowUi({ui().endPanel(), ui().inGamePanel()});
    engine.Step(kStep);
    Click(*ui().endPanel()->FindChild("Card")->FindChild("Boards"));
    Await([&] { return screen().state() == State::Ready; }, 60, "the board");
    engine.SendCommand(eng::Command::PickFirst);
    engine.SendCommand(eng::Command::Down);
    engine.Step(kStep);
    Settle();
    EXPECT_NEAR(scroll().offset(), BoardList::kRowHeight, 0.01f);
    engine.SendCommand(eng::Command::Back);
    engine.Step(kStep);
    EXPECT_FALSE(screen().gameObject().activeSelf());
    EXPECT_TRUE(ui().endPanel()->activeSelf());
    Click(*ui().endPanel()->FindChild("Card")->FindChild("Boards"));
    EXPECT_TRUE(screen().gameObject().activeSelf());
    ui().ShowUi({ui().inGamePanel()});  // a new round
    engine.StepFrames(2);
    EXPECT_FALSE(screen().gameObject().activeSelf()) << "it goes with the screen it lay over";
}

// Answers that come after the screen moved on (another tab chosen, the screen closed) are not
// shown.
TEST_F(Boards, ALateAnswerForAnotherTabIsNotShown) {
    services->boards["daily"] = {Players(3), "2026-12-25", {}, {}};
    std::vector<BoardRow> week = Players(3);
    week[0].name = "Week Winner";
    services->boards["weekly"] = {week, "2026-W52", {}, {}};
    services->delayFrames = 30;
    Click(*ui().startPanel()->FindChild("BoardsButton"));
    Click(Tab("THIS WEEK"));
    engine.StepFrames(60);
    ASSERT_EQ(screen().state(), State::Ready);
    EXPECT_EQ(screen().tab(), LeaderboardUi::Tab::Week);
    EXPECT_EQ(Drawn("Name").front(), "Week Winner");
}

}  // namespace

// A slow start-up: the player is signed in two seconds after launch.
class BoardsAtLaunch : public BoardsFixture {
  protected:
    BoardsAtLaunch() { startUpFrames = 120; }
};

// The trophy pressed before the player is signed in: the screen waits for the sign-in and
// then reads the board with the player's own row, instead of saying it could not be read.
TEST_F(BoardsAtLaunch, TheBoardOpenedBeforeTheSignInIsReadOnceItIsDone) {
    services->boards["daily"] = {PlayersWithMe(30, 12), "2026-12-25", {}, {}};
    Await([&] { return ui().startPanel()->FindChild("BoardsButton")->activeInHierarchy(); }, 60,
          "the start screen");
    ASSERT_FALSE(engine.services().IsSignedIn());
    Click(*ui().startPanel()->FindChild("BoardsButton"));
    ASSERT_TRUE(screen().gameObject().activeSelf());
    engine.StepFrames(30);
    EXPECT_EQ(screen().state(), State::Loading);
    EXPECT_FALSE(engine.services().IsSignedIn());
    Await([&] { return screen().state() != State::Loading; }, 300, "the board's answer");
    EXPECT_TRUE(engine.services().IsSignedIn());
    EXPECT_EQ(screen().state(), State::Ready);
    EXPECT_EQ(services->reads, 1) << "read once, after the sign-in";
    engine.StepFrames(12);
    EXPECT_TRUE(Shows("Me Myself")) << "the player's own row is there";
}
