#pragma once
#include <string>

#include "platform/Engine.h"

// The board save: the board's occupancy as one line of digits under "BoardState", written
// one second after each placement and at a return to the start screen, and rebuilt at the
// start of a round. The text runs column by column from column 0, each column from row 0
// (the bottom) upward: the cell in column i, row j is character i * rows + j.
class SaveManager : public eng::Behaviour {
  public:
    static constexpr const char* kKey = "BoardState";

    static eng::Ref<SaveManager> instance;  // the first one created; later ones leave it
    std::string saveString;                 // the board text last built or loaded

    void MakeSave();
    void LoadSave();
    // Places one unit at column x, row y through a one-unit piece, as a restore.
    eng::Task CreateAndPlace(int x, int y);

  protected:
    void Awake() override;
};
