#pragma once
#include <string>

#include "platform/Engine.h"
#include "platform/Widgets.h"

// The end screen's reward slider: a marker sweeps back and forth along the bar and its
// distance from the middle picks a bonus of 500, 250, 100 or 50 points. The button on the
// same object stops it and opens the reward popup; the bonus is booked (ClaimReawwrd) once
// a rewarded ad has paid out.
class SliderScript : public eng::Behaviour {
  public:
    eng::Ref<eng::Slider> slider;
    bool pressed = false;
    eng::Ref<eng::Label> scoreAdd;
    int prevScore = 0;
    float timeForOneSlide = 2;
    eng::Ref<eng::Label> hint;  // tells the player what the bar does now, and what came of it

    void Press() { pressed = true; }
    void ClaimReawwrd();

    // The bonus for a marker position (0 to 1). Every position has one: a distance of 34
    // hundredths from the middle still pays the 100 band.
    static int GetValue(float f);

  protected:
    void OnEnable() override;
    void Update() override;

  private:
    void MoveSlider();
    void SayWhatHappened();
    void SetHint(const std::string& text);
    void SetFinalScore(int bonus);
    eng::Button* button() const { return GetBehaviour<eng::Button>(); }

    bool _offered = false;  // the popup was opened with the bonus
    bool _booked = false;
};
