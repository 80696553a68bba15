#include "platform/Audio.h"

#include "platform/Engine.h"
#include "platform/Threads.h"

namespace eng {

DeferredSamples::~DeferredSamples() {
    if (worker_.joinable()) worker_.join();
}

bool DeferredSamples::started() const {
    std::lock_guard lock(mutex_);
    return ready_ || worker_.joinable();
}

const std::vector<float>* DeferredSamples::TryGet(std::function<void()> whenReady) {
    std::lock_guard lock(mutex_);
    if (ready_) return &samples_;
    if (!kBackgroundThreads) {  // no worker: made now, on the caller's thread
        samples_ = make_();
        ready_ = true;
        return &samples_;
    }
    if (whenReady) waiting_.push_back(std::move(whenReady));
    if (!worker_.joinable()) {
        worker_ = std::thread([this] {
            std::vector<float> made = make_();
            std::vector<std::function<void()>> waiting;
            {
                std::lock_guard done(mutex_);
                samples_ = std::move(made);
                ready_ = true;
                waiting.swap(waiting_);
            }
            for (auto& w : waiting) w();
        });
    }
    return nullptr;
}

void AudioSource::Play() {
    if (!clip) return;
    if (voice_ == 0) voice_ = engine().audio().CreateVoice();
    float group = outputGroup ? outputGroup->volume : 1.0f;
    engine().audio().Play(voice_, *clip, volume * group, pitch, loop);
}

void AudioSource::Stop() {
    if (voice_) engine().audio().Stop(voice_);
}

bool AudioSource::isPlaying() const {
    return voice_ && gameObject().engine().audio().IsPlaying(voice_);
}

void AudioSource::OnDestroy() {
    if (voice_) engine().audio().DestroyVoice(voice_);
    voice_ = 0;
}

}  // namespace eng
