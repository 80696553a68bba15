#include "state/SaveManager.h"

#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/RoundKeeper.h"
#include "board/ShapOfNumber.h"
#include "board/UnitColour.h"
#include "platform/Prefs.h"
#include "platform/Templates.h"
#include "platform/services/BoardAnswers.h"
#include "services/OnlineLeaderBoard.h"
#include "state/BoardText.h"
#include "state/GameManager.h"

eng::Ref<SaveManager> SaveManager::instance;

namespace {
constexpr int kOneUnitPiece = 3;  // the catalogue key of the single-unit piece
constexpr double kPieceStartWait = 0.01;

// The board text of an empty board: what a round stands on before anything is placed.
std::string EmptyBoardText(const GMatrix& board) {
    return std::string(static_cast<size_t>(board.mColumn) * board.mRow, '0');
}

std::string BoardTextOf(const rules::Grid& grid) {
    std::string text;
    for (int i = 0; i < grid.width(); ++i) {
        for (int j = 0; j < grid.height(); ++j) text += grid.Filled(i, j) ? '1' : '0';
    }
    return text;
}
}  // namespace

void SaveManager::Awake() {
    if (!instance) instance = this;
}

RoundsFile& SaveManager::rounds() {
    if (!rounds_) rounds_ = std::make_unique<RoundsFile>(engine());
    return *rounds_;
}

// ---- storing ----

void SaveManager::MakeSave() {
    saveString.clear();
    GMatrix* board = GMatrix::matrix();
    if (!board || !board->blockPrincipal) {
        eng::Log::Info("MakeSave: no board");
        return;
    }
    RoundKeeper& keeper = board->keeper();
    keeper.TakeEdits();
    saveString = keeper.InPlay()
                     ? BoardTextOf(keeper.round().grid())
                     : BoardText::Of(board->blockPrincipal->matrix, board->mColumn, board->mRow);
    eng::Log::Info("FromSave: " + saveString);
    engine().prefs().SetString(GameManager::SlotKey(kKey), saveString);
    StoreRound("RoundFromSave: ");
}

void SaveManager::SaveDeal() {
    StoreRound("RoundFromDeal: ");
}

// The round text and the record beside the board: only a round in play is kept to go on
// with; a finished one leaves its record to rounds.jsonl.
void SaveManager::StoreRound(const char* logPrefix) {
    GMatrix* board = GMatrix::matrix();
    RoundKeeper* keeper = board ? &board->keeper() : nullptr;
    if (!keeper || !keeper->InPlay() || GameManager::gameEnded) {
        ForgetRound();
        return;
    }
    if (keeper->round().over()) {
        ForgetRound();
        KeepFinishedRound(false);
        return;
    }
    const std::string text = RoundState::Of(keeper->round()).Text();
    eng::Log::Info(logPrefix + text);
    eng::Prefs& prefs = engine().prefs();
    prefs.SetString(GameManager::SlotKey(RoundState::kKey), text);
    prefs.SetString(GameManager::SlotKey(kRecordKey), keeper->RecordText());
    if (keeper->ticket().empty()) {
        prefs.DeleteKey(GameManager::SlotKey(kTicketKey));
    } else {
        prefs.SetString(GameManager::SlotKey(kTicketKey), keeper->ticket());
    }
}

void SaveManager::ForgetRound() {
    for (const char* key : {RoundState::kKey, kRecordKey, kTicketKey})
        engine().prefs().DeleteKey(GameManager::SlotKey(key));
}

void SaveManager::KeepFinishedRound(bool final) {
    GMatrix* board = GMatrix::matrix();
    if (!board || !board->keeper().InPlay() || !board->keeper().round().over()) return;
    if (!GameManager::HasInstance()) return;
    const rules::Record finished = board->keeper().Finished(GameManager::Score());
    rounds().Keep(finished);
    // A round with a ticket goes to the leaderboard to be checked, once the bonus has had its
    // chance (the end screen is left, or the bonus booked).
    const std::string& ticket = board->keeper().ticket();
    if (OnlineLeaderBoard* online = OnlineLeaderBoard::Instance.get(); online && !ticket.empty())
        online->rounds().Finished(ticket, finished.Text(), final);
}

// ---- taking a round up again ----

void SaveManager::LoadSave() {
    eng::Log::Info("loadCalled");
    eng::Prefs& prefs = engine().prefs();
    GMatrix* board = GMatrix::matrix();
    const bool boardStored = prefs.HasKey(GameManager::SlotKey(kKey));
    if (boardStored) {
        saveString = prefs.GetString(GameManager::SlotKey(kKey));
        eng::Log::Info("FromLoad: " + saveString);
    }
    if (!board) {
        eng::Log::Info("LoadSave: no board");
        return;
    }
    RoundKeeper& keeper = board->keeper();
    std::string boardText = EmptyBoardText(*board);
    if (boardStored) {
        // A text saved for another board size would put units outside the board, and one
        // with other characters is damaged: start empty.
        std::string why;
        if (!BoardText::FilledCells(saveString, board->mColumn, board->mRow, why)) {
            eng::Log::Info("BoardState ignored: " + why);
            keeper.Begin();
            ShowRound(keeper, false);
            return;
        }
        boardText = saveString;
    }
    if (ResumeRecord(keeper, boardText)) return;
    if (!boardStored && !prefs.HasKey(GameManager::SlotKey(RoundState::kKey))) {
        keeper.Begin(std::nullopt, true);
        ShowRound(keeper, false);
        return;
    }
    ResumeRound(keeper, boardText);
}

// Why a stored record cannot be gone on with, or nothing when it can (`round` is then the
// round it plays back to).
std::optional<std::string> SaveManager::RefuseRecord(const rules::Record& record,
                                                     const std::string& boardText,
                                                     rules::Round& round) const {
    const GMatrix& board = *GMatrix::matrix();
    if (record.width != board.mColumn || record.height != board.mRow)
        return "it is for another board";
    const rules::Replay replay = rules::PlayBack(record, rules::Catalogue::Standard());
    if (!replay.ok())
        return "move " + std::to_string(*replay.refused) + ": " +
               std::string(rules::Why(replay.why));
    if (replay.round.over()) return "its round is over";
    eng::Prefs& prefs = engine().prefs();
    const std::string roundKey = GameManager::SlotKey(RoundState::kKey);
    if (!prefs.HasKey(roundKey) || prefs.GetString(roundKey) != RoundState::Of(replay.round).Text())
        return "it disagrees with the stored round";
    if (BoardTextOf(replay.round.grid()) != boardText) return "it disagrees with the stored board";
    if (GameManager::HasInstance() && replay.round.score() != GameManager::Score())
        return "it disagrees with the stored score";
    round = replay.round;
    return std::nullopt;
}

bool SaveManager::ResumeRecord(RoundKeeper& keeper, const std::string& boardText) {
    eng::Prefs& prefs = engine().prefs();
    const std::string recordKey = GameManager::SlotKey(kRecordKey);
    if (!prefs.HasKey(recordKey)) return false;
    std::string why;
    const std::optional<rules::Record> record =
        rules::Record::Parse(prefs.GetString(recordKey), rules::Catalogue::Standard(), why);
    rules::Round round = rules::Round(rules::Catalogue::Standard(), rules::Round::Start{});
    std::optional<std::string> refusal = record ? RefuseRecord(*record, boardText, round) : why;
    if (refusal) {
        eng::Log::Info("RoundRecord refused (" + *refusal + ")");
        return false;
    }
    std::string ticket = prefs.GetString(GameManager::SlotKey(kTicketKey), "");
    if (!eng::services::BoardAnswers::TicketIdLike(ticket)) ticket.clear();
    keeper.Resume(*record, round, ticket);
    ShowRound(keeper, true);
    return true;
}

// A round without a record that holds up: the board from its text, and the rest from the
// round text when that holds up (else the pieces are dealt anew).
void SaveManager::ResumeRound(RoundKeeper& keeper, const std::string& boardText) {
    const GMatrix& board = *GMatrix::matrix();
    std::optional<RoundState> round = ReadRound(board, boardText);
    const rules::Catalogue& pieces = rules::Catalogue::Standard();
    auto fits = [&](const std::optional<RoundState::Piece>& piece) {
        return !piece || (pieces.Has(piece->key) && piece->turns <= pieces[piece->key].turnCycle);
    };
    if (round && !(fits(round->tray[0]) && fits(round->tray[1]) && fits(round->tray[2]) &&
                   fits(round->storage))) {
        eng::Log::Info(
            "RoundState refused (a piece's turns do not fit its shape): the pieces "
            "are dealt anew");
        round.reset();
    }
    const int score = GameManager::HasInstance() ? GameManager::Score() : 0;
    if (round) {
        keeper.Begin(round->Position(board.mColumn, board.mRow, score));
    } else {
        // The board as its text says, in the one-unit piece's colour.
        RoundState plain;
        const std::uint32_t colour = pieces[kOneUnitPiece].colour;
        for (char c : boardText) {
            plain.cells.push_back(c == '1' ? std::optional(UnitColour::Of(colour)) : std::nullopt);
        }
        keeper.Begin(plain.Position(board.mColumn, board.mRow, score));
    }
    ShowRound(keeper, round.has_value());
}

// The stored round, when it holds up: in range, and coloured exactly where the board is filled.
std::optional<RoundState> SaveManager::ReadRound(const GMatrix& board,
                                                 const std::string& boardText) const {
    eng::Prefs& prefs = engine().prefs();
    const std::string roundKey = GameManager::SlotKey(RoundState::kKey);
    if (!prefs.HasKey(roundKey)) {
        eng::Log::Info("RoundState missing: the pieces are dealt anew");
        return std::nullopt;
    }
    const std::string text = prefs.GetString(roundKey);
    eng::Log::Info("RoundFromLoad: " + text);
    const size_t cells = static_cast<size_t>(board.mColumn) * board.mRow;
    const int kinds = rules::Catalogue::Standard().size();
    std::string why;
    std::optional<RoundState> round = RoundState::Parse(text, cells, kinds, why);
    if (round && !round->Matches(boardText)) {
        why = "its cells differ from the board's";
        round.reset();
    }
    if (!round) eng::Log::Info("RoundState refused (" + why + "): the pieces are dealt anew");
    return round;
}

// Draws what the model holds; a round taken up says so, and a fresh deal is stored at once.
void SaveManager::ShowRound(RoundKeeper& keeper, bool restored) {
    keeper.ShowBoard();
    keeper.ShowPieces();
    keeper.DealToStore();  // stored here, or taken up as stored
    if (restored) {
        eng::Log::Info("Round restored: " + RoundState::Of(keeper.round()).Text());
    } else {
        SaveDeal();
    }
}

eng::Task SaveManager::CreateAndPlace(int x, int y) {
    GMatrix* board = GMatrix::matrix();
    const eng::Template* prototype = ShapOfNumber::GetShap(kOneUnitPiece);
    eng::Object* first = board ? board->gameObject().child(0) : nullptr;
    eng::Object* container = first ? first->child(2) : nullptr;
    if (!prototype || !container) {
        eng::Log::Info("CreateAndPlace: no piece template or piece container");
        co_return;
    }
    eng::Object& piece = engine().templates().Instantiate(*prototype, container);
    eng::Ref<GShap> shap(piece.GetBehaviour<GShap>());
    co_await eng::WaitForSeconds{kPieceStartWait};
    // The board may have been reset (and the piece destroyed) during the wait.
    board = GMatrix::matrix();
    if (!shap || !board) co_return;
    board->PlaceInBlock(*shap, x, y, true);
}
