#pragma once
#include <cstddef>

#include "app/Player.h"
#include "platform/Engine.h"
#include "rules/Record.h"

namespace eng::ads {
class HouseAds;
}

namespace app {

// Plays a recorded round back in the scene, at the pace it was played: the round starts where
// the record starts, and each move is made, when its time comes, through the Player's
// gestures (taps to turn a piece, a drag to drop or park it, a click on the rotate button), so
// the game shows it as it showed the player. The end-of-round bonus is booked as the reward
// slider books it.
class ReplayPlayer : public eng::Behaviour {
  public:
    rules::Record record;

    // Starts the gestures of one move; false when the scene has nothing to make it with.
    static bool Perform(Player& player, const rules::Move& move);
    bool done() const { return next_ >= record.moves.size(); }

  protected:
    void Start() override;
    void Update() override;

  private:
    bool PressPlay();
    bool MakeDue();
    static void Book(const rules::Move& move);

    Player* player_ = nullptr;
    eng::Ref<eng::ads::HouseAds> houseAds_;
    bool started_ = false;
    std::size_t next_ = 0;
    double roundStart_ = 0;
};

}  // namespace app
