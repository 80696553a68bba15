#pragma once
#include <functional>
#include <optional>

#include "app/Player.h"
#include "platform/Engine.h"

class GShap;
namespace eng::ads {
class HouseAds;
}

namespace app {

// The built-in player of --autoplay: presses play, places pieces with a greedy rule (prefer
// drops that clear lines, then snug fits), parks a piece when nothing else fits, and starts
// a new round after game over, so headless runs cover whole rounds. It closes advertisements
// as a person would (once their countdown allows, a rewarded one now and then early), and
// sometimes stops the end screen's reward slider and claims the bonus, so long runs pass
// through every ad path. It acts only through the Player's gestures, and every choice comes
// from the engine's seeded random source.
class AutoPlayer : public eng::Behaviour {
  public:
    struct Move {
        eng::Ref<GShap> piece;
        eng::Vec2Int cell;
        int score = 0;
    };
    static std::optional<Move> BestMove();
    // Answers the advertisement in front, if any, as a person would: once it can be closed
    // (a rewarded one now and then early, when `early` says so). True while one is in front:
    // nothing behind it can be touched then. `houseAds` keeps the scene's house ads once found
    // (searching every behaviour for them at each decision was most of a decision's cost).
    static bool CloseAds(Player& player, eng::Ref<eng::ads::HouseAds>& houseAds,
                         const std::function<bool(int oneIn)>& early);

    int thinkFrames = 20;  // pause between moves, so a run looks like play
    // Drops and parkings still to make (none: no end); at 0 the player only presses play
    // and answers panels, so a script can leave a round at a chosen point.
    std::optional<long long> movesLeft;

  protected:
    void Start() override;
    void Update() override;

  private:
    bool ClickIfShown(const char* panelName, const char* buttonName);
    bool Chance(int oneIn);

    bool TakeReward();
    void PlayRound();
    void CountMove();

    Player* player_ = nullptr;
    int wait_ = 0;
    int popupWaits_ = 0;  // decisions spent waiting on the reward popup's advertisement
    eng::Ref<eng::ads::HouseAds> houseAds_;
};

}  // namespace app
