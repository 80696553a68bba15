#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "board/Int2dArray.h"
#include "platform/Engine.h"
#include "platform/services/OnlineServices.h"
#include "rules/Record.h"
#include "rules/Round.h"

class GMatrix;
class GShap;

// The round in play, held by the rules model, with its record: every change of the round is a
// move applied here, and the board, the tray and the storage slot show what the model holds.
// The board owns one. Which scene piece stands for which piece of the model is kept here too,
// so that a move can name its piece.
//
// The scene can also be changed by hand outside a move (a test that arranges a case puts
// pieces in the tray or fills cells); TakeEdits brings such changes into the model before it
// is asked anything, and starts the record afresh from that position.
class RoundKeeper {
  public:
    explicit RoundKeeper(GMatrix& board) : board_(board) {}
    RoundKeeper(const RoundKeeper&) = delete;
    RoundKeeper& operator=(const RoundKeeper&) = delete;

    bool InPlay() const { return round_.has_value(); }
    const rules::Round& round() const { return *round_; }  // only while InPlay()
    const rules::Record& record() const { return record_; }
    // The record's text, kept up to date move by move.
    std::string RecordText() const { return record_.TextWithMoves(moveTexts_); }
    // The round in play, or a fresh one on this launch's deal stream.
    const rules::Round& EnsureRound();

    // The board was emptied: no round until the next one begins. The launch's deal stream
    // keeps its place, so the next fresh round deals on from there.
    void Drop();
    // A round on this launch's deal stream with the game's rotations: on the empty board, or
    // taken up at a stored position (dealt anew when its tray is empty). A fresh round that
    // may be verified (`withTicket`) deals from its ticket's seed instead, when there is one.
    void Begin(std::optional<rules::Round::Position> at = std::nullopt, bool withTicket = false);
    // Every round begun from now on starts where the record does (a round played back),
    // whatever the launch's stream and the game's rotations.
    void StartRoundsAt(const rules::Record& record) { nextStart_ = record; }
    // A stored round, its record played back: it goes on with the same record and ticket.
    void Resume(const rules::Record& record, const rules::Round& round, std::string ticket = {});

    // Where a fresh round's ticket comes from: the one given for the next round (a daily
    // round's), or one of those kept ahead.
    using TicketSource = std::function<std::optional<eng::services::RoundTicket>()>;
    void SetTicketSource(TicketSource source) { ticketSource_ = std::move(source); }
    void UseTicketNext(eng::services::RoundTicket ticket) { nextTicket_ = std::move(ticket); }
    // The round in play's ticket, empty when it has none (it cannot be verified then).
    const std::string& ticket() const { return ticket_; }

    // Moves from the scene; each is recorded and stored at once. A refused move changes
    // nothing and is said in the log.
    std::optional<rules::Outcome> Place(GShap& piece, int x, int y);
    // Parks the piece in the storage slot: where it comes to rest, or nothing when refused.
    std::optional<eng::Vec2> Park(GShap& piece);
    // Takes the parked piece out of the slot, which counts as empty from then on.
    bool Take(GShap& piece);
    void SwitchRotateMode(bool on);
    void ClaimBonus(int points);
    void Grant(int points, int rotations);
    // The game's rotations, where they changed outside the round (the start screen's chest),
    // recorded as a grant.
    void FollowRotations(int rotations);
    // The finished round's record, with the score the game counted.
    rules::Record Finished(std::int64_t countedScore) const;

    void TakeEdits();
    // The board's units exactly as the model's cells: one per filled cell, in its colour and
    // place; the board's occupancy the same.
    void ShowBoard();
    // Pieces for the model's pieces that the scene does not show yet (a deal, a restore);
    // true when the tray got new pieces.
    bool ShowPieces();
    // Whether the pieces dealt last were dealt outside a move (a round begun, a change by
    // hand) and are not stored yet; asking takes the answer.
    bool DealToStore() { return std::exchange(unstoredDeal_, false); }
    // Counts the rounds begun or taken up, so that work for one round can tell it has gone.
    unsigned generation() const { return generation_; }

    static rules::Piece PieceOf(const GShap& piece);
    static rules::Shape ShapeOf(const Int2dArray& layout);
    // Where the model has the piece (a move's `from`), or -1; and the other way round.
    int SourceOf(const GShap& piece) const;
    GShap* PieceAt(int from) const;
    const std::vector<eng::Ref<GShap>>& loose() const { return loose_; }

  private:
    struct Shown {
        eng::Ref<GShap> piece;
        bool drawn = false;  // a piece was shown for the model's one (it may be gone since)
    };

    std::optional<rules::Outcome> Apply(const rules::Move& move);
    void Store();
    void MirrorCells();
    void Restart(const rules::Round::Position& from);
    void WriteMoveTexts();
    void NoteLaunchStream();
    std::int64_t NowMs() const;
    rules::Round::Start StartHere() const;
    bool TakeBoardEdits(rules::Round::Position& p) const;
    bool TakePieceEdits(rules::Round::Position& p);
    GShap& MakePiece(const rules::Piece& piece, eng::Object& parent);

    GMatrix& board_;
    std::optional<rules::Round> round_;
    rules::Record record_;
    std::string moveTexts_;  // the record's moves as text, joined by commas
    std::optional<std::uint64_t> launchPosition_;
    std::optional<rules::Record> nextStart_;
    TicketSource ticketSource_;
    std::optional<eng::services::RoundTicket> nextTicket_;
    std::string ticket_;  // where this launch's deals stand
    std::array<Shown, 3> tray_;
    Shown parked_;
    std::vector<eng::Ref<GShap>> loose_;
    // The board's cells as last read, and what they showed: most frames they are the same.
    mutable std::vector<int> cellsSeen_;
    mutable std::uint64_t shownSeen_ = 0;
    mutable int widthSeen_ = 0;
    bool unstoredDeal_ = false;
    unsigned generation_ = 0;
    double clockStart_ = 0;    // the game time the record's clock was taken up at
    std::int64_t msBase_ = 0;  // the record's time then
};
