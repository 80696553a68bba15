#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

class GMatrix;
class GShap;

// Keyboard play, on the board: the keys of play (platform/Commands.h) pick a piece of the
// tray or the parked one, move it over the board cell by cell, turn it in rotate mode, drop
// or park it, or put it back. The piece makes each of these through its own moves, the ones a
// drag makes, so the preview and the rules are the drag's.
//
// Keys act only while the round is in front (nothing covers the board); a piece lifted by keys
// goes back when something comes in front, when the pointer presses anywhere, and on Back,
// which it takes before the round's own Back (the settings).
class KeyPlay : public eng::Behaviour {
  public:
    eng::Ref<eng::Label> helpLine;  // shown the first time a key of play is used
    float helpSeconds = 8;

    GShap* lifted() const;
    eng::Vec2Int at() const { return at_; }  // the board cell under the lifted piece's first unit
    void PutBack();

  protected:
    bool OnCommand(eng::Command command) override;
    void Update() override;

  private:
    GMatrix& board() const;
    bool RoundInFront() const;
    void ShowHelpOnce();
    void Pick(GShap* piece);
    GShap* Parked() const;
    void Move(eng::Vec2Int by);
    void Turn();
    void SwitchRotateMode();
    eng::Vec2Int StartingCell(const GShap& piece) const;
    eng::Vec2Int Clamped(eng::Vec2Int at, const GShap& piece) const;

    eng::Ref<GShap> piece_;
    eng::Vec2Int at_;
    bool helpShown_ = false;
};
