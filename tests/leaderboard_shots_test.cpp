// Pictures of the leaderboard screen (the day's board with the player far below the top,
// scrolled; loading; offline) and of the settings' name field, drawn by the desktop renderer.
// BP_SHOTS_DIR keeps them for looking at.
#include "boards_fixture.h"
#include "screen_shots.h"
#include "ui/NameField.h"

namespace {

using boards::Players;
using eng::services::BoardRow;
using eng::services::ServiceError;

using LeaderboardShots = ShotsOf<BoardsFixture>;

// Names repeat every 15 rows. The player replaces the row at index 249, which is rank 250 counted
// from one, and takes over that row's score so that the order made by Players still holds.
std::vector<BoardRow> ABoard() {
    std::vector<BoardRow> rows = Players(400, 48210);
    const char* const names[] = {"Mira",   "Tobias K",  "quietfox", "Ana-Lucia", "B_Rex",
                                 "Jun 22", "Hollis",    "Petra",    "Wren",      "Okonkwo",
                                 "Sol",    "Lindqvist", "Ives_3",   "Magda",     "Teo"};
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].name = names[i % 15];
    rows[249] = {"me", "Sam the Great", rows[249].score, 250};
    return rows;
}

TEST_F(LeaderboardShots, TheDaysBoardWithThePlayerFarBelow) {
    services->boards["daily"] = {ABoard(), "2026-12-25", {}, {}};
    OpenFromStart();
    // The drag moves the list off its first rows, so the player's name found below comes from the
    // pinned row and not from row 250 scrolling into view.
    DragList(260);
    Settle();
    eng::DrawList list = Shoot("leaderboard");
    EXPECT_TRUE(Shows(list, "LEADERBOARD"));
    EXPECT_TRUE(Shows(list, "Sam the Great")) << "pinned";
    EXPECT_TRUE(Shows(list, "TODAY"));
}

TEST_F(LeaderboardShots, TheEndOfTheBoardAroundThePlayer) {
    services->boards["daily"] = {ABoard(), "2026-12-25", {}, {}};
    OpenFromStart();
    // The End command takes the list to its last rows without a long drag; the text looked for
    // afterwards is the player's own rank.
    engine.SendCommand(eng::Command::End);
    engine.Step(kStep);
    Settle();
    eng::DrawList list = Shoot("leaderboard_neighbours");
    EXPECT_TRUE(Shows(list, "250"));
}

TEST_F(LeaderboardShots, LoadingAndOffline) {
    // The answer is held back for 100 frames and only 20 are stepped before the picture, so the
    // board is still loading when it is drawn.
    services->delayFrames = 100;
    services->boards["daily"] = {ABoard(), "2026-12-25", {}, {}};
    Click(*ui().startPanel()->FindChild("BoardsButton"));
    engine.StepFrames(20);
    EXPECT_TRUE(Shows(Shoot("leaderboard_loading"), "Loading the board\u2026"));
    // The shorter delay is set before the tab is clicked, so that the weekly request is answered
    // within the ten frames stepped. Only the weekly board carries the error.
    services->delayFrames = 1;
    services->boards["weekly"] = {{}, "", ServiceError{ServiceError::Kind::Request, "down"}, {}};
    Click(Tab("THIS WEEK"));
    engine.StepFrames(10);
    EXPECT_TRUE(Shows(Shoot("leaderboard_offline"), "You are offline"));
}

TEST_F(LeaderboardShots, TheNameFieldSayingWhyANameIsNotKept) {
    ui().StartGame(true);
    engine.StepFrames(5);
    ui().settingsPanel()->SetActive(true);
    engine.Step(kStep);
    eng::Object& field = *ui().settingsPanel()->FindChild("Card")->FindChild("PlayerName");
    Click(field);
    // The two escaped bytes are one letter in UTF-8, an e with two dots. Both it and the
    // exclamation mark fall outside the permitted characters.
    engine.input().TypeText("Zo\xC3\xAB!");
    engine.input().Submit();
    engine.StepFrames(3);
    eng::DrawList list = Shoot("settings_name");
    EXPECT_TRUE(Shows(list, "Not kept: only letters A-Z, digits, spaces, - and _"));
}

}  // namespace
