/*
 * Makes synthesised samples once, on a worker thread or slice by slice, and plays clips through
 * the engine's audio backend. In DeferredSamples the mutex guards the flags, the samples and the
 * waiting callbacks. An AudioSource takes its voice at the first Play and gives it back in
 * OnDestroy; voice 0 means none yet.
 */
#include "platform/Audio.h"

#include "platform/Engine.h"
#include "platform/Threads.h"

namespace eng {

// A maker that works in one go becomes a slice maker that is done at its first call.
DeferredSamples::DeferredSamples(Maker make)
    : make_([make = std::move(make)](std::vector<float>& out) {
          out = make();
          return true;
      }) {}

DeferredSamples::~DeferredSamples() {
    if (worker_.joinable()) worker_.join();
}

bool DeferredSamples::started() const {
    std::lock_guard lock(mutex_);
    return ready_ || started_;
}

const std::vector<float>* DeferredSamples::TryGet(std::function<void()> whenReady) {
    std::lock_guard lock(mutex_);
    // The pointer may be used after the lock is released, since samples_ is not written again once
    // ready_ is set.
    if (ready_) return &samples_;
    if (!kBackgroundThreads) return nullptr;  // MakeSlice() makes them
    if (whenReady) waiting_.push_back(std::move(whenReady));
    if (!started_) {
        started_ = true;
        worker_ = std::thread([this] {
            std::vector<float> made;
            // Made outside the lock, so TryGet can return null meanwhile instead of waiting.
            while (!make_(made)) {
            }
            std::vector<std::function<void()>> waiting;
            {
                std::lock_guard done(mutex_);
                samples_ = std::move(made);
                ready_ = true;
                waiting.swap(waiting_);
            }
            // Called after the lock is released: a callback may call TryGet, which locks the same
            // mutex.
            for (auto& w : waiting) w();
        });
    }
    return nullptr;
}

bool DeferredSamples::MakeSlice() {
    std::lock_guard lock(mutex_);
    if (ready_) return true;
    if (started_ && worker_.joinable()) return false;  // the worker makes them
    started_ = true;
    ready_ = make_(samples_);
    return ready_;
}

void AudioSource::Play() {
    if (!clip) return;
    if (voice_ == 0) voice_ = engine().audio().CreateVoice();
    // Read at each Play: a volume of 0.5 in a group at 0.5 sounds at 0.25.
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
