#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/Engine.h"
#include "state/RoundState.h"
#include "state/RoundsFile.h"

class GMatrix;
class RoundKeeper;

// What the game keeps of a round, written from the rules model in one write with the score
// as soon as a move is made, so that a kill leaves the round as it was before a move or after
// it: the board's occupancy as one line of digits under "BoardState" (BoardText), the units'
// colours with the tray and the parked piece under "RoundState", and the round's record under
// "RoundRecord". At the start of a round the record is played back and the round goes on from
// it when all three agree; otherwise the board comes back from its text (and its colours,
// tray and parked piece from the round text when that holds up), the pieces dealt anew where
// it does not. A finished round's record goes to rounds.jsonl.
class SaveManager : public eng::Behaviour {
  public:
    static constexpr const char* kKey = "BoardState";
    static constexpr const char* kRecordKey = "RoundRecord";
    static constexpr const char* kTicketKey = "RoundTicket";

    static eng::Ref<SaveManager> instance;  // the first one created; later ones leave it
    std::string saveString;                 // the board text last built or loaded

    void MakeSave();
    void LoadSave();
    // Places one unit at column x, row y through a one-unit piece, as a restore.
    eng::Task CreateAndPlace(int x, int y);

    // The round as dealt, before a move is made on it: stored without a board text.
    void SaveDeal();
    void ForgetRound();  // a finished round leaves only its board behind
    // The finished round's record, with the score the game counts now, to rounds.jsonl, and
    // to the leaderboard when it has a ticket (`final`: no bonus can come any more).
    void KeepFinishedRound(bool final);
    RoundsFile& rounds();

  protected:
    void Awake() override;

  private:
    void StoreRound(const char* logPrefix);
    bool ResumeRecord(RoundKeeper& keeper, const std::string& boardText);
    std::optional<std::string> RefuseRecord(const rules::Record& record,
                                            const std::string& boardText,
                                            rules::Round& round) const;
    void ResumeRound(RoundKeeper& keeper, const std::string& boardText);
    std::optional<RoundState> ReadRound(const GMatrix& board, const std::string& boardText) const;
    void ShowRound(RoundKeeper& keeper, bool restored);

    std::unique_ptr<RoundsFile> rounds_;
};
