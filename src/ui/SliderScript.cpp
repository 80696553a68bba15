/*
 * Sweeps a marker with chained tweens until a press, turns its position into a bonus and books
 * that bonus into the finished round's score. Press only raises a flag; the next Update stops the
 * tweens, opens the popup through ADManager and from then on watches for it to close. ClaimReawwrd
 * books prevScore, the band Update last read from the marker. OnEnable resets the flags, so the
 * same object can serve one end screen after another.
 */
#include "ui/SliderScript.h"

#include <cstdlib>
#include <string>

#include "ads/ADManager.h"
#include "board/GMatrix.h"
#include "platform/Tween.h"
#include "state/GameManager.h"
#include "state/SaveManager.h"
#include "ui/EndGame.h"
#include "ui/GameUI.h"
#include "ui/InGame.h"
#include "ui/RewardPopUp.h"

namespace {
constexpr char kHintSweeping[] = "TAP THE BAR FOR A BONUS";
constexpr char kHintOffline[] = "NO BONUS WHILE OFFLINE";
constexpr char kHintOffered[] = "WATCH AN AD TO GET YOUR BONUS";
constexpr char kHintDeclined[] = "NO BONUS THIS ROUND";
}  // namespace

void SliderScript::OnEnable() {
    pressed = false;
    _offered = false;
    _booked = false;
    if (eng::Button* b = button()) b->set_interactable(true);
    SetHint(GameManager::bEndConnection ? kHintSweeping : kHintOffline);
    if (!slider) return;
    engine().tweens().StopAll(*slider);
    // Each end screen starts the marker in the middle, where the half-length first leg fits.
    slider->set_value(0.5f);
    if (!GameManager::bEndConnection) {
        // Offline, no bonus can be taken: the marker stands still.
        if (eng::Button* b = button()) b->set_interactable(false);
        return;
    }
    eng::Ref<SliderScript> self(this);
    // Half the distance in half the time keeps the marker's speed constant: with timeForOneSlide
    // at 2, the leg from 0.5 to 0 takes 1 second and each full leg 2.
    engine().tweens().Value(*slider, 0, timeForOneSlide * 0.5f, eng::Ease::Linear, [self] {
        if (self) self->MoveSlider();
    });
}

void SliderScript::MoveSlider() {
    if (!slider) return;
    float v = slider->value();
    // A new leg begins only from an exact end, which is where a completed tween leaves the marker;
    // the callback then chains the next leg the opposite way.
    if (v != 1 && v != 0) return;
    eng::Ref<SliderScript> self(this);
    engine().tweens().Value(*slider, v == 1 ? 0.0f : 1.0f, timeForOneSlide, eng::Ease::Linear,
                            [self] {
                                if (self) self->MoveSlider();
                            });
}

int SliderScript::GetValue(float f) {
    // Hundredths are truncated before the distance is taken: 0.75 gives p = 75 and d = 25, which
    // pays 100, while 0.5 gives d = 0 and pays 500.
    int p = static_cast<int>(f * 100);
    int d = std::abs(50 - p);
    if (d <= 6) return 500;
    if (d <= 19) return 250;
    if (d <= 34) return 100;
    return 50;
}

void SliderScript::Update() {
    if (pressed) {
        if (eng::Button* b = button()) b->set_interactable(false);
        pressed = false;
        if (slider) engine().tweens().StopAll(*slider);
        if (ADManager* ads = ADManager::instance.get()) {
            ads->CurrentLvlAdShown = true;
            if (ads->rewardPopUp) ads->rewardPopUp->EnableRewardPopup(prevScore);
        }
        _offered = true;
        SetHint(kHintOffered);
    }
    SayWhatHappened();
    if (!slider) return;
    int b = GetValue(slider->value());
    if (b != prevScore) {
        prevScore = b;
        if (scoreAdd) scoreAdd->text = "+ " + std::to_string(b);
    }
}

// The bar takes no more taps once the bonus was offered: once the popup has gone, say why.
void SliderScript::SayWhatHappened() {
    if (!_offered || _booked) return;
    ADManager* ads = ADManager::instance.get();
    // While the popup is open the player may still claim, so the verdict waits; a missing popup
    // counts as closed.
    if (ads && ads->rewardPopUp && ads->rewardPopUp->gameObject().activeSelf()) return;
    _offered = false;
    SetHint(kHintDeclined);
}

void SliderScript::SetHint(const std::string& text) {
    if (hint && hint->text != text) hint->text = text;
}

void SliderScript::ClaimReawwrd() {
    SetFinalScore(prevScore);
}

void SliderScript::SetFinalScore(int bonus) {
    GameUI* ui = GameManager::GameUi();
    if (ui) ui->canShowNewScore = false;
    GameManager::firstPiecePlaced = false;
    if (GMatrix* board = GMatrix::matrix()) board->keeper().ClaimBonus(bonus);
    GameManager::set_Score(GameManager::Score() + bonus);
    if (ui && ui->inGameUI) {
        ui->inGameUI->set__score(GameManager::Score());
        ui->inGameUI->SetGauges();
        ui->inGameUI->SetEndGameGauge();
    }
    if (ui && ui->endGameUI && ui->endGameUI->finalScore) {
        ui->endGameUI->finalScore->text = std::to_string(GameManager::Score());
    }
    GameManager::setup = true;
    if (SaveManager* save = SaveManager::instance.get()) save->KeepFinishedRound(true);
    GameManager::ClearAllData();
    // Keeps SayWhatHappened from replacing the points message with the declined one when the popup
    // closes.
    _booked = true;
    SetHint("+" + std::to_string(bonus) + " POINTS ADDED");
}
