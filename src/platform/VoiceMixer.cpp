/*
 * Resamples and sums playing clips into one mono buffer. Start sets up a voice with its reading
 * step, and Mix clears the buffer, adds each voice in turn, drops those that have ended, and clips
 * the sum last.
 */
#include "platform/VoiceMixer.h"

#include <algorithm>
#include <cmath>

namespace eng {

// Starting an id already in use replaces its voice from the beginning, and empty samples just stop
// it. A 22050 Hz clip on a 44100 Hz output at pitch 1 advances 0.5 samples per output frame.
void VoiceMixer::Start(VoiceId voice, Samples samples, float volume, float pitch, bool loop) {
    if (!samples.data || samples.count == 0) {
        voices_.erase(voice);
        return;
    }
    Voice v;
    // A pitch of 0 or less would never move: a twentieth, as OpenAL allows, is the least.
    v.step = static_cast<double>(samples.rate) / outputRate_ * std::clamp(pitch, 0.05f, 8.0f);
    v.samples = std::move(samples);
    v.volume = std::max(volume, 0.0f);
    v.loop = loop;
    voices_[voice] = std::move(v);
}

bool VoiceMixer::Add(Voice& v, float* out, std::size_t frames) {
    const float* data = v.samples.data;
    const std::size_t count = v.samples.count;
    const double end = static_cast<double>(count);
    for (std::size_t i = 0; i < frames; ++i) {
        if (v.position >= end) {
            if (!v.loop) return false;
            // Keeps the overshoot so a loop stays in time: position 100.5 in a 100-sample clip
            // becomes 0.5.
            v.position = std::fmod(v.position, end);
        }
        const std::size_t at = static_cast<std::size_t>(v.position);
        const float t = static_cast<float>(v.position - static_cast<double>(at));
        // The sample after the last is the first again when looping, silence otherwise.
        const float next = at + 1 < count ? data[at + 1] : (v.loop ? data[0] : 0.0f);
        out[i] += (data[at] + (next - data[at]) * t) * v.volume;
        v.position += v.step;
    }
    return v.loop || v.position < end;
}

void VoiceMixer::Mix(float* out, std::size_t frames) {
    std::fill(out, out + frames, 0.0f);
    for (auto it = voices_.begin(); it != voices_.end();) {
        it = Add(it->second, out, frames) ? std::next(it) : voices_.erase(it);
    }
    for (std::size_t i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace eng
