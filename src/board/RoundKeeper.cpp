/*
 * Keeps a rules-model round and the scene's pieces in step, in both directions. Place, Park and
 * Take first pull in hand changes through TakeEdits, then go through Apply, which changes the
 * model and extends the record; the slots kept here are updated and the round stored only after it
 * succeeds. ShowPieces and ShowBoard carry the model's state back to the scene. Hand changes are
 * found by comparing the scene with the model's position, so the slots and the board's matrix must
 * match the model after a move, or the move itself would be taken for an edit.
 */
#include "board/RoundKeeper.h"

#include <algorithm>
#include <bit>

#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/GShapCreator.h"
#include "board/GShapStorage.h"
#include "board/GUnit.h"
#include "board/ShapOfNumber.h"
#include "board/UnitColour.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "state/GameManager.h"
#include "state/SaveManager.h"

namespace {
constexpr int kOneUnitPiece = 3;  // its colour stands for a cell filled by hand

const rules::Catalogue& Pieces() {
    return rules::Catalogue::Standard();
}
}  // namespace

// ---- pieces and colours between the scene and the model ----

rules::Piece RoundKeeper::PieceOf(const GShap& piece) {
    // Negative startTurns means the turns are not known yet (see Known); the model gets 0 for
    // them.
    return {piece.catalogueKey, std::max(0, piece.startTurns), UnitColour::RgbOf(piece.unitColor)};
}

rules::Shape RoundKeeper::ShapeOf(const Int2dArray& layout) {
    std::uint32_t bits = 0;
    // The mask has 32 bits, and shifting 1u by 32 or more is undefined, so cells from position 32
    // on are left out.
    for (int p = 0; p < layout.length() && p < 32; ++p) {
        if (layout[p] != 0) bits |= 1u << p;
    }
    rules::Shape shape;
    rules::Shape::FromBits(layout.cols(), layout.rows(), bits, shape);
    return shape;
}

// Compares addresses, so two pieces of the same kind and colour stay distinct. A loose piece's
// number depends on its index in loose_, so a number kept across an erase there may name another
// piece.
int RoundKeeper::SourceOf(const GShap& piece) const {
    for (int k = 0; k < 3; ++k) {
        if (tray_[static_cast<std::size_t>(k)].piece.get() == &piece) return rules::Move::Tray(k);
    }
    if (parked_.piece.get() == &piece) return rules::Move::kParked;
    for (std::size_t i = 0; i < loose_.size(); ++i) {
        if (loose_[i].get() == &piece) return rules::Move::Loose(static_cast<int>(i));
    }
    return -1;
}

GShap* RoundKeeper::PieceAt(int from) const {
    if (from >= 0 && from < 3) return tray_[static_cast<std::size_t>(from)].piece.get();
    if (from == rules::Move::kParked) return parked_.piece.get();
    const int loose = from - rules::Move::kFirstLoose;
    if (loose >= 0 && loose < static_cast<int>(loose_.size()))
        return loose_[static_cast<std::size_t>(loose)].get();
    return nullptr;
}

// ---- the round ----

rules::Round::Start RoundKeeper::StartHere() const {
    eng::Engine& engine = board_.engine();
    // With no position noted yet, the launch's stream is read from its beginning.
    return {engine.seed(), launchPosition_.value_or(0), GameManager::RotationsLeft(),
            GameManager::ShapRotate()};
}

// Only a round dealt from the launch's own seed moves the noted position. A round on a ticket's
// seed leaves it alone, so the launch's stream later goes on where it stood.
void RoundKeeper::NoteLaunchStream() {
    if (round_ && round_->deals().seed() == board_.engine().seed())
        launchPosition_ = round_->deals().position();
}

const rules::Round& RoundKeeper::EnsureRound() {
    if (!round_) Begin();
    return *round_;
}

void RoundKeeper::Drop() {
    // Has to precede the reset, since the position is read from the round about to go.
    NoteLaunchStream();
    round_.reset();
    tray_ = {};
    parked_ = {};
    loose_.clear();
}

void RoundKeeper::Begin(std::optional<rules::Round::Position> at, bool withTicket) {
    // Comes before StartHere, which reads the stream position that Drop notes from the outgoing
    // round.
    Drop();
    ++generation_;
    record_ = {};
    record_.start = StartHere();
    record_.width = board_.mColumn;
    record_.height = board_.mRow;
    record_.from = at;
    ticket_.clear();
    // nextStart_ is not cleared, so it governs later calls as well. It outranks a ticket: one set
    // for the next round is not used up here.
    if (nextStart_) {
        record_.start = nextStart_->start;
        record_.from = nextStart_->from;
    } else if (withTicket && !at) {
        // The exchange empties nextTicket_, so a ticket serves one round; the source is asked only
        // when none was set.
        std::optional<eng::services::RoundTicket> ticket = std::exchange(nextTicket_, std::nullopt);
        if (!ticket && ticketSource_) ticket = ticketSource_();
        if (ticket) {
            // The server's seed, from the start of its stream: the round can be checked.
            record_.start.seed = ticket->seed;
            record_.start.position = 0;
            ticket_ = ticket->id;
        }
    }
    round_.emplace(record_.Begin(Pieces()));
    moveTexts_.clear();
    // The opening deal comes from no move, so nothing has stored it yet; DealToStore reports it
    // through this flag.
    unstoredDeal_ = true;
    clockStart_ = board_.engine().time().time;
    msBase_ = 0;
}

void RoundKeeper::Resume(const rules::Record& record, const rules::Round& round,
                         std::string ticket) {
    Drop();
    ++generation_;
    record_ = record;
    ticket_ = std::move(ticket);
    // The texts, the round and the clock must be in place before the two calls at the end, because
    // either may apply a move, which is stamped by NowMs and appended to moveTexts_.
    WriteMoveTexts();
    round_.emplace(round);
    clockStart_ = board_.engine().time().time;
    msBase_ = record_.moves.empty() ? 0 : record_.moves.back().ms;
    // What changed while the round was left: the chest's rotations, rotate mode at a launch.
    FollowRotations(GameManager::RotationsLeft());
    SwitchRotateMode(GameManager::ShapRotate());
}

// Game time since clockStart_ on top of msBase_: a base of 5000 and 2.5 seconds give 7500. The
// clamp keeps a move from being stamped earlier than the one before it and holds the time within
// the record's limit.
std::int64_t RoundKeeper::NowMs() const {
    const double seconds = board_.engine().time().time - clockStart_;
    const std::int64_t ms = msBase_ + static_cast<std::int64_t>(std::llround(seconds * 1000));
    const std::int64_t last = record_.moves.empty() ? 0 : record_.moves.back().ms;
    return std::clamp(ms, last, rules::Record::kMaxMilliseconds);
}

rules::Record RoundKeeper::Finished(std::int64_t countedScore) const {
    rules::Record finished = record_;
    finished.score = countedScore;
    return finished;
}

// ---- moves ----

std::optional<rules::Outcome> RoundKeeper::Apply(const rules::Move& move) {
    // round_ is dereferenced unchecked, so callers make sure of a round first. After a refusal
    // neither the record nor its text is touched.
    const rules::Outcome outcome = round_->Apply(move);
    if (!outcome.ok()) {
        eng::Log::Info("Move refused: " + std::string(rules::Why(outcome.refusal)));
        return std::nullopt;
    }
    if (record_.moves.size() < rules::Record::kMaxMoves) {
        record_.moves.push_back({NowMs(), move});
        if (!moveTexts_.empty()) moveTexts_ += ',';
        moveTexts_ += rules::Record::MoveText(record_.moves.back());
    } else {
        // The round has already made this move, so the position that the new record starts from
        // includes it, and the move needs no entry of its own.
        Restart(round_->position());  // as long as a record may be: it goes on from here
    }
    return outcome;
}

void RoundKeeper::Store() {
    unstoredDeal_ = false;
    if (SaveManager* save = SaveManager::instance.get()) save->MakeSave();
}

std::optional<rules::Outcome> RoundKeeper::Place(GShap& piece, int x, int y) {
    EnsureRound();
    // Edits and rotations come first, so that the source number and the model's verdict rest on
    // what the scene shows now. Either step may restart or extend the record before the placement
    // is entered.
    TakeEdits();
    FollowRotations(GameManager::RotationsLeft());
    const int from = SourceOf(piece);
    if (from < 0) {
        eng::Log::Info("Move refused: the piece is not one of the round's");
        return std::nullopt;
    }
    std::optional<rules::Outcome> outcome =
        Apply(rules::Move::PlaceAt(from, piece._currentRotation, x, y));
    if (!outcome) return outcome;
    // The piece's slot is cleared together with its drawn flag, which lets ShowPieces fill that
    // slot when the model deals again.
    if (from < 3) {
        tray_[static_cast<std::size_t>(from)] = {};
        if (GShapCreator* tray = board_.shapCreator.get()) tray->Remove(piece);
    } else if (from == rules::Move::kParked) {
        parked_ = {};
        if (GShapStorage* slot = board_.shapStorage.get()) slot->shap.reset();
    } else {
        loose_.erase(loose_.begin() + (from - rules::Move::kFirstLoose));
    }
    piece._placed = true;
    // Without this the next TakeEdits would find the matrix differing from the grid and undo the
    // placement in the model as a change by hand.
    MirrorCells();  // the board's occupancy follows at once; its units follow as the board shows it
    Store();
    return outcome;
}

std::optional<eng::Vec2> RoundKeeper::Park(GShap& piece) {
    EnsureRound();
    TakeEdits();
    FollowRotations(GameManager::RotationsLeft());
    GShapStorage* slot = board_.shapStorage.get();
    const int from = SourceOf(piece);
    if (!slot || from < 0 || !Apply(rules::Move::ParkFrom(from))) return std::nullopt;
    if (from < 3) {
        tray_[static_cast<std::size_t>(from)] = {};
        if (GShapCreator* tray = board_.shapCreator.get()) tray->Remove(piece);
    } else {
        loose_.erase(loose_.begin() + (from - rules::Move::kFirstLoose));
    }
    // Marked as drawn, so ShowPieces makes no second piece for the one now parked in the model.
    parked_ = {eng::Ref<GShap>(piece), true};
    const eng::Vec2 rest = slot->Keep(piece);
    Store();
    return rest;
}

bool RoundKeeper::Take(GShap& piece) {
    EnsureRound();
    TakeEdits();
    GShapStorage* slot = board_.shapStorage.get();
    if (!slot || SourceOf(piece) != rules::Move::kParked || !Apply(rules::Move::TakeParked()))
        return false;
    parked_ = {};
    slot->shap.reset();
    // Appended at the end, in step with the model's own list of loose pieces, since SourceOf and
    // PieceAt work by index.
    loose_.emplace_back(piece);
    Store();
    return true;
}

void RoundKeeper::SwitchRotateMode(bool on) {
    if (!round_ || round_->rotateMode() == on) return;
    // Brings the model's count of rotations up to the game's before the switch is applied and
    // recorded.
    if (on) FollowRotations(GameManager::RotationsLeft());
    if (Apply(rules::Move::SwitchRotateMode(on))) Store();
}

void RoundKeeper::ClaimBonus(int points) {
    if (round_ && Apply(rules::Move::ClaimBonus(points))) Store();
}

void RoundKeeper::Grant(int points, int rotations) {
    if (round_ && Apply(rules::Move::GrantOf(points, rotations))) Store();
}

void RoundKeeper::FollowRotations(int rotations) {
    if (!round_) return;
    // The difference goes in as a grant without points and may be negative: a game count of 5
    // against the model's 3 grants 2, while 3 against 5 grants -2.
    const int change = rotations - round_->rotationsLeft();
    if (change != 0 && Apply(rules::Move::GrantOf(0, change))) Store();
}

// ---- what the scene shows ----

GShap& RoundKeeper::MakePiece(const rules::Piece& piece, eng::Object& parent) {
    const eng::Template& prototype =
        eng::Found(ShapOfNumber::GetShap(piece.kind), "the catalogue's template of a piece");
    eng::Object& copy = board_.engine().templates().Instantiate(prototype, &parent);
    GShap& made =
        eng::Found(copy.GetBehaviour<GShap>(), "GShap on piece template " + prototype.name);
    made.startTurns = piece.turns;
    made.unitColor = UnitColour::Of(piece.colour);
    return made;
}

bool RoundKeeper::ShowPieces() {
    if (!round_) return false;
    GShapCreator* tray = board_.shapCreator.get();
    GShapStorage* slot = board_.shapStorage.get();
    bool dealt = false;
    for (int k = 0; tray && k < 3; ++k) {
        Shown& shown = tray_[static_cast<std::size_t>(k)];
        const std::optional<rules::Piece>& piece = round_->tray(k);
        // A drawn slot is not filled again even if its piece has since gone, because that is for
        // TakePieceEdits to read as a removal. An occupied tray slot is left to be taken up as an
        // edit.
        if (!piece || shown.drawn || tray->slot(k)) continue;
        GShap& made = tray->CreateShap(
            eng::Found(ShapOfNumber::GetShap(piece->kind), "the catalogue's template of a piece"));
        made.startTurns = piece->turns;
        made.unitColor = UnitColour::Of(piece->colour);
        tray->Put(k, made);
        shown = {eng::Ref<GShap>(made), true};
        dealt = true;
    }
    if (!slot) return dealt;
    auto rest = [&](GShap& made) {
        const float s = GShap::ShapStarScale;
        made.gameObject().set_localScale({s, s, s});
        eng::Object& area = slot->rect ? *slot->rect : slot->gameObject();
        const eng::Vec2 size = area.size();
        made.gameObject().set_position(area.TransformPoint({size.x / 2, size.y / 2, 0}));
    };
    if (round_->parked() && !parked_.drawn && !slot->shap) {
        GShap& made = MakePiece(*round_->parked(), slot->gameObject());
        rest(made);
        slot->Keep(made);
        parked_ = {eng::Ref<GShap>(made), true};
    }
    // The model's list is followed from the first index not shown yet, which keeps both lists in
    // the same order.
    while (loose_.size() < round_->loose().size()) {
        GShap& made = MakePiece(round_->loose()[loose_.size()], slot->gameObject());
        rest(made);
        loose_.emplace_back(made);
    }
    return dealt;
}

void RoundKeeper::MirrorCells() {
    if (!round_ || !board_.blockPrincipal) return;
    Int2dArray& cells = board_.blockPrincipal->matrix;
    const rules::Grid& grid = round_->grid();
    if (cells.x != grid.width() || cells.y != grid.height()) return;
    for (int i = 0; i < grid.width(); ++i) {
        for (int j = 0; j < grid.height(); ++j) cells(i, j) = grid.Filled(i, j) ? 1 : 0;
    }
}

void RoundKeeper::ShowBoard() {
    if (!round_ || !board_.blockPrincipal) return;
    GBlock& block = *board_.blockPrincipal;
    const rules::Grid& grid = round_->grid();
    if (block.matrix.x != grid.width() || block.matrix.y != grid.height() ||
        block.unitIndex.x != grid.width() || block.unitIndex.y != grid.height())
        return;
    for (int i = 0; i < grid.width(); ++i) {
        for (int j = 0; j < grid.height(); ++j) {
            GUnit* unit = block.GetUnit(i, j);
            if (!grid.Filled(i, j)) {
                if (unit) block.RemoveAndDestroyUnit(i, j);
                block.matrix(i, j) = 0;
                continue;
            }
            if (!unit) unit = block.MakeUnit(i, j);
            const eng::Color colour = UnitColour::Of(grid.Colour(i, j));
            // Colours are compared as RGB values, so the image and its mark are touched only where
            // the colour really changed.
            if (eng::Image* image = unit ? unit->GetBehaviour<eng::Image>() : nullptr;
                image && UnitColour::RgbOf(image->color) != grid.Colour(i, j)) {
                image->color = colour;
                unit->ShowMark();
            }
            block.matrix(i, j) = 1;
        }
    }
}

// ---- changes made by hand ----

bool RoundKeeper::TakeBoardEdits(rules::Round::Position& p) const {
    if (!board_.blockPrincipal) return false;
    GBlock& block = *board_.blockPrincipal;
    const Int2dArray& cells = block.matrix;
    if (cells.x != p.grid.width() || cells.y != p.grid.height() || !cells.m) return false;
    // The board's occupancy as the model's bits: asked every frame, so worked out again only
    // when the cells changed.
    const std::vector<int>& flat = *cells.m;
    if (flat.size() < static_cast<std::size_t>(cells.x * cells.y)) return false;
    const auto count = static_cast<std::size_t>(cells.x * cells.y);
    // The width is compared too, since boards of 2 by 6 and 3 by 4 both have 12 cells but place
    // them differently.
    if (widthSeen_ != cells.x || cellsSeen_.size() != count ||
        !std::equal(flat.begin(), flat.begin() + count, cellsSeen_.begin())) {
        std::uint64_t shown = 0;
        for (int j = 0; j < cells.y; ++j) {
            for (int i = 0; i < cells.x; ++i) {
                if (flat[static_cast<std::size_t>(i + j * cells.x)] != 0)
                    shown |= std::uint64_t{1} << p.grid.Bit(i, j);
            }
        }
        cellsSeen_.assign(flat.begin(), flat.begin() + count);
        widthSeen_ = cells.x;
        shownSeen_ = shown;
    }
    const std::uint64_t shown = shownSeen_;
    // Set bits are the cells where scene and model disagree. This is worked out on each call, even
    // with the cached scene bits, because the model may have changed meanwhile.
    std::uint64_t differ = shown ^ p.grid.filled();
    if (differ == 0) return false;
    while (differ != 0) {
        const int bit = std::countr_zero(differ);
        // Clears the lowest set bit, so the loop runs once per differing cell. On a board 8 wide,
        // bit 19 is column 3, row 2.
        differ &= differ - 1;
        const int i = bit % cells.x, j = bit / cells.x;
        // Stands in when a filled cell has no unit or its unit has no image to take a colour from.
        std::uint32_t colour = Pieces()[kOneUnitPiece].colour;
        if (GUnit* unit = block.GetUnit(i, j)) {
            if (auto* image = unit->GetBehaviour<eng::Image>())
                colour = UnitColour::RgbOf(image->color);
        }
        p.grid.Set(i, j, (shown >> bit & 1u) != 0, colour);
    }
    return true;
}

namespace {
// A piece put in a slot by hand counts once its starting turns are known.
bool Known(const GShap* piece) {
    return piece && !piece->_placed && piece->startTurns >= 0 &&
           rules::Catalogue::Standard().Has(piece->catalogueKey);
}
}  // namespace

bool RoundKeeper::TakePieceEdits(rules::Round::Position& p) {
    bool changed = false;
    // Brings one slot of the position copy into line with the scene. The same piece as before
    // means no change, a missing one empties the model's slot if it had been drawn, and a
    // different one replaces the model's piece.
    auto follow = [&](GShap* scene, Shown& shown, std::optional<rules::Piece>& model) {
        // A piece already on the board counts as absent from its slot.
        if (scene && scene->_placed) scene = nullptr;
        if (scene == shown.piece.get()) {
            if (!scene && shown.drawn) {  // taken away by hand
                model.reset();
                shown = {};
                changed = true;
            }
            return;
        }
        if (!scene) {
            if (shown.drawn) {
                model.reset();
                shown = {};
                changed = true;
            }
            return;
        }
        // The slot is left as it is, so the piece is looked at again on the next call.
        if (!Known(scene)) return;
        model = PieceOf(*scene);
        shown = {eng::Ref<GShap>(*scene), true};
        changed = true;
    };
    if (GShapCreator* tray = board_.shapCreator.get()) {
        for (int k = 0; k < 3; ++k) {
            follow(tray->slot(k).get(), tray_[static_cast<std::size_t>(k)],
                   p.tray[static_cast<std::size_t>(k)]);
        }
    }
    if (GShapStorage* slot = board_.shapStorage.get()) follow(slot->shap.get(), parked_, p.parked);
    // Runs from the back so that an erase does not shift the indexes still to be visited: with
    // pieces 0 and 2 gone, 2 is erased first and 0 keeps its place.
    for (std::size_t i = loose_.size(); i-- > 0;) {
        if (loose_[i] && !loose_[i]->_placed) continue;
        loose_.erase(loose_.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < p.loose.size()) p.loose.erase(p.loose.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
    }
    return changed;
}

void RoundKeeper::TakeEdits() {
    if (!round_) return;
    rules::Round::Position p = round_->position();
    // Kept in a variable so that both checks run; joining the calls with || would skip the pieces
    // whenever a cell had changed.
    const bool board = TakeBoardEdits(p);
    if (!TakePieceEdits(p) && !board) return;
    // The record goes on from the position as arranged: its moves so far no longer lead here.
    Restart(p);
    // Read from the arranged position before the round takes it over. An empty tray calls for a
    // fresh deal that no move stores, hence the flag below.
    const bool trayEmpty = !p.tray[0] && !p.tray[1] && !p.tray[2];
    round_->Rearrange(p);
    unstoredDeal_ = unstoredDeal_ || trayEmpty;
    ShowBoard();
}

void RoundKeeper::Restart(const rules::Round::Position& from) {
    record_.start = {round_->deals().seed(), round_->deals().position(), round_->rotationsLeft(),
                     round_->rotateMode()};
    record_.from = from;
    // Read before the moves are cleared and the clock is reset, as NowMs needs both. Time thus
    // runs on across a restart: after a last move at 9000 ms, the next is stamped 9000 or later.
    msBase_ = NowMs();
    record_.moves.clear();
    moveTexts_.clear();
    clockStart_ = board_.engine().time().time;
}

// Must join entries just as Apply does, since later moves are appended to this text.
void RoundKeeper::WriteMoveTexts() {
    moveTexts_.clear();
    for (const rules::Record::Entry& entry : record_.moves) {
        if (!moveTexts_.empty()) moveTexts_ += ',';
        moveTexts_ += rules::Record::MoveText(entry);
    }
}
