#pragma once
#include <AL/al.h>
#include <AL/alc.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/Audio.h"
#include "platform/Completions.h"

namespace openal {

// Sound through OpenAL Soft: each voice is a source, each clip an uploaded buffer (uploaded
// once per clip and kept while the device is open). A clip whose samples are still being
// made waits on its voice (which counts as playing) and starts once they are: through
// a ticket of the engine's completions, or at the next call here.
class OpenAlAudio : public eng::AudioBackend {
  public:
    // Opens a device by name (empty: the default one); null when none opens. `completions`
    // (may be null) must outlive the backend.
    static std::unique_ptr<OpenAlAudio> Open(const std::string& device = {},
                                             eng::Completions* completions = nullptr);
    ~OpenAlAudio() override;
    OpenAlAudio(const OpenAlAudio&) = delete;
    OpenAlAudio& operator=(const OpenAlAudio&) = delete;

    eng::VoiceId CreateVoice() override;
    void DestroyVoice(eng::VoiceId voice) override;
    void Play(eng::VoiceId voice, const eng::AudioClip& clip, float volume, float pitch,
              bool loop) override;
    void Stop(eng::VoiceId voice) override;
    bool IsPlaying(eng::VoiceId voice) const override;

    std::string deviceName() const;
    size_t bufferCount() const { return buffers_.size(); }
    size_t voiceCount() const { return sources_.size(); }

  private:
    struct DeviceCloser {
        void operator()(ALCdevice* d) const { alcCloseDevice(d); }
    };
    struct ContextDestroyer {
        void operator()(ALCcontext* c) const;
    };
    using ClipKey = std::tuple<const void*, std::string, size_t, int>;
    struct Waiting {
        eng::AudioClip clip;  // its name, rate and deferred samples
        float volume, pitch;
        bool loop;
    };
    // What a clip's late start reaches on the main loop; closed with the backend.
    struct Mailbox {
        OpenAlAudio* owner;
    };

    OpenAlAudio(std::unique_ptr<ALCdevice, DeviceCloser> device,
                std::unique_ptr<ALCcontext, ContextDestroyer> context,
                eng::Completions* completions);
    void MakeCurrent() const;
    ALuint Source(eng::VoiceId voice) const;
    ALuint Buffer(const eng::AudioClip& clip, const std::vector<float>& samples);
    void Start(ALuint source, ALuint buffer, float volume, float pitch, bool loop);
    void StartWaiting();
    void MakeOverFrames(const std::shared_ptr<eng::DeferredSamples>& samples);

    std::unique_ptr<ALCdevice, DeviceCloser> device_;
    std::unique_ptr<ALCcontext, ContextDestroyer> context_;
    std::map<eng::VoiceId, ALuint> sources_;
    std::map<ClipKey, ALuint> buffers_;
    std::map<eng::VoiceId, Waiting> waiting_;
    eng::Completions* completions_;
    std::shared_ptr<Mailbox> mailbox_;
    eng::VoiceId nextVoice_ = 1;
};

// The game's sound: OpenAL when a device opens, otherwise (logged) the silent backend.
std::unique_ptr<eng::AudioBackend> OpenAudio(const std::string& device = {},
                                             eng::Completions* completions = nullptr);

}  // namespace openal
