/*
 * Runs the HUD of a round: the score counting up, the level gauge with its chests, the combo bonus
 * and the end screen's gauge. An Update moves at most one point from GameManager's score to the
 * labels and the fill, then ChestStep opens a chest or ends the level by the fill reached.
 * LateUpdate pays the bonus for the frame's points, which later Updates count up in turn. Chests
 * are mirrored in prefs; Start restores them from there, or lays a new gauge on the first run.
 */
#include "ui/InGame.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ads/ADManager.h"
#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/RectUtility.h"
#include "platform/Prefs.h"
#include "rules/Outcome.h"
#include "state/GameManager.h"
#include "ui/AudioManager.h"
#include "ui/Box.h"
#include "ui/EndGame.h"
#include "ui/GameUI.h"
#include "ui/MoveToPosition.h"
#include "ui/StartMenu.h"

namespace {

constexpr int kChestKeys = 10;
constexpr int kLevelEndKeys = 20;
constexpr double kFloatingLabelSeconds = 1.5;
constexpr double kCoinSeconds = 0.45;
constexpr float kCoinFlightSeconds = 0.5f;
// Stored gauge sizes, fills and chest positions: finite and not negative.
constexpr float kLargestFloat = std::numeric_limits<float>::max();

// A label's text as a decimal integer; 0 for a missing label or a text that is not one.
int ParseLabel(const eng::Ref<eng::Label>& label) {
    if (!label) return 0;
    const std::string& text = label->text;
    int value = 0;
    // The whole text has to be a number in int's range: "12a", " 12" and 99999999999 read as 0.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        eng::Log::Info("label text is not a whole number: " + text);
        return 0;
    }
    return value;
}

void SetLabel(const eng::Ref<eng::Label>& label, const std::string& text) {
    if (label) label->text = text;
}

// Cut toward zero, kept inside int's range (NaN reads as 0).
int Truncate(double value) {
    // Converting NaN or a double outside int's range is undefined, so these cases are dealt with
    // before the cast.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// Halves go to the even neighbour (the default rounding mode).
double RoundHalfEven(double value) {
    return std::nearbyint(value);
}

std::string Indexed(const char* key, int i) {
    return key + std::to_string(i);
}

void SetAlpha(eng::Object& object, float alpha) {
    if (auto* group = object.GetBehaviourInChildren<eng::DisplayGroup>(true)) group->alpha = alpha;
}

}  // namespace

// ---- properties ----

int InGame::_score() const {
    // CountStep takes the shown count from this label, so other text in it makes the count start
    // again from 0.
    return ParseLabel(score);
}
void InGame::set__score(int value) {
    SetLabel(score, std::to_string(value));
}
int InGame::_toNextLevel() const {
    return ParseLabel(pointsLeft);
}
void InGame::set__toNextLevel(int value) {
    SetLabel(pointsLeft, std::to_string(value));
}

float InGame::gaugeFillAmount() const {
    return inGameGauge ? inGameGauge->value() : 0.0f;
}

void InGame::set_gaugeFillAmount(float value) {
    // 0 / 0 (an empty gauge of no size) would leave the gauge at NaN.
    if (std::isnan(value)) value = 0;
    // The slider takes 0 to 1, while prefs get the value unclamped: 1.2 shows as 1 and is stored
    // as 1.2.
    if (inGameGauge) inGameGauge->set_value(eng::Clamp01(value));
    engine().prefs().SetFloat("gaugeFillAmount", value);
}

// Levels count from 1. With 5 entries, level 7 reads the fifth and level 0 the first; the table
// must have at least one.
float InGame::LevelEntry(int level) const {
    const int last = static_cast<int>(lvlThresholds.size());
    return lvlThresholds[static_cast<size_t>(std::clamp(level, 1, last) - 1)];
}

int InGame::LevelSize(int level) const {
    return Truncate(LevelEntry(level));
}

float InGame::StoredGaugeSize() const {
    return engine().prefs().GetFloat("maxGauge", lvlThresholds[0], 1, kLargestFloat);
}

eng::Object* InGame::gaugeObject() const {
    return inGameGauge ? &inGameGauge->gameObject() : nullptr;
}

float InGame::gaugeWidth() const {
    eng::Object* gauge = gaugeObject();
    return gauge ? gauge->size().x : 0.0f;
}

// ---- start-up ----

void InGame::Start() {
    eng::Prefs& prefs = engine().prefs();
    maxGauge = StoredGaugeSize();
    firstSet = prefs.GetInt("firstSet", 1, 0, 1);
    checkSeen = prefs.GetInt("check", 0, 0, 1) == 1;
    _fillGauge = prefs.GetFloat("fillGauge", 0, 0, kLargestFloat);
    // ResetGauge clears the stored flag at its end, so later runs take the path below.
    if (firstSet == 1) {
        ResetGauge();
        return;
    }
    RestoreChests();
    SetNextChestPosition();
}

Box* InGame::CreateChest(float x) {
    eng::Object* gauge = gaugeObject();
    if (!chest || !gauge) return nullptr;
    eng::Object& object = engine().templates().Instantiate(*chest, gauge);
    object.set_localPosition({x, 0, 0});
    SetAlpha(object, 0);
    return &object.GetOrAddBehaviour<Box>();
}

void InGame::DestroyChests() {
    for (auto& box : chestList) {
        if (box) engine().DestroyImmediate(box->gameObject());
    }
    chestList.clear();
}

void InGame::RestoreChests() {
    // Listed chests (from a reset earlier in this run) would stay on the gauge as orphans.
    DestroyChests();
    eng::Prefs& prefs = engine().prefs();
    for (int i = 0; i < kChestCount; ++i) {
        Box* box = CreateChest(prefs.GetFloat(Indexed("boxPosition", i), 0, 0, kLargestFloat));
        if (!box) continue;
        // A list index is also the number in the stored keys: OpenNextChest saves by it, so the
        // order must stay as stored. Box's own Update then shows an open chest as such.
        box->isOpen = prefs.GetInt(Indexed("boxIsOpen", i), 0, 0, 1);
        chestList.emplace_back(box);
    }
}

// ---- gauge ----

void InGame::ResetGauge() {
    eng::Prefs& prefs = engine().prefs();
    SetLabel(level, std::to_string(GameManager::Level()));
    set_gaugeFillAmount(0);
    _fillGauge = 0;
    // Read back from prefs, so a caller with a new size has to store it first, as LevelUp does.
    maxGauge = StoredGaugeSize();
    set__toNextLevel(eng::ClampToInt(std::int64_t{LevelSize(GameManager::Level())} -
                                     GameManager::allTimeScore()));
    prefs.SetFloat("gaugeFillAmount", 0);
    prefs.SetFloat("fillGauge", 0);
    DestroyChests();
    const float w = gaugeWidth();
    // With a width of 900 the ranges are 100 to 200, 400 to 500 and 700 to 800. The chests so come
    // out in order from the left, which SetNextChestPosition counts on.
    for (int i = 0; i < kChestCount; ++i) {
        // The three chests fall in the second, fifth and eighth ninths of the gauge.
        const float x = engine().random().Range(w * (3 * i + 1) / 9, w * (3 * i + 2) / 9);
        Box* box = CreateChest(x);
        if (box) chestList.emplace_back(box);
        prefs.SetFloat(Indexed("boxPosition", i), x);
        prefs.SetInt(Indexed("boxIsOpen", i), 0);
    }
    SetNextChestPosition();
    prefs.SetInt("firstSet", 0);
}

// Picks the first closed chest as the next goal, worth 10 keys. With none left the goal is the
// gauge's full width, worth 20, and the index -1 tells the end screen so.
void InGame::SetNextChestPosition() {
    _bonusKeys = kLevelEndKeys;
    nextBoxPosition = gaugeWidth();
    nextBoxIndex = -1;
    for (size_t i = 0; i < chestList.size(); ++i) {
        const Box* box = chestList[i].get();
        if (!box || box->isOpen != 0) continue;
        nextBoxPosition = box->gameObject().localPosition().x;
        _bonusKeys = kChestKeys;
        nextBoxIndex = static_cast<int>(i);
        return;
    }
}

// Works the gauge out again from totals rather than by counting. With an entry of 2000, an
// all-time score of 1500 and a sum of 1000, the fill is 500, the label 1500 and the gauge 0.25.
void InGame::SetGauges() {
    const int lvl = GameManager::Level();
    eng::Log::Info("SetGuages " + std::to_string(lvl));
    maxGauge = LevelEntry(lvl);
    SetLabel(level, std::to_string(lvl));
    _fillGauge = static_cast<float>(std::int64_t{GameManager::allTimeScore()} -
                                    GameManager::GetSumOfScores(lvl));
    set__toNextLevel(Truncate(maxGauge - _fillGauge));
    set_gaugeFillAmount(_fillGauge / maxGauge);
    engine().prefs().SetFloat("fillGauge", _fillGauge);
}

// ---- frame step ----

void InGame::Update() {
    // Counting goes first, so a point that reaches a chest opens it in the same frame.
    CountStep();
    ChestStep();
}

// A gain is shown one point a frame: 30 points take 30 frames, and the fill grows with them. A
// score that has dropped is taken over at once.
void InGame::CountStep() {
    const int real = GameManager::Score();
    const int best = std::max(GameManager::BestScore(), real);
    if (_score() < real) {
        set__score(_score() + 1);
        ShowBest(best);
        _fillGauge += 1;
        set__toNextLevel(eng::SaturatingAdd(_toNextLevel(), -1));
        set_gaugeFillAmount(_fillGauge / maxGauge);
        engine().prefs().SetFloat("fillGauge", _fillGauge);
        return;
    }
    // Caught up: the labels are set from the exact values, which also replaces what the step by
    // step count left in pointsLeft.
    set__score(real);
    set__toNextLevel(Truncate(maxGauge - _fillGauge));
    ShowBest(best);
    // Tested frame after frame, so the panel is switched on again for as long as this holds;
    // checkSeen ends it.
    if (GameManager::Level() == 3 && GameManager::allTimeScore() > 10000 && !checkSeen &&
        !GameManager::gameEnded) {
        if (GameUI* ui = GameManager::GameUi()) ui->CheckUi(true);
    }
}

// Called each frame, so the best score is written only when something differs from last time: the
// value, the label, its text or the prefs' edit count.
void InGame::ShowBest(int best) {
    GameUI* ui = GameManager::GameUi();
    eng::Label* label = ui && ui->inGameUI ? ui->inGameUI->bestScore.get() : nullptr;
    const eng::Prefs& prefs = engine().prefs();
    if (shownBest_ && shownBest_->value == best && GameManager::BestScore() == best &&
        shownBest_->label.get() == label && (!label || label->text == shownBest_->text) &&
        shownBest_->prefsEdits == prefs.edits())
        return;
    // Goes before the edit count is noted: an edit made in here would otherwise look like a change
    // next frame.
    GameManager::set_BestScore(best);
    shownBest_ = ShownBest{best, eng::Ref<eng::Label>(label), label ? label->text : std::string(),
                           prefs.edits()};
}

void InGame::ChestStep() {
    const float value = gaugeFillAmount();
    if (value < 1) {
        // With all chests open the bound is the full width, so this waits for the level end.
        const float w = gaugeWidth();
        // At width 900 a chest at 450 opens from a fill of 0.5. One chest opens a frame; if the
        // fill is past two, the second follows in the next.
        if (w > 0 && value >= nextBoxPosition / w) OpenNextChest();
        return;
    }
    LevelUp();
}

void InGame::OpenNextChest() {
    if (nextBoxIndex < 0 || nextBoxIndex >= static_cast<int>(chestList.size())) return;
    if (Box* box = chestList[static_cast<size_t>(nextBoxIndex)].get()) box->isOpen = 1;
    engine().prefs().SetInt(Indexed("boxIsOpen", nextBoxIndex), 1);
    // Paid before SetNextChestPosition, which sets _bonusKeys for the next goal. That call in turn
    // needs isOpen set already, or it would find this chest again.
    AddKeys(_bonusKeys);
    SetNextChestPosition();
}

void InGame::AddKeys(int keys) {
    GameUI* ui = GameManager::GameUi();
    if (StartMenu* menu = ui ? ui->startMenuUI.get() : nullptr)
        menu->set_keys(eng::SaturatingAdd(menu->keys(), keys));
}

// ResetGauge comes last: it reads the new level and the stored maxGauge, sets _bonusKeys for the
// new chests, and empties the gauge, without which ChestStep would level up again next frame.
// Points not yet counted go on into the new gauge.
void InGame::LevelUp() {
    AddKeys(_bonusKeys);
    GameUI* ui = GameManager::GameUi();
    if (!GameManager::gameEnded && ui) {
        if (eng::Object* congrats = ui->congratsPanel()) congrats->SetActive(true);
    }
    // Past the table every level holds as many points as the last one.
    maxGauge = LevelEntry(GameManager::Level() + 1);
    set__toNextLevel(Truncate(maxGauge));
    GameManager::set_Level(GameManager::Level() + 1);
    const int lvl = GameManager::Level();
    if (lvl <= 3 || engine().prefs().GetInt("check", 0, 0, 1) == 1) {
        GameManager::SendLevel(std::to_string(lvl), std::to_string(GameManager::Score()));
    }
    SetLabel(level, std::to_string(lvl));
    engine().prefs().SetFloat("maxGauge", maxGauge);
    if (ADManager* ads = ADManager::instance.get()) ads->LevelStarted(lvl);
    ResetGauge();
}

// ---- combo bonus ----

eng::Object* InGame::FloatingLabel(const eng::Template* prototype, const std::string& text) {
    // The object is destroyed after 1.5 seconds, so the result is for placing it now, not for
    // keeping.
    if (!prototype) return nullptr;
    eng::Object& object = engine().templates().Instantiate(*prototype, &gameObject());
    if (auto* label = object.GetBehaviourInChildren<eng::Label>(true)) label->text = text;
    engine().Destroy(object, kFloatingLabelSeconds);
    return &object;
}

// The bonus of the frame's points, by the round's rule (a drop's points are the frame's).
void InGame::LateUpdate() {
    const int points = GameManager::ScoreCombo();
    const rules::Combo bonus = rules::Combo::Of(points);
    if (bonus.factor > 0 && GameManager::firstPiecePlaced) {
        AudioManager::play("lineWin");
        _bonus = static_cast<float>(bonus.factor);
        if (points >= 20) {
            if (eng::Object* o = FloatingLabel(combo, "Combo " + std::to_string(bonus.factor))) {
                o->set_localPosition({0, 500, 0});
            }
        }
        // The label shows points and extra together, but only the extra goes to the score below:
        // were it 10 on 20 points, the label would read +30 and the score rise by 10.
        const std::int64_t total = points + bonus.extra;
        if (eng::Object* o = FloatingLabel(scoreCombo, "+" + std::to_string(total))) {
            // Where the piece went, yet whole on screen after a drop at the board's edge.
            eng::Vec2 at =
                RectUtility::KeepInsideCanvas(*o, GShap::gShapOnDragPosition.xy(), o->size() / 2);
            o->set_position({at.x, at.y, 0});
        }
        if (bonus.rotations != 0) {
            GameManager::set_RotationsLeft(
                eng::SaturatingAdd(GameManager::RotationsLeft(), bonus.rotations));
            for (int i = 0; i < bonus.rotations; ++i) CreateCoin();
        }
        GameManager::set_Score(eng::ClampToInt(GameManager::Score() + bonus.extra));
    }
    // Cleared every frame, bonus or not, so that points are not paid for twice or added to a later
    // drop's.
    GameManager::set_ScoreCombo(0);
}

void InGame::CreateCoin() {
    GMatrix* board = GMatrix::matrix();
    if (!coin || !board) return;
    eng::Object& object = engine().templates().Instantiate(*coin, &gameObject());
    const int a = engine().random().Range(-1, 1);
    const int b = engine().random().Range(-1, 1);
    // Two cells, brought to world units by the board's scale. The coin starts at the board's
    // centre, shifted by a and b such steps.
    const float step = 2 * board->sizeCell().x * board->rect().lossyScale().x;
    object.set_position(board->CenterWorldPositon() + eng::Vec3(step * a, step * b, 0));
    if (auto* move = object.GetBehaviourInChildren<MoveToPosition>(true)) {
        move->starPosition = object.position().xy();
        move->endPosition = coinPosition ? coinPosition->position().xy() : move->starPosition;
        move->duration = kCoinFlightSeconds;
    }
    // Gone shortly before the flight ends.
    engine().Destroy(object, kCoinSeconds);
}

void InGame::CreateCoinX2() {
    CreateCoin();
    CreateCoin();
}

// ---- end screen ----

void InGame::SetEndGameGauge() {
    GameUI* ui = GameManager::GameUi();
    EndGame* end = ui ? ui->endGameUI.get() : nullptr;
    if (!end) return;
    const double w = gaugeWidth();
    const double filled = double{gaugeFillAmount()} * w;
    // A missing chest counts as the gauge's start, so with an empty list the segment is the whole
    // gauge.
    auto chestX = [&](int k) -> double {
        if (k < 0 || k >= static_cast<int>(chestList.size()) ||
            !chestList[static_cast<size_t>(k)]) {
            return 0;
        }
        return chestList[static_cast<size_t>(k)]->gameObject().localPosition().x;
    };
    // The segment runs from the previous chest (or the gauge start) to the next closed chest,
    // or from the last chest to the gauge end when all are open.
    double from = 0, to = 0;
    if (nextBoxIndex < 0) {
        from = chestX(static_cast<int>(chestList.size()) - 1);
        to = nextBoxPosition;
    } else {
        from = nextBoxIndex == 0 ? 0 : chestX(nextBoxIndex - 1);
        to = chestX(nextBoxIndex);
    }
    if (end->image) end->image->sprite = nextBoxIndex < 0 ? end->trophySprite : end->boxSprite;
    // Turns lengths on the gauge into points. With width 900, maxGauge 1800, an open chest at 180,
    // the next at 450 and a fill of 0.4 (360 along), the segment holds 540 points, 360 of them
    // filled.
    const double maxEnd = w > 0 ? maxGauge * (to - from) / w : 0;
    const double fill = w > 0 ? maxGauge * (filled - from) / w : 0;
    ApplyEndGauge(*end, static_cast<float>(maxEnd), static_cast<float>(fill));
}

void InGame::ApplyEndGauge(EndGame& end, float maxEnd, float fill) {
    end.maxEndGauge = maxEnd;
    end.fillEndGauge = fill;
    // A segment of no length (two chests at one place, a chest at the gauge start or a gauge
    // of no size) has nothing left to fill: shown full, with 0 points left.
    if (!(maxEnd > 0) || !std::isfinite(maxEnd) || !std::isfinite(fill)) {
        if (end.endGauge) end.endGauge->set_value(1);
        SetLabel(end.nextReward, "0");
        return;
    }
    // Rounded to whole percents: 360 of 540 is 66.7, shown as 0.67, with 180 points left.
    const double percent = RoundHalfEven(100.0 * fill / maxEnd);
    if (end.endGauge) end.endGauge->set_value(static_cast<float>(percent / 100.0));
    const int left = Truncate(RoundHalfEven(double{maxEnd} - fill));
    SetLabel(end.nextReward, left <= 0 ? "0" : std::to_string(left));
}
