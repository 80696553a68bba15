#include "state/SaveManager.h"

#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/ShapOfNumber.h"
#include "platform/Prefs.h"
#include "platform/Templates.h"

eng::Ref<SaveManager> SaveManager::instance;

namespace {
constexpr int kOneUnitPiece = 3;  // the catalogue key of the single-unit piece
constexpr double kPieceStartWait = 0.01;
}  // namespace

void SaveManager::Awake() {
    if (!instance) instance = this;
}

void SaveManager::MakeSave() {
    saveString.clear();
    GMatrix* board = GMatrix::matrix();
    if (!board || !board->blockPrincipal) {
        eng::Log::Info("MakeSave: no board");
        return;
    }
    const Int2dArray& cells = board->blockPrincipal->matrix;
    saveString.reserve(static_cast<size_t>(board->mColumn) * board->mRow);
    for (int i = 0; i < board->mColumn; ++i) {
        for (int j = 0; j < board->mRow; ++j) saveString += std::to_string(cells(i, j));
    }
    eng::Log::Info("FromSave: " + saveString);
    engine().prefs().SetString(kKey, saveString);
}

void SaveManager::LoadSave() {
    eng::Log::Info("loadCalled");
    eng::Prefs& prefs = engine().prefs();
    if (!prefs.HasKey(kKey)) return;
    saveString = prefs.GetString(kKey);
    eng::Log::Info("FromLoad: " + saveString);
    GMatrix* board = GMatrix::matrix();
    if (!board) {
        eng::Log::Info("LoadSave: no board");
        return;
    }
    // A text saved for another board size would put units outside the board: start empty.
    const size_t cellCount = static_cast<size_t>(board->mColumn) * board->mRow;
    if (saveString.size() != cellCount) {
        eng::Log::Info("BoardState ignored: " + std::to_string(saveString.size()) +
                       " characters for a board of " + std::to_string(cellCount) + " cells");
        return;
    }
    const int rows = board->mRow;  // the text holds whole columns of mRow cells
    for (size_t p = 0; p < saveString.size(); ++p) {
        if (saveString[p] != '1') continue;
        const int position = static_cast<int>(p);
        StartTask(CreateAndPlace(position / rows, position % rows));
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
