/*
 * Plays the game by examining the scene at intervals and making at most one gesture per decision
 * through the Player. Update works from what lies on top downwards: ads, notices, the end screen's
 * reward, the start panel, play again, and only then the board. The first layer that claims the
 * decision ends it, so that order must follow how the panels overlap. For the board, BestMove
 * rates each fitting drop on a copy of the grid's bits, and PlayRound drops the best one or parks
 * a piece when none fits.
 */
#include "app/AutoPlayer.h"

#include <bit>
#include <cstdint>
#include <utility>

#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/GShapStorage.h"
#include "platform/ads/HouseAdPanel.h"
#include "platform/ads/HouseAds.h"
#include "state/GameManager.h"
#include "ui/GameUI.h"
#include "ui/StartMenu.h"

namespace app {

namespace {

// The board's edges as bits, the same for every place rated.
struct Edges {
    // The masks need a board of at most 64 cells, less than 64 wide, whose bits run along a row
    // and then on to the next. On an 8 by 8 board firstRow is 0xFF, lastRow is 0xFF shifted by 56,
    // and firstColumn holds bits 0, 8, 16 and so on.
    explicit Edges(const rules::Grid& board) : width(board.width()) {
        for (int j = 0; j < board.height(); ++j) {
            firstColumn |= std::uint64_t{1} << board.Bit(0, j);
            lastColumn |= std::uint64_t{1} << board.Bit(board.width() - 1, j);
        }
        firstRow = (std::uint64_t{1} << width) - 1;
        lastRow = firstRow << board.Bit(0, board.height() - 1);
    }
    int width;
    std::uint64_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
};

// Lines the drop would complete, and how many of the piece's unit edges touch a wall or a
// unit. Rated for every place of every piece, on the board's bits.
int RateDrop(const rules::Grid& board, const Edges& e, std::uint64_t piece) {
    rules::Grid after = board;
    after.Fill(piece, 0);
    const int lines = after.FullLines().Count();
    // Taken from the board before the drop, so the piece's own units don't count as its
    // neighbours.
    const std::uint64_t units = board.filled();
    const int w = e.width;
    auto count = [](std::uint64_t bits) { return std::popcount(bits); };
    // Each pair of terms covers one side: cells on that edge touch the wall, and the rest are
    // shifted one step and matched against the units there. Masking off the edge column first
    // keeps a shift by 1 from wrapping into another row. A single unit in the corner of an empty
    // board scores 2.
    const int snug = count(piece & e.firstColumn) + count(((piece & ~e.firstColumn) >> 1) & units) +
                     count(piece & e.lastColumn) + count(((piece & ~e.lastColumn) << 1) & units) +
                     count(piece & e.firstRow) + count(((piece & ~e.firstRow) >> w) & units) +
                     count(piece & e.lastRow) + count(((piece & ~e.lastRow) << w) & units);
    return lines * 100 + snug;
}

}  // namespace

std::optional<AutoPlayer::Move> AutoPlayer::BestMove() {
    GMatrix* board = GMatrix::matrix();
    if (!board || !board->keeper().InPlay()) return std::nullopt;
    const rules::Grid& grid = board->keeper().round().grid();
    eng::Random& random = eng::Engine::Current().random();
    std::optional<Move> best;
    const Edges edges(grid);
    for (GShap* piece : eng::Engine::Current().FindAll<GShap>()) {
        // Pieces that can't be placed now, or are being dragged, are left out.
        if (!piece->_canPlace || piece->_onDrag) continue;
        const rules::Shape shape = RoundKeeper::ShapeOf(piece->matrix);
        for (int x = 0; x + shape.width() <= grid.width(); ++x) {
            for (int y = 0; y + shape.height() <= grid.height(); ++y) {
                if (!grid.Fits(shape, x, y)) continue;
                // The factor 8 leaves room for a random tie-breaker that can't overturn a better
                // rating. With Range's upper end excluded, as Chance also expects, a rating of 12
                // gives 96 to 103 and a rating of 13 at least 104.
                int score =
                    RateDrop(grid, edges, grid.Footprint(shape, x, y)) * 8 + random.Range(0, 8);
                if (!best || score > best->score)
                    best = Move{eng::Ref<GShap>(piece), {x, y}, score};
            }
        }
    }
    return best;
}

void AutoPlayer::Start() {
    player_ = &gameObject().GetOrAddBehaviour<Player>();
}

// True only when a click was made. A missing, hidden or disabled button gives false, so Update can
// go on to the next candidate.
bool AutoPlayer::ClickIfShown(const char* panelName, const char* buttonName) {
    eng::Object* panel = engine().Find(panelName);
    if (!panel) return false;
    eng::Object* card = panel->FindChild("Card");  // dialog buttons sit on the panel's card
    eng::Object* button = (card ? card : panel)->FindChild(buttonName);
    if (!button || !button->activeInHierarchy()) return false;
    auto* b = button->GetBehaviour<eng::Button>();
    if (!b || !b->interactable()) return false;
    player_->Click(*button);
    return true;
}

bool AutoPlayer::Chance(int oneIn) {
    return engine().random().Range(0, oneIn) == 0;
}

// Ads in front first: network C's stub panels lie over the house ads.
bool AutoPlayer::CloseAds(Player& player, eng::Ref<eng::ads::HouseAds>& houseAds,
                          const std::function<bool(int oneIn)>& early) {
    eng::Engine& engine = eng::Engine::Current();
    // The roll is made only when the reward button exists; a lost roll falls through to StubClose
    // within the same decision.
    if (eng::Object* reward = engine.Find("StubReward"); reward && early(2)) {
        player.Click(*reward);
        return true;
    }
    if (eng::Object* close = engine.Find("StubClose")) {
        player.Click(*close);
        return true;
    }
    eng::ads::HouseAds* house = houseAds.get();
    // The kept reference is searched for again once it is empty, dead or on an inactive object.
    if (!house || !house->IsAlive() || !house->gameObject().activeInHierarchy()) {
        houseAds = engine.FindFirst<eng::ads::HouseAds>();
        house = houseAds.get();
    }
    if (!house || house->panels().empty()) return false;
    eng::ads::HouseAdPanel* top = house->panels().back();
    // A rewarded ad is sometimes skipped; otherwise the countdown is sat out.
    bool skip = top->rewardedFormat() && early(40);
    if (top->closable() && (top->countdownDone() || skip)) {
        player.Click(top->closeButton()->gameObject());
    }
    return true;  // nothing behind an ad can be touched
}

// The end screen's reward: stop the slider now and then, and claim what it offers.
bool AutoPlayer::TakeReward() {
    GameUI* ui = GameManager::GameUi();
    eng::Object* popup = ui ? ui->rewardUi.get() : nullptr;
    if (popup && popup->activeInHierarchy()) {
        eng::Object* card = popup->FindChild("Card");
        eng::Object* claim = card ? card->FindChild("Claim") : nullptr;
        auto* button = claim ? claim->GetBehaviour<eng::Button>() : nullptr;
        // popupWaits_ grows only while the claim button can't be pressed, and the 41st such
        // decision closes the popup. A claimable button is pressed unless the one-in-four roll
        // picks closing instead. Both ways out reset the count.
        bool claimable = button && button->interactable();
        if (claimable && !Chance(4)) {
            popupWaits_ = 0;
            player_->Click(*claim);
            return true;
        }
        // An ad that never pays out leaves the popup waiting: give up after a while.
        if (claimable || ++popupWaits_ > 40) {
            popupWaits_ = 0;
            return ClickIfShown("rewardUi", "Close");
        }
        // Still waiting for the ad: true keeps Update from touching anything under the popup.
        return true;
    }
    eng::Object* end = ui ? ui->endPanel() : nullptr;
    if (!end || !end->activeInHierarchy()) return false;
    eng::Object* card = end->FindChild("Card");
    eng::Object* bar = card ? card->FindChild("RewardSlider") : nullptr;
    auto* stop = bar ? bar->GetBehaviour<eng::Button>() : nullptr;
    if (!stop || !stop->interactable() || !Chance(3)) return false;
    player_->Click(*bar);
    return true;
}

void AutoPlayer::Update() {
    if (!player_ || player_->busy()) return;
    if (wait_ > 0) {
        --wait_;
        return;
    }
    // Set before the decision, so one that finds nothing to do also waits. With 20, the next
    // decision falls on the 21st update in which the player isn't busy.
    wait_ = thinkFrames;
    GameUI* ui = GameManager::GameUi();
    if (!ui) return;
    if (CloseAds(*player_, houseAds_, [this](int oneIn) { return Chance(oneIn); })) return;
    // Notices lie over the start and end screens: nothing under them can be touched.
    static const std::pair<const char*, const char*> kAnswers[] = {
        {"NewScore", "Close"}, {"Congrats", "Close"},     {"rateUi", "Close"},
        {"checkUi", "Claim"},  {"connectionUi", "Close"},
    };
    for (const auto& [notice, answer] : kAnswers) {
        if (ClickIfShown(notice, answer)) return;
    }
    if (TakeReward()) return;
    if (ui->startPanel() && ui->startPanel()->activeInHierarchy()) {
        eng::Object* play = ui->startPanel()->FindChild("PlayButton");
        auto* button = play ? play->GetBehaviour<eng::Button>() : nullptr;
        if (button && button->interactable()) player_->Click(*play);
        // Returns even when the play button can't be pressed, so the board isn't played while the
        // start panel is up.
        return;
    }
    if (ClickIfShown("EndGame", "PlayAgain")) return;
    if (GameManager::GameStart()) PlayRound();
}

void AutoPlayer::PlayRound() {
    if (movesLeft && *movesLeft <= 0) return;
    if (auto move = BestMove(); move && move->piece) {
        player_->Drop(*move->piece, move->cell);
        CountMove();
        return;
    }
    GMatrix* board = GMatrix::matrix();
    GShapStorage* slot = board ? board->shapStorage.get() : nullptr;
    // Parking needs an empty slot; if it is missing or taken, this decision does nothing and no
    // move is counted.
    if (!slot || slot->shap) return;
    for (GShap* piece : engine().FindAll<GShap>()) {
        if (!piece->gameObject().IsChildOf(slot->gameObject())) {
            player_->Park(*piece);
            CountMove();
            return;
        }
    }
}

void AutoPlayer::CountMove() {
    if (movesLeft) --*movesLeft;
}

}  // namespace app
