/*
 * Reads score boards from an online service and puts one at a time on screen. A tab choice either
 * presents a kept result or starts a reading, whose one or two answers gather in a shared record
 * until the set is complete; then they are merged into one result, kept if it succeeded, and
 * presented. A generation number, raised by each load, close and switch to a kept board, makes
 * answers to earlier readings fall away. The per-frame update runs the fade, spinner and tab
 * marker, and starts the load that was put off during sign-in.
 */
#include "ui/LeaderboardUi.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/Log.h"
#include "services/OnlineLeaderBoard.h"
#include "ui/ScrollView.h"

using eng::services::BoardView;
using eng::services::ServiceError;

namespace {

constexpr float kFadeInSeconds = 0.18f;
constexpr float kTurnsPerSecond = 1.1f;  // the loading ring's
constexpr float kMarkerRate = 16.0f;     // the tab marker covers this share of its way per 1/k s
// Caps what one frame may add to the animations: after a long stall the 0.18 s fade still takes at
// least two frames.
constexpr float kLongestStep = 0.1f;

// The length test comes first, so the iterators never pass the end of a short string.
bool Digits(const std::string& s, std::size_t at, std::size_t count) {
    return at + count <= s.size() &&
           std::all_of(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// "2026-12-25" as "25 December 2026 (UTC)", "2026-W52" as "Week 52 of 2026", "all" as the
// best rounds ever; anything else the server may send says nothing.
std::string PeriodText(const std::string& period) {
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    if (period == "all") return "The best rounds of all time";
    if (period.size() == 10 && Digits(period, 0, 4) && period[4] == '-' && Digits(period, 5, 2) &&
        period[7] == '-' && Digits(period, 8, 2)) {
        // The digits were checked above, so stoi cannot throw, and it drops a leading zero: "05"
        // reads as 5.
        const int month = std::stoi(period.substr(5, 2));
        const int day = std::stoi(period.substr(8, 2));
        // The month indexes kMonths, so 00 or 13 must be turned away here.
        if (month < 1 || month > 12 || day < 1 || day > 31) return "";
        return std::to_string(day) + " " + kMonths[month - 1] + " " + period.substr(0, 4) +
               " (UTC)";
    }
    if (period.size() == 8 && Digits(period, 0, 4) && period.substr(4, 2) == "-W" &&
        Digits(period, 6, 2)) {
        return "Week " + std::to_string(std::stoi(period.substr(6, 2))) + " of " +
               period.substr(0, 4);
    }
    return "";
}

// Zero also stands for a board that was not read, so it gives no text rather than "0 players".
std::string PlayersText(std::int64_t players) {
    if (players <= 0) return "";
    return Grouped(players) + (players == 1 ? " player" : " players");
}

// The player is being signed in: what is read now would be read without them.
bool StartingUp() {
    const OnlineLeaderBoard* client = OnlineLeaderBoard::Instance.get();
    return client && client->startingUp();
}

std::string MyName() {
    OnlineLeaderBoard* board = OnlineLeaderBoard::Instance.get();
    return board ? board->rounds().Name() : "";
}

}  // namespace

const char* LeaderboardUi::BoardName(Tab tab) {
    switch (tab) {
        case Tab::Today:
            return "daily";
        case Tab::Week:
            return "weekly";
        case Tab::AllTime:
            return "best";
    }
    return "daily";
}

// The last chosen tab stays chosen from one opening to the next. The marker is put straight under
// it, so that it glides only on later changes. With kept_ emptied, the closing Select always ends
// in a Load.
void LeaderboardUi::Open() {
    kept_.clear();  // each opening reads the boards afresh
    openedFor_ = 0;
    if (fadeIn) fadeIn->alpha = 0;
    gameObject().SetActive(true);
    if (tabMarker && tabs[static_cast<int>(tab_)]) {
        const eng::Vec3 to = tabs[static_cast<int>(tab_)]->gameObject().localPosition();
        tabMarker->set_localPosition({to.x, tabMarker->localPosition().y, 0});
    }
    Select(tab_);
}

void LeaderboardUi::Close() {
    ++generation_;  // what is still on its way is for nobody
    waitsForStartUp_ = false;
    gameObject().SetActive(false);
}

// Showing a kept board must also raise the generation: otherwise a reading still under way for the
// tab just left would replace it when its answers came. Load raises it itself.
void LeaderboardUi::Select(Tab tab) {
    tab_ = tab;
    for (int i = 0; i < 3; ++i) {
        if (tabLabels[i])
            tabLabels[i]->color = i == static_cast<int>(tab) ? chosenTabText : tabText;
    }
    auto kept = kept_.find(tab);
    if (kept != kept_.end()) {
        ++generation_;
        waitsForStartUp_ = false;
        Present(kept->second);
        return;
    }
    Load(tab);
}

void LeaderboardUi::Retry() {
    kept_.erase(tab_);
    Load(tab_);
}

// The two requests share one Reading, which their callbacks keep alive, and either may answer
// first. The callbacks test self because the screen may be gone by then.
void LeaderboardUi::Load(Tab tab) {
    ShowState(State::Loading);
    ++generation_;
    // Opened in the first moments after launch: read once the player is signed in, with
    // their own row, rather than fail without them.
    waitsForStartUp_ = StartingUp();
    // The screen stays in Loading, and Update calls Load again once the start-up is over.
    if (waitsForStartUp_) return;
    eng::services::OnlineServices& services = engine().services();
    auto reading = std::make_shared<Reading>();
    reading->generation = generation_;
    reading->tab = tab;
    // Set before the first request goes out, so that an early answer for the top already knows
    // whether to wait for the second.
    reading->wantsAround = services.IsSignedIn();
    eng::Ref<LeaderboardUi> self(this);
    services.GetBoard(BoardName(tab), kTopRows,
                      [self, reading](std::optional<ServiceError> error, BoardView view) {
                          reading->top = Answer{std::move(error), std::move(view)};
                          if (self) self->Answered(*reading);
                      });
    if (!reading->wantsAround) return;
    services.GetBoardAround(BoardName(tab), kAround,
                            [self, reading](std::optional<ServiceError> error, BoardView view) {
                                reading->around = Answer{std::move(error), std::move(view)};
                                if (self) self->Answered(*reading);
                            });
}

// Both answers in: the board, with or without the player's neighbourhood (a failed read of it
// leaves the player's row unknown), or what kept the board from being read.
void LeaderboardUi::Answered(const Reading& reading) {
    // Runs once per answer; only the call that completes the set goes further. A failed top still
    // waits for the neighbourhood when one was asked for.
    if (reading.generation != generation_ || !reading.top) return;
    if (reading.wantsAround && !reading.around) return;
    Shown shown = Made(reading);
    // Failures are not kept, so choosing the tab again reads the board again.
    if (shown.state == State::Ready || shown.state == State::Empty) kept_[reading.tab] = shown;
    Present(shown);
}

// Needs reading.top to be set, which Answered has checked. A failed top returns early with no
// rows, period or count.
LeaderboardUi::Shown LeaderboardUi::Made(const Reading& reading) const {
    Shown shown;
    const Answer& top = *reading.top;
    if (top.error) {
        eng::Log::Info(std::string("The ") + BoardName(reading.tab) +
                       " board is not read: " + top.error->message);
        shown.state =
            top.error->kind == ServiceError::Kind::Request ? State::Offline : State::Error;
        return shown;
    }
    std::vector<eng::services::BoardRow> around;
    if (reading.around && reading.around->error) {
        eng::Log::Info(std::string("The player's row on the ") + BoardName(reading.tab) +
                       " board is not read: " + reading.around->error->message);
    } else if (reading.around) {
        around = reading.around->view.rows;
        shown.me = reading.around->view.me;
    }
    std::vector<eng::services::BoardRow> rows = top.view.rows;
    if (rows.size() > static_cast<std::size_t>(kTopRows)) rows.resize(kTopRows);
    // The neighbourhood is the player's and up to kAround either side, however many came.
    if (shown.me) {
        // With kAround at 5, a player ranked 250 keeps ranks 245 to 255.
        const std::int64_t rank = shown.me->rank;
        std::erase_if(around, [rank](const eng::services::BoardRow& r) {
            return r.rank < rank - kAround || r.rank > rank + kAround;
        });
    } else {
        // Without the player's own row there is no rank to measure from, so only the top is
        // listed.
        around.clear();
    }
    const std::string myId = shown.me ? shown.me->playerId : engine().services().PlayerId();
    shown.rows = ListRows(rows, around, myId);
    shown.period = top.view.period;
    // The count is never less than the rows received, before the cut to kTopRows: a count of 0
    // with 40 rows gives 40.
    shown.players = std::max(top.view.count, static_cast<std::int64_t>(top.view.rows.size()));
    shown.state = shown.rows.empty() ? State::Empty : State::Ready;
    return shown;
}

// A failed reading passes through here too: its empty fields clear the list and both labels. The
// list is filled before ShowState makes it visible.
void LeaderboardUi::Present(const Shown& shown) {
    if (list) list->Show(shown.rows, shown.me, MyName());
    if (period) period->text = PeriodText(shown.period);
    if (players) players->text = PlayersText(shown.players);
    ShowState(shown.state);
}

// Each of the five objects is active in just one state, so switching one on switches the others
// off.
void LeaderboardUi::ShowState(State state) {
    state_ = state;
    if (state == State::Loading) {
        if (period) period->text = "";
        if (players) players->text = "";
    }
    if (list) list->gameObject().SetActive(state == State::Ready);
    if (loading) loading->SetActive(state == State::Loading);
    if (empty) empty->SetActive(state == State::Empty);
    if (offline) offline->SetActive(state == State::Offline);
    if (failed) failed->SetActive(state == State::Error);
}

bool LeaderboardUi::OnCommand(eng::Command command) {
    using eng::Command;
    switch (command) {
        case Command::Back:
            Close();
            return true;
        case Command::Left:
            // Adding 2 modulo 3 steps back one tab without going negative: from Today, 0, it gives
            // 2, AllTime.
            Select(static_cast<Tab>((static_cast<int>(tab_) + 2) % 3));
            return true;
        case Command::Right:
            Select(static_cast<Tab>((static_cast<int>(tab_) + 1) % 3));
            return true;
        default:
            if (scroll && state_ == State::Ready) scroll->Key(command);
            return true;  // the screen covers the game: nothing beneath takes a key
    }
}

void LeaderboardUi::Update() {
    const bool hosted = std::any_of(hosts.begin(), hosts.end(), [](const eng::Ref<eng::Object>& h) {
        return h && h->activeInHierarchy();
    });
    // With no hosts set, the screen stays open until it is told to close.
    if (!hosts.empty() && !hosted) {
        Close();
        return;
    }
    // Unscaled time keeps the screen moving while the game's time is slowed or stopped.
    const float dt = std::min(engine().time().unscaledDeltaTime, kLongestStep);
    openedFor_ += dt;
    if (fadeIn && fadeIn->alpha < 1) fadeIn->alpha = std::min(1.0f, openedFor_ / kFadeInSeconds);
    if (spinner && state_ == State::Loading) {
        // At 0.5 s the angle is -360 * 1.1 * 0.5 = -198 degrees; fmod keeps it within one turn.
        const float degrees = -360.0f * kTurnsPerSecond * openedFor_;
        spinner->set_localRotation(eng::Quat::AngleAxis(std::fmod(degrees, 360.0f), {0, 0, 1}));
    }
    MoveTabMarker(dt);
    // Load sets the flag anew from StartingUp, so this does not repeat each frame.
    if (waitsForStartUp_ && !StartingUp()) Load(tab_);
}

// The exponential makes the glide independent of the frame rate: at 1/60 s a step covers about 23%
// of what is left. It would never quite arrive, so within half a unit the marker snaps to the tab,
// and the equality test then ends the work.
void LeaderboardUi::MoveTabMarker(float dt) {
    const auto& chosen = tabs[static_cast<int>(tab_)];
    if (!tabMarker || !chosen) return;
    const eng::Vec3 at = tabMarker->localPosition();
    const float to = chosen->gameObject().localPosition().x;
    if (at.x == to) return;
    float x = at.x + (to - at.x) * (1 - std::exp(-kMarkerRate * dt));
    if (std::fabs(to - x) < 0.5f) x = to;
    tabMarker->set_localPosition({x, at.y, at.z});
}
