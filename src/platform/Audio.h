#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Behaviour.h"

namespace eng {

// Samples made only when a backend that really sounds asks for them, on a worker thread:
// synthesised clips cost nothing headless or without a sound device, and do not hold up
// the first frame. The making must be safe to run on another thread.
class DeferredSamples {
  public:
    using Maker = std::function<std::vector<float>()>;
    // Does a bounded piece of the making at each call; true once `out` holds every sample.
    using SliceMaker = std::function<bool(std::vector<float>& out)>;
    explicit DeferredSamples(Maker make);
    explicit DeferredSamples(SliceMaker make) : make_(std::move(make)) {}
    ~DeferredSamples();  // waits for a worker still making them
    DeferredSamples(const DeferredSamples&) = delete;
    DeferredSamples& operator=(const DeferredSamples&) = delete;

    // The samples once made. Until then null: the first call starts the worker, and each
    // caller's `whenReady` is called on the worker thread when they are done. A build
    // without threads has no worker: it is made by MakeSlice() instead, and `whenReady` is
    // not kept.
    const std::vector<float>* TryGet(std::function<void()> whenReady = {});
    // One slice of the making on the caller's thread (for builds without threads, so that
    // frames share the work); true once made.
    bool MakeSlice();
    bool started() const;

  private:
    mutable std::mutex mutex_;
    SliceMaker make_;
    std::thread worker_;
    bool started_ = false;
    bool ready_ = false;
    std::vector<float> samples_;
    std::vector<std::function<void()>> waiting_;
};

// A recording: mono samples in [-1, 1], held, or made on first need (`deferred`).
struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<float> samples;
    std::shared_ptr<DeferredSamples> deferred;
    double seconds() const { return sampleRate ? double(samples.size()) / sampleRate : 0; }
};

// An output group: every channel routed to it is scaled by its volume.
struct AudioMixerGroup {
    std::string name = "Master";
    float volume = 1.0f;
};

using VoiceId = std::uint32_t;

// What a sound device offers: voices that play one clip at a time.
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    virtual VoiceId CreateVoice() = 0;
    virtual void DestroyVoice(VoiceId voice) = 0;
    // Starts the clip from its beginning; a voice that is playing restarts.
    virtual void Play(VoiceId voice, const AudioClip& clip, float volume, float pitch,
                      bool loop) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual bool IsPlaying(VoiceId voice) const = 0;
};

// Headless sound: plays nothing and remembers the last kKeptPlays it was asked, for tests and
// logs (a long headless run would otherwise grow with every sound).
class NullAudio : public AudioBackend {
  public:
    struct PlayRecord {
        VoiceId voice;
        std::string clip;
        float volume;
        float pitch;
        bool loop;
    };
    static constexpr std::size_t kKeptPlays = 1000;

    VoiceId CreateVoice() override { return nextVoice_++; }
    void DestroyVoice(VoiceId voice) override { playing_.erase(voice); }
    void Play(VoiceId voice, const AudioClip& clip, float volume, float pitch, bool loop) override {
        plays.push_back({voice, clip.name, volume, pitch, loop});
        if (plays.size() > kKeptPlays) plays.pop_front();
        playing_.insert(voice);
    }
    void Stop(VoiceId voice) override { playing_.erase(voice); }
    bool IsPlaying(VoiceId voice) const override { return playing_.count(voice) > 0; }

    std::deque<PlayRecord> plays;  // oldest first

  private:
    VoiceId nextVoice_ = 1;
    std::set<VoiceId> playing_;  // every voice plays on its own, as on a real device
};

// A sound channel on a scene object: one clip, loop flag, volume, pitch and output group.
class AudioSource : public Behaviour {
  public:
    std::shared_ptr<const AudioClip> clip;
    bool loop = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    std::shared_ptr<AudioMixerGroup> outputGroup;

    void Play();  // from the start of the clip
    void Stop();
    bool isPlaying() const;
    VoiceId voice() const { return voice_; }

  protected:
    void OnDestroy() override;

  private:
    VoiceId voice_ = 0;
};

}  // namespace eng
