#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "platform/Audio.h"

namespace eng {

// Mixes the voices of a sound device into its output: each voice plays one clip's samples
// from its start, scaled by its volume, at a pitch (linear interpolation between samples), once
// or looping. Not locked: a backend calls it from its device's thread under its own lock.
class VoiceMixer {
  public:
    // Samples kept alive by `owner` for as long as a voice plays them.
    struct Samples {
        std::shared_ptr<const void> owner;
        const float* data = nullptr;
        std::size_t count = 0;
        int rate = 44100;
    };

    explicit VoiceMixer(int outputRate) : outputRate_(outputRate > 0 ? outputRate : 44100) {}

    void Start(VoiceId voice, Samples samples, float volume, float pitch, bool loop);
    void Stop(VoiceId voice) { voices_.erase(voice); }
    bool Playing(VoiceId voice) const { return voices_.count(voice) > 0; }
    std::size_t playing() const { return voices_.size(); }

    // Writes `frames` mono samples, the sum of the voices clipped to [-1, 1]; voices that come
    // to their end stop.
    void Mix(float* out, std::size_t frames);

  private:
    struct Voice {
        Samples samples;
        double position = 0;  // in the clip's samples
        double step = 1;      // clip samples per output sample
        float volume = 1;
        bool loop = false;
    };
    // Adds a voice into out; false once it has ended.
    static bool Add(Voice& v, float* out, std::size_t frames);

    int outputRate_;
    std::map<VoiceId, Voice> voices_;
};

}  // namespace eng
