/*
 * Runs timed value changes on widgets. Starting one records the widget's current value as its
 * start and a setter as its apply function; Advance then moves each by the frame's time, writes
 * the eased value, and calls the completion at the end. Stopping only sets a flag, and Advance
 * erases flagged or orphaned entries once its loop is over.
 */
#include "platform/Tween.h"

#include <algorithm>

#include "platform/Guard.h"
#include "platform/Widgets.h"

namespace eng {

float ApplyEase(Ease ease, float t) {
    t = Clamp01(t);
    if (ease == Ease::Linear) return t;
    // Two parabolas that meet at 0.5: t = 0.25 gives 0.125, and t = 0.75 gives 1 - 0.5 * 0.5 / 2 =
    // 0.875.
    return t < 0.5f ? 2 * t * t : 1 - (-2 * t + 2) * (-2 * t + 2) / 2;
}

std::uint64_t TweenManager::Add(Behaviour& target, float from, float to, float seconds, Ease ease,
                                std::function<void(float)> apply, Callback onComplete) {
    std::uint64_t id = nextId_++;
    tweens_.push_back({id, Ref<Behaviour>(target), &target, from, to, seconds, 0, ease,
                       std::move(apply), std::move(onComplete)});
    return id;
}

std::uint64_t TweenManager::FillAmount(Image& image, float to, float seconds, Ease ease,
                                       Callback onComplete) {
    Ref<Image> ref(image);
    return Add(
        image, image.fillAmount, to, seconds, ease,
        [ref](float v) {
            if (Image* i = ref.get()) i->fillAmount = v;
        },
        std::move(onComplete));
}

std::uint64_t TweenManager::Value(Slider& slider, float to, float seconds, Ease ease,
                                  Callback onComplete) {
    Ref<Slider> ref(slider);
    return Add(
        slider, slider.value(), to, seconds, ease,
        [ref](float v) {
            if (Slider* s = ref.get()) s->set_value(v);
        },
        std::move(onComplete));
}

void TweenManager::StopAll(const Behaviour& target) {
    for (auto& t : tweens_) {
        if (t.key == &target) t.stopped = true;
    }
}

int TweenManager::CountFor(const Behaviour& target) const {
    return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [&](const Tween& t) {
        return t.key == &target && !t.stopped && t.target;
    }));
}

void TweenManager::Advance(float dt) {
    // Completions may start new transitions; those begin with the next frame. Value
    // listeners and completions may also grow the list, so each transition is looked up
    // again after calling out.
    std::vector<std::uint64_t> ids;
    // Ids stay valid while callbacks grow or clear the list; iterators and indexes might not.
    for (const auto& t : tweens_) ids.push_back(t.id);
    auto find = [this](std::uint64_t id) {
        return std::find_if(tweens_.begin(), tweens_.end(),
                            [&](const Tween& t) { return t.id == id; });
    };
    for (std::uint64_t id : ids) {
        auto it = find(id);
        if (it == tweens_.end() || it->stopped || !it->target) continue;
        it->elapsed += dt;
        // A duration of zero or less ends on the first Advance, at the target value.
        double t = it->duration <= 0 ? 1.0 : it->elapsed / it->duration;
        float eased = ApplyEase(it->ease, static_cast<float>(t));
        // Called through a copy, since a listener that adds a tween can reallocate the list and
        // move the stored function while it runs.
        auto apply = it->apply;
        apply(it->from + (it->to - it->from) * eased);  // the engine's own setter of a widget
        if (t < 1.0) continue;
        it = find(id);
        if (it == tweens_.end() || it->stopped || !it->target) continue;  // stopped meanwhile
        // Flagged before the completion runs, so CountFor no longer counts this one if the
        // completion asks.
        it->stopped = true;
        // Moved out for the same reason as apply: the completion may grow the list that held it.
        Callback done = std::move(it->onComplete);
        if (done) Guard("tween completion", it->target.get(), done);
    }
    std::erase_if(tweens_, [](const Tween& t) { return t.stopped || !t.target; });
}

}  // namespace eng
