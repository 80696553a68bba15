#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

// The start screen's keys counter and chest. The key count lives only in the text of
// keysLeft ("n/100"); 100 keys open the chest, which grants 8 to 14 rotations at once and
// takes the keys back one per frame over 100 frames.
class StartMenu : public eng::Behaviour {
  public:
    static constexpr int kKeysPerChest = 100;

    eng::Ref<eng::Label> keysLeft;
    eng::Ref<eng::Image> keysGauge;            // fill amount = keys / 100, clamped
    eng::Ref<eng::Animator> startBoxAnimator;  // "isEnoughKeys" while an opening runs
    eng::Ref<eng::Label> bonusRotation;        // "+" and the last opening's rotations
    bool _startCount = false;                  // an opening is running
    int _tempCount = 0;                        // keys taken so far by the running opening

    int keys() const;
    void set_keys(int value);  // also the HUD's keys label and the stored "keys"
    void OnChestClick();

  protected:
    void Start() override;
    void Update() override;
};
