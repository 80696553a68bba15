#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Behaviour.h"

namespace eng {

// A recording: mono samples in [-1, 1].
struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<float> samples;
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

// Headless sound: plays nothing and remembers what it was asked, for tests and logs.
class NullAudio : public AudioBackend {
  public:
    struct PlayRecord {
        VoiceId voice;
        std::string clip;
        float volume;
        float pitch;
        bool loop;
    };
    VoiceId CreateVoice() override { return nextVoice_++; }
    void DestroyVoice(VoiceId voice) override { playing_.erase(voice); }
    void Play(VoiceId voice, const AudioClip& clip, float volume, float pitch, bool loop) override {
        plays.push_back({voice, clip.name, volume, pitch, loop});
        playing_.insert(voice);
    }
    void Stop(VoiceId voice) override { playing_.erase(voice); }
    bool IsPlaying(VoiceId voice) const override { return playing_.count(voice) > 0; }

    std::vector<PlayRecord> plays;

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
