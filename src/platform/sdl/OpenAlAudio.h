#pragma once
#include <al.h>
#include <alc.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/Audio.h"

namespace sdl {

// Sound through OpenAL Soft: each voice is a source, each clip an uploaded buffer (uploaded
// once per clip and kept while the device is open). A clip whose samples are still being
// made waits on its voice (which counts as playing) and starts once they are: through
// `post`, work handed back to the main loop, or at the next call here.
class OpenAlAudio : public eng::AudioBackend {
  public:
    using Post = std::function<void(std::function<void()>)>;

    // Opens a device by name (empty: the default one); null when none opens. `post` must
    // outlive the backend.
    static std::unique_ptr<OpenAlAudio> Open(const std::string& device = {}, Post post = {});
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
    // Where a worker that finished a clip's samples reports it; closed with the backend.
    struct Mailbox {
        std::mutex mutex;
        OpenAlAudio* owner;
        Post post;
    };

    OpenAlAudio(std::unique_ptr<ALCdevice, DeviceCloser> device,
                std::unique_ptr<ALCcontext, ContextDestroyer> context, Post post);
    void MakeCurrent() const;
    ALuint Source(eng::VoiceId voice) const;
    ALuint Buffer(const eng::AudioClip& clip, const std::vector<float>& samples);
    void Start(ALuint source, ALuint buffer, float volume, float pitch, bool loop);
    void StartWaiting();

    std::unique_ptr<ALCdevice, DeviceCloser> device_;
    std::unique_ptr<ALCcontext, ContextDestroyer> context_;
    std::map<eng::VoiceId, ALuint> sources_;
    std::map<ClipKey, ALuint> buffers_;
    std::map<eng::VoiceId, Waiting> waiting_;
    std::shared_ptr<Mailbox> mailbox_;
    eng::VoiceId nextVoice_ = 1;
};

// The desktop's sound: OpenAL when a device opens, otherwise (logged) the silent backend.
std::unique_ptr<eng::AudioBackend> OpenDesktopAudio(const std::string& device = {},
                                                    OpenAlAudio::Post post = {});

}  // namespace sdl
