#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Handle.h"

namespace eng {

class Behaviour;
class Image;
class Slider;

enum class Ease { Linear, Default };  // Default: ease in and out (quadratic)

float ApplyEase(Ease ease, float t);

// Timed transitions of a slider's value or an image's fill amount, on scaled time. A
// transition whose target is destroyed is dropped without calling its completion.
class TweenManager {
  public:
    using Callback = std::function<void()>;

    std::uint64_t FillAmount(Image& image, float to, float seconds, Ease ease = Ease::Default,
                             Callback onComplete = {});
    std::uint64_t Value(Slider& slider, float to, float seconds, Ease ease = Ease::Default,
                        Callback onComplete = {});
    void StopAll(const Behaviour& target);  // stops without completing
    int CountFor(const Behaviour& target) const;
    void Advance(float scaledDelta);
    void Clear() { tweens_.clear(); }

  private:
    struct Tween {
        std::uint64_t id;
        Ref<Behaviour> target;
        const Behaviour* key;
        float from, to, duration;
        double elapsed;  // summed in double, as scaled time is: 60 frames of 1/60 s make 1 s
        Ease ease;
        std::function<void(float)> apply;
        Callback onComplete;
        bool stopped = false;
    };
    std::uint64_t Add(Behaviour& target, float from, float to, float seconds, Ease ease,
                      std::function<void(float)> apply, Callback onComplete);

    std::vector<Tween> tweens_;
    std::uint64_t nextId_ = 1;
};

}  // namespace eng
