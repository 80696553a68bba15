#pragma once
#include <deque>
#include <functional>
#include <vector>

#include "platform/Engine.h"

class GShap;

namespace app {

// Plays like a person, through pointer input only: presses a piece, drags it past the drag
// threshold over a few frames and releases it where its cell (0, 0) lands on a chosen board
// cell; or parks it in the storage slot, taps it, or clicks a button. One pointer event per
// frame, so the engine sees a real gesture.
class Player : public eng::Behaviour {
  public:
    static constexpr int kDragFrames = 18;  // about 0.3 s: longer than a tap in rotate mode
    static constexpr float kDetour = 60;    // closer than this to the slot, parking goes round

    void Drop(GShap& piece, eng::Vec2Int cell);
    void Park(GShap& piece);
    // Drags the piece out of the storage slot and lets it go over the tray: out of the slot,
    // neither parked again nor dropped.
    void TakeOut(GShap& piece);
    void Tap(GShap& piece);
    void Click(eng::Object& target);
    bool busy() const { return !steps_.empty(); }

    // Where a piece must be released for its cell (0, 0) to land on a board cell.
    static eng::Vec2 ReleasePointFor(const GShap& piece, eng::Vec2Int cell);
    static eng::Vec2 ScreenCenter(const eng::Object& o);

  protected:
    void Update() override;

  private:
    enum class Kind { Press, Move, Release, Later };
    struct Step {
        Kind kind;
        eng::Vec2 point;
        // Later: the gesture's steps, worked out when its turn comes (after the taps before
        // it have turned the piece, say).
        std::function<std::vector<Step>()> steps;
    };
    static std::vector<Step> Gesture(eng::Vec2 from, eng::Vec2 to, int frames);
    void Then(std::vector<Step> steps);

    std::deque<Step> steps_;
};

// Runs frames until the player's gestures are done (and a few more for them to settle).
void PlayOut(eng::Engine& engine, Player& player, int settleFrames = 2);

}  // namespace app
