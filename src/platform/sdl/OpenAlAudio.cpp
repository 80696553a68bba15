/*
 * Plays clips through OpenAL, with one source for a voice and one 16-bit mono buffer for a
 * distinct clip. Open() takes the device and makes its context current; the methods that work on
 * sources or buffers go through MakeCurrent() first, because OpenAL calls act on whichever context
 * is current. Play() finds the voice's source, has Buffer() upload the clip on first use, then
 * sets and starts the source. Buffers stay until the destructor, which frees sources, buffers,
 * context and device in that order.
 */
#include "platform/sdl/OpenAlAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/Log.h"

namespace sdl {

// A current context cannot be destroyed, so it is detached first, but only if it is this one:
// another backend's context stays current.
void OpenAlAudio::ContextDestroyer::operator()(ALCcontext* c) const {
    if (alcGetCurrentContext() == c) alcMakeContextCurrent(nullptr);
    alcDestroyContext(c);
}

std::unique_ptr<OpenAlAudio> OpenAlAudio::Open(const std::string& device) {
    std::unique_ptr<ALCdevice, DeviceCloser> dev(
        alcOpenDevice(device.empty() ? nullptr : device.c_str()));
    if (!dev) return nullptr;
    // Declared after the device, so an early return destroys the context before the device closes.
    std::unique_ptr<ALCcontext, ContextDestroyer> ctx(alcCreateContext(dev.get(), nullptr));
    if (!ctx || !alcMakeContextCurrent(ctx.get())) return nullptr;
    return std::unique_ptr<OpenAlAudio>(new OpenAlAudio(std::move(dev), std::move(ctx)));
}

OpenAlAudio::OpenAlAudio(std::unique_ptr<ALCdevice, DeviceCloser> device,
                         std::unique_ptr<ALCcontext, ContextDestroyer> context)
    : device_(std::move(device)), context_(std::move(context)) {}

OpenAlAudio::~OpenAlAudio() {
    MakeCurrent();
    for (auto& [voice, source] : sources_) {
        alSourceStop(source);
        // A buffer still attached to a source cannot be deleted, so each source lets go of its
        // buffer before the buffers are deleted below.
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
    }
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

// Returns 0 for a voice that is unknown or got no source; the callers then do nothing.
ALuint OpenAlAudio::Source(eng::VoiceId voice) const {
    auto it = sources_.find(voice);
    return it == sources_.end() ? 0 : it->second;
}

eng::VoiceId OpenAlAudio::CreateVoice() {
    MakeCurrent();
    // Clears an error left by an earlier call, so that the check below speaks only of
    // alGenSources.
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
    auto it = sources_.find(voice);
    if (it == sources_.end()) return;
    MakeCurrent();
    alSourceStop(it->second);
    alSourcei(it->second, AL_BUFFER, 0);
    alDeleteSources(1, &it->second);
    sources_.erase(it);
}

ALuint OpenAlAudio::Buffer(const eng::AudioClip& clip) {
    // An address can be used again by a later clip, so the name, sample count and rate help to
    // tell clips apart.
    ClipKey key{&clip, clip.name, clip.samples.size(), clip.sampleRate};
    if (auto it = buffers_.find(key); it != buffers_.end()) return it->second;
    std::vector<std::int16_t> pcm(clip.samples.size());
    // Samples outside -1 to 1 are clamped, as they would overflow 16 bits: 1.5 becomes 32767, and
    // 0.5 becomes 16384 (16383.5 rounded).
    std::transform(clip.samples.begin(), clip.samples.end(), pcm.begin(), [](float s) {
        return static_cast<std::int16_t>(std::lround(eng::Clamp(s, -1, 1) * 32767));
    });
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // The size is in bytes, two for a sample: 44100 samples make 88200.
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2),
                 std::max(clip.sampleRate, 1));
    if (alGetError() != AL_NO_ERROR) {
        eng::Log::Warning("Cannot upload the clip " + clip.name);
        // A failed upload is not stored, so the next Play of the clip tries again.
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    buffers_[key] = buffer;
    return buffer;
}

void OpenAlAudio::Play(eng::VoiceId voice, const eng::AudioClip& clip, float volume, float pitch,
                       bool loop) {
    ALuint source = Source(voice);
    if (!source || clip.samples.empty()) return;
    MakeCurrent();
    ALuint buffer = Buffer(clip);
    if (!buffer) return;
    // OpenAL refuses a new buffer on a playing source. Stopping first also means that a second
    // Play on a voice cuts off the first.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(source, AL_GAIN, std::max(volume, 0.0f));
    alSourcef(source, AL_PITCH, std::clamp(pitch, 0.05f, 8.0f));  // OpenAL needs a pitch above 0
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlay(source);
}

void OpenAlAudio::Stop(eng::VoiceId voice) {
    ALuint source = Source(voice);
    if (!source) return;
    MakeCurrent();
    alSourceStop(source);
}

bool OpenAlAudio::IsPlaying(eng::VoiceId voice) const {
    ALuint source = Source(voice);
    if (!source) return false;
    MakeCurrent();
    // Starts as stopped, so a failed query reads as not playing.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

std::unique_ptr<eng::AudioBackend> OpenDesktopAudio(const std::string& device) {
    if (auto audio = OpenAlAudio::Open(device)) {
        eng::Log::Info("Sound device " + audio->deviceName());
        return audio;
    }
    eng::Log::Warning("No sound device could be opened" +
                      (device.empty() ? std::string() : " (" + device + ")") +
                      ": the game runs silent");
    return std::make_unique<eng::NullAudio>();
}

}  // namespace sdl
