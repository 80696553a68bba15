#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

class GameManager;

// The start screen's daily round: today's deal, the same for every player, counted on the
// Today board by each player's best round of the day. The button says the player's best of
// today and its rank when the board knows them, and why it cannot start when there is no
// ticket for it (offline).
class DailyButton : public eng::Behaviour {
  public:
    eng::Ref<eng::Label> caption;  // under the button's title
    eng::Ref<GameManager> game;

    static constexpr const char* kInvite = "THE SAME PIECES FOR EVERYONE TODAY";
    static constexpr const char* kOffline = "TODAY'S ROUND NEEDS THE LEADERBOARD";

    void Press();

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void ShowStanding();
    bool asking_ = false;
    int readySubscription_ = 0;
};
