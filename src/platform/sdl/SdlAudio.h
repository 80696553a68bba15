#pragma once
#include <SDL.h>

#include <map>
#include <memory>
#include <string>

#include "platform/Audio.h"
#include "platform/Completions.h"
#include "platform/VoiceMixer.h"

namespace sdl {

// Sound through SDL's own audio device, mixed by eng::VoiceMixer in the device's callback:
// one mono stream at 44.1 kHz, whatever the hardware wants (SDL converts). A clip whose
// samples are still being made waits on its voice (which counts as playing) and starts once
// they are, through a ticket of the engine's completions.
class SdlAudio : public eng::AudioBackend {
  public:
    static constexpr int kRate = 44100;

    // The default device (or SDL_AUDIODRIVER's); null when none opens. `completions` (may be
    // null) must outlive the backend.
    static std::unique_ptr<SdlAudio> Open(eng::Completions* completions = nullptr);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    eng::VoiceId CreateVoice() override { return nextVoice_++; }
    void DestroyVoice(eng::VoiceId voice) override { Stop(voice); }
    void Play(eng::VoiceId voice, const eng::AudioClip& clip, float volume, float pitch,
              bool loop) override;
    void Stop(eng::VoiceId voice) override;
    bool IsPlaying(eng::VoiceId voice) const override;

    std::string driver() const;

  private:
    struct Waiting {
        eng::AudioClip clip;
        float volume, pitch;
        bool loop;
    };
    struct Mailbox {
        SdlAudio* owner;
    };

    SdlAudio(SDL_AudioDeviceID device, eng::Completions* completions);
    static void Fill(void* self, Uint8* stream, int bytes);
    void Start(eng::VoiceId voice, const eng::AudioClip& clip, const std::vector<float>& samples,
               float volume, float pitch, bool loop);
    void StartWaiting();

    SDL_AudioDeviceID device_;
    eng::Completions* completions_;
    eng::VoiceMixer mixer_{kRate};  // touched under the device's lock
    std::map<eng::VoiceId, Waiting> waiting_;
    std::map<const void*, std::shared_ptr<std::vector<float>>> copies_;  // of held clips
    std::shared_ptr<Mailbox> mailbox_;
    eng::VoiceId nextVoice_ = 1;
};

// The game's sound: SDL's device when one opens, otherwise (logged) the silent backend.
std::unique_ptr<eng::AudioBackend> OpenAudio(eng::Completions* completions = nullptr);

}  // namespace sdl
