#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "state/RoundState.h"

class GMatrix;
class GShap;

// The board save: the board's occupancy as one line of digits under "BoardState" (BoardText),
// written one second after each placement and at a return to the start screen, and rebuilt
// at the start of a round.
//
// Beside it, written at the same moments, the rest of a round in play (RoundState): the
// units' colours, the tray and the parked piece, so that a relaunch resumes exactly; without
// it, or with a text that does not hold up, the board comes back in one colour and the
// pieces are dealt anew. Each deal is stored too, on its own, so that leaving before the next
// placement cannot swap the tray; where no board is stored yet, the round is on the empty one.
class SaveManager : public eng::Behaviour {
  public:
    static constexpr const char* kKey = "BoardState";

    static eng::Ref<SaveManager> instance;  // the first one created; later ones leave it
    std::string saveString;                 // the board text last built or loaded

    void MakeSave();
    void LoadSave();
    // Places one unit at column x, row y through a one-unit piece, as a restore.
    eng::Task CreateAndPlace(int x, int y);

    void SaveSoon();     // MakeSave one second from now (after a drop or a parking)
    void SaveDeal();     // the tray has dealt: the round is stored once it agrees with the board
    void CancelSaves();  // the saves still to come are dropped
    void ForgetRound();  // a finished round leaves only its board behind
    // The round in play as it stands; nothing while a unit or a piece is not yet complete.
    std::optional<RoundState> CaptureRound() const;

  protected:
    void Awake() override;

  private:
    static bool RoundInPlay();
    void SaveRound();
    bool SaveRoundAlone();
    eng::Task SaveDealtRound(unsigned deal);
    void ResumeRound(const GMatrix& board, const std::string& boardText);
    std::optional<RoundState> ReadRound(const GMatrix& board, const std::string& boardText) const;
    bool RestorePieces(const RoundState& round);
    eng::Task ReportRestoredRound(std::string board);

    std::vector<std::optional<eng::Color>> restoredColours_;  // by board-text position
    unsigned deals_ = 0;                                      // the latest deal's number
};
