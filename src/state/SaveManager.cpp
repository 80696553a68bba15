#include "state/SaveManager.h"

#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/GShapCreator.h"
#include "board/GShapStorage.h"
#include "board/ShapOfNumber.h"
#include "platform/Prefs.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "state/BoardText.h"
#include "state/GameManager.h"

eng::Ref<SaveManager> SaveManager::instance;

namespace {
constexpr int kOneUnitPiece = 3;  // the catalogue key of the single-unit piece
constexpr double kPieceStartWait = 0.01;
constexpr double kSaveDelay = 1.0;
constexpr const char* kSaveCall = "MakeSave";  // the delayed call's name
constexpr int kRestoreFrames = 120;            // the restore's units are in place well before that

std::optional<RoundState::Piece> StoredPiece(const GShap* piece) {
    if (!piece || piece->catalogueKey < 0 || piece->startTurns < 0) return std::nullopt;
    return RoundState::Piece{piece->catalogueKey, piece->startTurns, piece->unitColor};
}

// The piece in the slot: the parked one, or one dragged out of it and not yet put anywhere.
const GShap* PieceInSlot(const GShapStorage& slot, const GShapCreator& tray) {
    if (const GShap* parked = slot.shap.get()) return parked;
    for (const GShap* piece : slot.gameObject().GetBehavioursInChildren<GShap>()) {
        if (piece != tray.shap1.get() && piece != tray.shap2.get() && piece != tray.shap3.get())
            return piece;
    }
    return nullptr;
}

// The board text of an empty board: what a round stands on before anything is placed.
std::string EmptyBoardText(const GMatrix& board) {
    return std::string(static_cast<size_t>(board.mColumn) * board.mRow, '0');
}
}  // namespace

void SaveManager::Awake() {
    if (!instance) instance = this;
}

void SaveManager::SaveSoon() {
    eng::Ref<SaveManager> self(this);
    Invoke(kSaveCall, kSaveDelay, [self] {
        if (self) self->MakeSave();
    });
}

void SaveManager::CancelSaves() {
    CancelInvoke(kSaveCall);
}

void SaveManager::MakeSave() {
    saveString.clear();
    GMatrix* board = GMatrix::matrix();
    if (!board || !board->blockPrincipal) {
        eng::Log::Info("MakeSave: no board");
        return;
    }
    saveString = BoardText::Of(board->blockPrincipal->matrix, board->mColumn, board->mRow);
    eng::Log::Info("FromSave: " + saveString);
    engine().prefs().SetString(kKey, saveString);
    SaveRound();
}

// Only a round in play is resumed: a finished one would end again at once.
bool SaveManager::RoundInPlay() {
    return GameManager::GameStart() && !GameManager::gameEnded;
}

void SaveManager::SaveRound() {
    std::optional<RoundState> round;
    if (RoundInPlay()) round = CaptureRound();
    if (!round) {
        ForgetRound();
        return;
    }
    std::string text = round->Text();
    eng::Log::Info("RoundFromSave: " + text);
    engine().prefs().SetString(RoundState::kKey, text);
}

// A deal is stored without waiting for the next placement's save. The board text is not
// written here (it is saved after placements only), so the round goes alone, and only once
// its board is the stored one: while a stored board is still being rebuilt it waits, and after
// a placement whose save is still due it leaves the storing to that save.
void SaveManager::SaveDeal() {
    if (RoundInPlay()) StartTask(SaveDealtRound(++deals_));
}

eng::Task SaveManager::SaveDealtRound(unsigned deal) {
    co_await eng::EndOfFrame{};  // the new pieces have started
    for (int frame = 0; frame < kRestoreFrames; ++frame) {
        // A later deal or the round's end takes over; a save still due stores the deal with
        // the board it stands on.
        if (deal != deals_ || !RoundInPlay() || SaveRoundAlone() || IsInvoking(kSaveCall))
            co_return;
        co_await eng::NextFrame{};
    }
}

// Writes the round without the board text when the two agree (no board stored yet reads as
// the empty board); false when they do not yet.
bool SaveManager::SaveRoundAlone() {
    GMatrix* board = GMatrix::matrix();
    std::optional<RoundState> round = board ? CaptureRound() : std::nullopt;
    if (!round) return false;
    eng::Prefs& prefs = engine().prefs();
    if (!round->Matches(prefs.HasKey(kKey) ? prefs.GetString(kKey) : EmptyBoardText(*board)))
        return false;
    std::string text = round->Text();
    eng::Log::Info("RoundFromDeal: " + text);
    prefs.SetString(RoundState::kKey, text);
    return true;
}

void SaveManager::ForgetRound() {
    engine().prefs().DeleteKey(RoundState::kKey);
}

std::optional<RoundState> SaveManager::CaptureRound() const {
    GMatrix* board = GMatrix::matrix();
    if (!board || !board->blockPrincipal || !board->shapCreator || !board->shapStorage)
        return std::nullopt;
    RoundState round;
    GBlock& block = *board->blockPrincipal;
    for (int i = 0; i < board->mColumn; ++i) {
        for (int j = 0; j < board->mRow; ++j) {
            if (block.matrix(i, j) == 0) {
                round.cells.emplace_back();
                continue;
            }
            GUnit* unit = block.GetUnit(i, j);
            eng::Image* image = unit ? unit->GetBehaviour<eng::Image>() : nullptr;
            if (!image) return std::nullopt;
            round.cells.emplace_back(image->color);
        }
    }
    GShapCreator& tray = *board->shapCreator;
    for (int k = 0; k < 3; ++k) {
        const GShap* piece = tray.slot(k).get();
        round.tray[static_cast<size_t>(k)] = StoredPiece(piece);
        if (piece && !round.tray[static_cast<size_t>(k)]) return std::nullopt;  // not started yet
    }
    const GShap* parked = PieceInSlot(*board->shapStorage, tray);
    round.storage = StoredPiece(parked);
    if (parked && !round.storage) return std::nullopt;
    return round;
}

void SaveManager::LoadSave() {
    eng::Log::Info("loadCalled");
    restoredColours_.clear();
    ++deals_;  // a deal made before the round's set-up is gone with the board's reset
    eng::Prefs& prefs = engine().prefs();
    GMatrix* board = GMatrix::matrix();
    if (!prefs.HasKey(kKey)) {
        // A round left before its first placement has no board text: it stands on the empty
        // board.
        if (board && prefs.HasKey(RoundState::kKey)) ResumeRound(*board, EmptyBoardText(*board));
        return;
    }
    saveString = prefs.GetString(kKey);
    eng::Log::Info("FromLoad: " + saveString);
    if (!board) {
        eng::Log::Info("LoadSave: no board");
        return;
    }
    // A text saved for another board size would put units outside the board, and one with
    // other characters is damaged: start empty.
    std::string why;
    const auto filled = BoardText::FilledCells(saveString, board->mColumn, board->mRow, why);
    if (!filled) {
        eng::Log::Info("BoardState ignored: " + why);
        return;
    }
    ResumeRound(*board, saveString);
    for (const eng::Vec2Int cell : *filled) StartTask(CreateAndPlace(cell.x, cell.y));
}

// Puts the stored round's pieces back and keeps its colours for the board's units.
void SaveManager::ResumeRound(const GMatrix& board, const std::string& boardText) {
    std::optional<RoundState> round = ReadRound(board, boardText);
    if (!round || !RestorePieces(*round)) return;
    restoredColours_ = round->cells;
    StartTask(ReportRestoredRound(boardText));
}

// The stored round, when it holds up: in range, and coloured exactly where the board is filled.
std::optional<RoundState> SaveManager::ReadRound(const GMatrix& board,
                                                 const std::string& boardText) const {
    eng::Prefs& prefs = engine().prefs();
    if (!prefs.HasKey(RoundState::kKey)) {
        eng::Log::Info("RoundState missing: the pieces are dealt anew");
        return std::nullopt;
    }
    const std::string text = prefs.GetString(RoundState::kKey);
    eng::Log::Info("RoundFromLoad: " + text);
    const size_t cells = static_cast<size_t>(board.mColumn) * board.mRow;
    const int kinds = static_cast<int>(ShapOfNumber::instante().listSpritNumber.size());
    std::string why;
    std::optional<RoundState> round = RoundState::Parse(text, cells, kinds, why);
    if (round && !round->Matches(boardText)) {
        why = "its cells differ from the board's";
        round.reset();
    }
    if (!round) eng::Log::Info("RoundState refused (" + why + "): the pieces are dealt anew");
    return round;
}

// Puts the stored pieces back in the tray and the slot, or none of them when one cannot be.
bool SaveManager::RestorePieces(const RoundState& round) {
    GMatrix* board = GMatrix::matrix();
    GShapCreator* tray = board ? board->shapCreator.get() : nullptr;
    GShapStorage* slot = board ? board->shapStorage.get() : nullptr;
    if (!tray || !slot) return false;
    std::vector<eng::Ref<GShap>> made;
    auto make = [&](const RoundState::Piece& stored, bool forTray) -> GShap* {
        const eng::Template* prototype = ShapOfNumber::GetShap(stored.key);
        if (!prototype) return nullptr;
        GShap& piece = forTray ? tray->CreateShap(*prototype)
                               : eng::Found(engine()
                                                .templates()
                                                .Instantiate(*prototype, &slot->gameObject())
                                                .GetBehaviour<GShap>(),
                                            "GShap on piece template " + prototype->name);
        made.emplace_back(piece);
        if (stored.turns > piece.countRotate) return nullptr;  // a turn this shape cannot take
        piece.startTurns = stored.turns;
        piece.unitColor = stored.color;
        return &piece;
    };
    GShap* inTray[3] = {nullptr, nullptr, nullptr};
    GShap* parked = nullptr;
    bool whole = true;
    for (size_t k = 0; k < 3; ++k) {
        if (round.tray[k]) whole &= (inTray[k] = make(*round.tray[k], true)) != nullptr;
    }
    if (round.storage) whole &= (parked = make(*round.storage, false)) != nullptr;
    if (!whole) {
        for (auto& piece : made) {
            if (piece) engine().DestroyImmediate(piece->gameObject());
        }
        eng::Log::Info(
            "RoundState refused (a piece's turns do not fit its shape): the pieces "
            "are dealt anew");
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        if (inTray[k]) tray->Put(k, *inTray[k]);
    }
    if (parked) {
        const float rest = GShap::ShapStarScale;
        parked->gameObject().set_localScale({rest, rest, rest});
        eng::Vec2 at = slot->Keep(*parked);
        parked->gameObject().set_position({at.x, at.y, 0});
    }
    return true;
}

// Says what the restore put back, read from the scene once its units are all in place.
eng::Task SaveManager::ReportRestoredRound(std::string board) {
    for (int frame = 0; frame < kRestoreFrames; ++frame) {
        co_await eng::NextFrame{};
        GMatrix* matrix = GMatrix::matrix();
        if (!matrix || !matrix->blockPrincipal) co_return;
        const Int2dArray& cells = matrix->blockPrincipal->matrix;
        const int rows = matrix->mRow;  // the text holds whole columns of mRow cells
        bool placed = true;
        for (size_t p = 0; p < board.size() && placed; ++p) {
            const int at = static_cast<int>(p);
            if (board[p] == '1') placed = cells(at / rows, at % rows) != 0;
        }
        if (!placed) continue;
        if (std::optional<RoundState> round = CaptureRound())
            eng::Log::Info("Round restored: " + round->Text());
        co_return;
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
    const size_t position = static_cast<size_t>(x * board->mRow + y);
    if (position < restoredColours_.size() && restoredColours_[position])
        shap->unitColor = *restoredColours_[position];
    co_await eng::WaitForSeconds{kPieceStartWait};
    // The board may have been reset (and the piece destroyed) during the wait.
    board = GMatrix::matrix();
    if (!shap || !board) co_return;
    board->PlaceInBlock(*shap, x, y, true);
}
