#include "board/GShapCreator.h"

#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/ShapOfNumber.h"
#include "state/SaveManager.h"
#include "ui/ScaleTo.h"

namespace {
constexpr float kSlotShare = 0.3333f;  // a slot's share of the tray width
constexpr float kGrowFrom = 0.05f;
constexpr float kGrowSeconds = 0.5f;
}  // namespace

// The tray shows the round's pieces: a deal the rules made is put in the slots here.
void GShapCreator::Update() {
    // An empty catalogue has nothing to deal: said once, and the tray stays empty.
    if (ShapOfNumber::instante().listSpritNumber.empty()) {
        if (!_toldNoTemplate) eng::Log::Error("GShapCreator: the catalogue has no piece to deal");
        _toldNoTemplate = true;
        return;
    }
    GMatrix* board = GMatrix::matrix();
    if (!board) return;
    RoundKeeper& keeper = board->keeper();
    keeper.EnsureRound();
    keeper.TakeEdits();
    if (!keeper.ShowPieces()) return;
    board->FetchIfCanPlaceInBlocks();
    // A deal that came with a move was stored with it; one made otherwise is stored at the end
    // of the frame, unless a round set up meanwhile threw it away.
    if (keeper.DealToStore()) StartTask(StoreDeal(keeper.generation()));
}

eng::Task GShapCreator::StoreDeal(unsigned generation) {
    co_await eng::EndOfFrame{};
    GMatrix* board = GMatrix::matrix();
    if (!board || board->keeper().generation() != generation) co_return;
    if (SaveManager* save = SaveManager::instance.get()) save->SaveDeal();
}

eng::Ref<GShap>& GShapCreator::slot(int index) {
    return index == 0 ? shap1 : (index == 1 ? shap2 : shap3);
}

void GShapCreator::Put(int index, GShap& piece) {
    eng::Object& tray = rect ? *rect : gameObject();
    eng::Vec2 s = tray.size();
    float a = s.x * kSlotShare;
    slot(index) = eng::Ref<GShap>(piece);
    piece.gameObject().set_position(tray.TransformPoint({a * index + a / 2, s.y / 2, 0}));
}

GShap& GShapCreator::CreateShap() {
    // Keys run from 0 to n - 1, so a draw from a catalogue that is not empty always finds one.
    return CreateShap(eng::Found(ShapOfNumber::GetShap(), "a piece template in the catalogue"));
}

GShap& GShapCreator::CreateShap(const eng::Template& prototype) {
    eng::Object& copy = engine().templates().Instantiate(prototype, &gameObject());
    ScaleTo& grow = copy.AddBehaviour<ScaleTo>();
    grow.starScale = {kGrowFrom, kGrowFrom, kGrowFrom};
    grow.endScale = {GShap::ShapStarScale, GShap::ShapStarScale, GShap::ShapStarScale};
    grow.duration = kGrowSeconds;
    return eng::Found(copy.GetBehaviour<GShap>(), "GShap on piece template " + prototype.name);
}

void GShapCreator::Remove(const GShap& piece) {
    for (eng::Ref<GShap>* slot : {&shap1, &shap2, &shap3}) {
        if (slot->get() == &piece) slot->reset();
    }
}
