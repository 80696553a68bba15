#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Widgets.h"
#include "platform/services/OnlineServices.h"
#include "ui/BoardList.h"

class ScrollView;

// The leaderboard screen, over the start screen or the end screen: the boards of verified
// rounds other players see, a tab each (Today, This week, All time: the server's "daily",
// "weekly" and "best"), each the top of the board with the player's own neighbourhood after
// it. A board is read when its tab is first chosen after the screen opens, and kept until it
// closes. Until its answer comes the screen says it is loading; then it shows the list, or
// says the board is empty, that the game is offline, or that the board could not be read,
// with a Retry. Back closes it; the arrow keys, Page Up, Page Down, Home and End scroll it,
// left and right change the tab, and nothing beneath it sees a key while it is open.
class LeaderboardUi : public eng::Behaviour {
  public:
    enum class Tab { Today, Week, AllTime };
    enum class State { Loading, Ready, Empty, Offline, Error };
    static constexpr int kTopRows = 100;
    static constexpr int kAround = 5;
    static const char* BoardName(Tab tab);

    // Set by the scene.
    std::array<eng::Ref<eng::Button>, 3> tabs;
    std::array<eng::Ref<eng::Label>, 3> tabLabels;
    eng::Ref<eng::Object> tabMarker;  // glides under the chosen tab
    eng::Ref<BoardList> list;
    eng::Ref<ScrollView> scroll;
    eng::Ref<eng::Object> loading, empty, offline, failed;  // what the screen says instead
    eng::Ref<eng::Object> spinner;                          // turns while it loads
    eng::Ref<eng::Label> period;                            // the day, the week, all time
    eng::Ref<eng::Label> players;                           // how many are on the board
    eng::Ref<eng::DisplayGroup> fadeIn;                     // the screen's own, as it opens
    eng::Color tabText, chosenTabText;
    // The screens it lies over: it closes when neither is shown any longer.
    std::vector<eng::Ref<eng::Object>> hosts;

    void Open();
    void Close();
    void Select(Tab tab);
    void Retry();
    Tab tab() const { return tab_; }
    State state() const { return state_; }

    bool OnCommand(eng::Command command) override;

  protected:
    void Update() override;

  private:
    struct Shown {
        State state = State::Loading;
        std::vector<ListedRow> rows;
        std::optional<eng::services::BoardRow> me;
        std::string period;
        std::int64_t players = 0;
    };
    struct Answer {
        std::optional<eng::services::ServiceError> error;
        eng::services::BoardView view;
    };
    // One reading of a board: the top and, for a signed-in player, their neighbourhood.
    struct Reading {
        std::uint64_t generation = 0;
        Tab tab = Tab::Today;
        bool wantsAround = false;
        std::optional<Answer> top, around;
    };

    void Load(Tab tab);
    void Answered(const Reading& reading);
    Shown Made(const Reading& reading) const;
    void Present(const Shown& shown);
    void ShowState(State state);
    void MoveTabMarker(float dt);

    Tab tab_ = Tab::Today;
    State state_ = State::Loading;
    std::uint64_t generation_ = 0;  // answers to an older reading are let go
    std::map<Tab, Shown> kept_;
    bool waitsForStartUp_ = false;  // a board to read once the player is signed in
    float openedFor_ = 0;           // seconds the screen has been open
};
