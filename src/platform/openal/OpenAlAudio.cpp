/*
 * Plays clips through OpenAL, with one source for a voice and 16-bit mono buffers shared between
 * voices. Play sends a clip whose samples are ready through Buffer and Start at once, and
 * otherwise leaves it in waiting_. StartWaiting takes entries out again once their samples are in;
 * it runs at the head of Play and from work posted to the completions. That work reaches the
 * backend through mailbox_, whose owner is cleared on destruction. OpenAL calls act on the current
 * context, so MakeCurrent comes before them.
 */
#include "platform/openal/OpenAlAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/Log.h"
#include "platform/Threads.h"

namespace openal {

void OpenAlAudio::ContextDestroyer::operator()(ALCcontext* c) const {
    // OpenAL refuses to destroy a context that is current, so it is let go first.
    if (alcGetCurrentContext() == c) alcMakeContextCurrent(nullptr);
    alcDestroyContext(c);
}

std::unique_ptr<OpenAlAudio> OpenAlAudio::Open(const std::string& device,
                                               eng::Completions* completions) {
    std::unique_ptr<ALCdevice, DeviceCloser> dev(
        alcOpenDevice(device.empty() ? nullptr : device.c_str()));
    if (!dev) return nullptr;
    // Declared after dev, so on an early return the context is destroyed before its device closes.
    std::unique_ptr<ALCcontext, ContextDestroyer> ctx(alcCreateContext(dev.get(), nullptr));
    if (!ctx || !alcMakeContextCurrent(ctx.get())) return nullptr;
    return std::unique_ptr<OpenAlAudio>(
        new OpenAlAudio(std::move(dev), std::move(ctx), completions));
}

OpenAlAudio::OpenAlAudio(std::unique_ptr<ALCdevice, DeviceCloser> device,
                         std::unique_ptr<ALCcontext, ContextDestroyer> context,
                         eng::Completions* completions)
    : device_(std::move(device)),
      context_(std::move(context)),
      completions_(completions),
      mailbox_(std::make_shared<Mailbox>(Mailbox{this})) {}

OpenAlAudio::~OpenAlAudio() {
    mailbox_->owner = nullptr;  // a clip finished later starts nothing
    MakeCurrent();
    for (auto& [voice, source] : sources_) {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
    }
    // A buffer still attached to a source cannot be deleted, which is why the sources were emptied
    // and deleted first.
    for (auto& [key, buffer] : buffers_) alDeleteBuffers(1, &buffer);
    context_.reset();  // before the device closes
}

std::string OpenAlAudio::deviceName() const {
    const ALCchar* name = alcGetString(device_.get(), ALC_DEVICE_SPECIFIER);
    return name ? name : "";
}

void OpenAlAudio::MakeCurrent() const {
    if (alcGetCurrentContext() != context_.get()) alcMakeContextCurrent(context_.get());
}

// Gives 0, which names no source, for a voice that was destroyed or got no source when created;
// callers test for it before any OpenAL call.
ALuint OpenAlAudio::Source(eng::VoiceId voice) const {
    auto it = sources_.find(voice);
    return it == sources_.end() ? 0 : it->second;
}

eng::VoiceId OpenAlAudio::CreateVoice() {
    MakeCurrent();
    // Reading the error also clears it, so the check below sees only what alGenSources did.
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    eng::VoiceId voice = nextVoice_++;
    if (alGetError() != AL_NO_ERROR) {
        // Out of sources: the voice exists but stays silent.
        eng::Log::Warning("No free sound source for voice " + std::to_string(voice));
        return voice;
    }
    sources_[voice] = source;
    return voice;
}

void OpenAlAudio::DestroyVoice(eng::VoiceId voice) {
    // Comes before the source lookup, so a clip made later finds no entry for this voice.
    waiting_.erase(voice);
    auto it = sources_.find(voice);
    if (it == sources_.end()) return;
    MakeCurrent();
    alSourceStop(it->second);
    alSourcei(it->second, AL_BUFFER, 0);
    alDeleteSources(1, &it->second);
    sources_.erase(it);
}

ALuint OpenAlAudio::Buffer(const eng::AudioClip& clip, const std::vector<float>& samples) {
    // Copies of a deferred clip, such as those in waiting_, share one samples object and so find
    // the same buffer. Other clips go by their own address, with the name, sample count and rate
    // in the key to tell apart clips that differ in these.
    const void* identity = clip.deferred ? static_cast<const void*>(clip.deferred.get()) : &clip;
    ClipKey key{identity, clip.name, samples.size(), clip.sampleRate};
    if (auto it = buffers_.find(key); it != buffers_.end()) return it->second;
    std::vector<std::int16_t> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
        // Samples outside -1 to 1 would not fit 16 bits after scaling. 0.5 gives 16383.5, rounded
        // to 16384; 1.5 is held at 1 and gives 32767.
        return static_cast<std::int16_t>(std::lround(eng::Clamp(s, -1, 1) * 32767));
    });
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // The size is in bytes, two a sample: 1000 samples make 2000 bytes. A rate of 0 or less is
    // passed as 1.
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2),
                 std::max(clip.sampleRate, 1));
    if (alGetError() != AL_NO_ERROR) {
        eng::Log::Warning("Cannot upload the clip " + clip.name);
        alDeleteBuffers(1, &buffer);
        // Nothing is cached on failure, so the next Play of the clip tries the upload again.
        return 0;
    }
    buffers_[key] = buffer;
    return buffer;
}

void OpenAlAudio::Play(eng::VoiceId voice, const eng::AudioClip& clip, float volume, float pitch,
                       bool loop) {
    StartWaiting();
    // The new clip takes the place of one still waiting on this voice, which would otherwise start
    // over it later.
    waiting_.erase(voice);
    ALuint source = Source(voice);
    if (!source) return;
    const std::vector<float>* samples = &clip.samples;
    if (clip.deferred) {
        std::weak_ptr<Mailbox> box = mailbox_;
        eng::Completions::Ticket ticket = completions_ && eng::kBackgroundThreads
                                              ? completions_->Begin()
                                              : eng::Completions::Ticket{};
        if (eng::kBackgroundThreads) {
            samples = clip.deferred->TryGet([box, ticket] {
                // On the worker thread: the start is handed back to the main loop.
                ticket.Post([box] {
                    auto m = box.lock();
                    if (m && m->owner) m->owner->StartWaiting();
                });
            });
        } else {
            // A second voice asking for a clip already in the making only waits, rather than
            // starting another chain of slices. A short clip may be complete after the first
            // slice, and then TryGet finds it at once.
            if (!clip.deferred->started()) MakeOverFrames(clip.deferred);
            samples = clip.deferred->TryGet();
        }
        if (!samples) {
            MakeCurrent();
            alSourceStop(source);  // what it played before ends now, as with a ready clip
            // The entry holds its own copy of the clip, so the caller's may go away meanwhile.
            // Only clips with deferred samples get here, and StartWaiting relies on that when it
            // reads clip.deferred.
            waiting_[voice] = {clip, volume, pitch, loop};
            return;
        }
    }
    if (samples->empty()) return;
    MakeCurrent();
    if (ALuint buffer = Buffer(clip, *samples)) Start(source, buffer, volume, pitch, loop);
}

void OpenAlAudio::Start(ALuint source, ALuint buffer, float volume, float pitch, bool loop) {
    // The buffer of a playing source cannot be changed, so it stops before the new one is
    // attached.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(source, AL_GAIN, std::max(volume, 0.0f));
    alSourcef(source, AL_PITCH, std::clamp(pitch, 0.05f, 8.0f));  // OpenAL needs a pitch above 0
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlay(source);
}

// Without threads the samples are made a slice a frame on the main loop (the first slice
// now), so that no frame holds the whole making; the voices waiting for them start after.
void OpenAlAudio::MakeOverFrames(const std::shared_ptr<eng::DeferredSamples>& samples) {
    if (samples->MakeSlice()) return;
    if (!completions_) {  // no main loop to share the work with
        while (!samples->MakeSlice()) {
        }
        return;
    }
    // The posted step shares ownership of the samples but holds the mailbox weakly, so the chain
    // ends quietly once the backend is gone.
    completions_->Post([box = std::weak_ptr<Mailbox>(mailbox_), samples] {
        auto m = box.lock();
        if (!m || !m->owner) return;
        if (samples->MakeSlice()) {
            m->owner->StartWaiting();
        } else {
            m->owner->MakeOverFrames(samples);
        }
    });
}

// Voices whose clip has its samples now start playing.
void OpenAlAudio::StartWaiting() {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        const std::vector<float>* samples = it->second.clip.deferred->TryGet();
        if (!samples) {
            ++it;
            continue;
        }
        ALuint source = Source(it->first);
        // Moved out because erase destroys the entry; w also keeps the deferred object that handed
        // out samples alive until the upload is done.
        const Waiting w = std::move(it->second);
        it = waiting_.erase(it);
        if (!source || samples->empty()) continue;
        MakeCurrent();
        if (ALuint buffer = Buffer(w.clip, *samples))
            Start(source, buffer, w.volume, w.pitch, w.loop);
    }
}

void OpenAlAudio::Stop(eng::VoiceId voice) {
    // Without this, a stopped voice would start by itself when its samples arrive.
    waiting_.erase(voice);
    ALuint source = Source(voice);
    if (!source) return;
    MakeCurrent();
    alSourceStop(source);
}

bool OpenAlAudio::IsPlaying(eng::VoiceId voice) const {
    if (waiting_.count(voice)) return true;  // starts as soon as its samples are made
    ALuint source = Source(voice);
    if (!source) return false;
    MakeCurrent();
    // A failed query leaves this value, so the voice then counts as not playing.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

// Never returns null, so callers need no check of their own.
std::unique_ptr<eng::AudioBackend> OpenAudio(const std::string& device,
                                             eng::Completions* completions) {
    if (auto audio = OpenAlAudio::Open(device, completions)) {
        eng::Log::Info("Sound device " + audio->deviceName());
        return audio;
    }
    eng::Log::Warning("No sound device could be opened" +
                      (device.empty() ? std::string() : " (" + device + ")") +
                      ": the game runs silent");
    return std::make_unique<eng::NullAudio>();
}

}  // namespace openal
