#include "platform/sdl/SdlAudio.h"

#include "platform/Log.h"

namespace sdl {

namespace {

// Holds the device's lock while it lives: the callback mixes under it.
class Locked {
  public:
    explicit Locked(SDL_AudioDeviceID device) : device_(device) { SDL_LockAudioDevice(device_); }
    ~Locked() { SDL_UnlockAudioDevice(device_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    SDL_AudioDeviceID device_;
};

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::Open(eng::Completions* completions) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    auto audio = std::unique_ptr<SdlAudio>(new SdlAudio(0, completions));
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;  // about 23 ms a callback
    want.callback = &SdlAudio::Fill;
    want.userdata = audio.get();
    SDL_AudioSpec have{};
    audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // Without a device the subsystem stays up until SDL quits: quitting it now waits for
    // SDL's device-watching thread (up to 100 ms with ALSA), before the first frame.
    if (audio->device_ == 0) return nullptr;
    SDL_PauseAudioDevice(audio->device_, 0);
    return audio;
}

SdlAudio::SdlAudio(SDL_AudioDeviceID device, eng::Completions* completions)
    : device_(device),
      completions_(completions),
      mailbox_(std::make_shared<Mailbox>(Mailbox{this})) {}

SdlAudio::~SdlAudio() {
    mailbox_->owner = nullptr;  // a clip finished later starts nothing
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a callback in progress
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlAudio::driver() const {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

void SdlAudio::Fill(void* self, Uint8* stream, int bytes) {
    auto* audio = static_cast<SdlAudio*>(self);
    audio->mixer_.Mix(reinterpret_cast<float*>(stream),
                      static_cast<std::size_t>(bytes) / sizeof(float));
}

void SdlAudio::Play(eng::VoiceId voice, const eng::AudioClip& clip, float volume, float pitch,
                    bool loop) {
    StartWaiting();
    waiting_.erase(voice);
    if (!clip.deferred) {
        Start(voice, clip, clip.samples, volume, pitch, loop);
        return;
    }
    std::weak_ptr<Mailbox> box = mailbox_;
    eng::Completions::Ticket ticket =
        completions_ ? completions_->Begin() : eng::Completions::Ticket{};
    const std::vector<float>* samples = clip.deferred->TryGet([box, ticket] {
        // On the worker thread: the start is handed back to the main loop.
        ticket.Post([box] {
            auto m = box.lock();
            if (m && m->owner) m->owner->StartWaiting();
        });
    });
    if (!samples) {
        Stop(voice);  // what it played before ends now, as with a ready clip
        waiting_[voice] = {clip, volume, pitch, loop};
        return;
    }
    Start(voice, clip, *samples, volume, pitch, loop);
}

void SdlAudio::Start(eng::VoiceId voice, const eng::AudioClip& clip,
                     const std::vector<float>& samples, float volume, float pitch, bool loop) {
    eng::VoiceMixer::Samples playing;
    if (clip.deferred) {
        // Made once and kept by the clip's maker, which the voice keeps alive.
        playing = {clip.deferred, samples.data(), samples.size(), clip.sampleRate};
    } else {
        // A clip that holds its samples may go before the voice ends: played from a copy.
        std::shared_ptr<std::vector<float>>& copy = copies_[&clip];
        if (!copy || *copy != samples) copy = std::make_shared<std::vector<float>>(samples);
        playing = {copy, copy->data(), copy->size(), clip.sampleRate};
    }
    Locked lock(device_);
    mixer_.Start(voice, std::move(playing), volume, pitch, loop);
}

// Voices whose clip has its samples now start playing.
void SdlAudio::StartWaiting() {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        const std::vector<float>* samples = it->second.clip.deferred->TryGet();
        if (!samples) {
            ++it;
            continue;
        }
        const eng::VoiceId voice = it->first;
        const Waiting w = std::move(it->second);
        it = waiting_.erase(it);
        Start(voice, w.clip, *samples, w.volume, w.pitch, w.loop);
    }
}

void SdlAudio::Stop(eng::VoiceId voice) {
    waiting_.erase(voice);
    Locked lock(device_);
    mixer_.Stop(voice);
}

bool SdlAudio::IsPlaying(eng::VoiceId voice) const {
    if (waiting_.count(voice)) return true;  // starts as soon as its samples are made
    Locked lock(device_);
    return mixer_.Playing(voice);
}

std::unique_ptr<eng::AudioBackend> OpenAudio(eng::Completions* completions) {
    if (auto audio = SdlAudio::Open(completions)) {
        eng::Log::Info("Sound through " + audio->driver());
        return audio;
    }
    eng::Log::Warning(std::string("No sound device could be opened (") + SDL_GetError() +
                      "): the game runs silent");
    return std::make_unique<eng::NullAudio>();
}

}  // namespace sdl
