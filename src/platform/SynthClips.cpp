#include "platform/SynthClips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eng {

namespace {

constexpr double kTau = 6.283185307179586;

double NoteHz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A buffer that notes are added into; with `wrap`, what runs past the end comes back in at
// the start, so a loop has no seam.
class Mix {
  public:
    Mix(int sampleRate, double seconds, bool wrap)
        : rate_(sampleRate),
          wrap_(wrap),
          samples_(static_cast<size_t>(std::lround(seconds * sampleRate))) {}

    int rate() const { return rate_; }

    // Adds voice(t) for t in [0, length) seconds, starting at `start` seconds.
    template <class Voice>
    void Add(double start, double length, const Voice& voice) {
        long first = std::lround(start * rate_);
        long count = std::lround(length * rate_);
        long size = static_cast<long>(samples_.size());
        for (long i = 0; i < count; ++i) {
            long at = first + i;
            if (wrap_) at = (at % size + size) % size;
            if (at < 0 || at >= size) continue;
            samples_[at] += static_cast<float>(voice(static_cast<double>(i) / rate_));
        }
    }

    // Scales to a peak and fades the last few milliseconds to silence (unless looping).
    AudioClip Finish(const std::string& name, float peak) {
        float top = 0;
        for (float s : samples_) top = std::max(top, std::fabs(s));
        float gain = top > 0 ? peak / top : 0;
        for (float& s : samples_) s *= gain;
        if (!wrap_) {
            size_t fade = std::min(samples_.size(), static_cast<size_t>(rate_ / 200));
            for (size_t i = 0; i < fade; ++i) samples_[samples_.size() - 1 - i] *= float(i) / fade;
        }
        AudioClip clip;
        clip.name = name;
        clip.sampleRate = rate_;
        clip.samples = std::move(samples_);
        return clip;
    }

  private:
    int rate_;
    bool wrap_;
    std::vector<float> samples_;
};

// Rises over `attack`, holds, and falls over `release` to end at `length` (smooth ends).
double Envelope(double t, double length, double attack, double release) {
    if (t < 0 || t > length) return 0;
    double up = attack > 0 ? std::min(1.0, t / attack) : 1;
    double down = release > 0 ? std::min(1.0, (length - t) / release) : 1;
    double e = std::min(up, down);
    return e * e * (3 - 2 * e);
}

// A soft pad note: two slightly detuned sines with a little of the octave, breathing slowly.
auto PadVoice(double hz, double length, double amplitude) {
    return [=](double t) {
        double breath = 1 + 0.12 * std::sin(kTau * 0.23 * t + hz);
        double tone = std::sin(kTau * hz * t) + std::sin(kTau * hz * 1.003 * t + 1.3) +
                      0.18 * std::sin(kTau * hz * 2.001 * t);
        return amplitude * breath * tone * Envelope(t, length, 0.9, 1.4);
    };
}

// A struck bell: the note with a few inharmonic partials that die away faster.
auto BellVoice(double hz, double decay, double amplitude) {
    return [=](double t) {
        double strike = std::min(1.0, t / 0.004);
        double tone = std::sin(kTau * hz * t) * std::exp(-t / decay) +
                      0.25 * std::sin(kTau * hz * 2.76 * t) * std::exp(-t / (decay * 0.45)) +
                      0.08 * std::sin(kTau * hz * 5.4 * t) * std::exp(-t / (decay * 0.25));
        return amplitude * strike * tone;
    };
}

}  // namespace

AudioClip SynthesiseBackground(int sampleRate) {
    constexpr double kChord = 3.0;  // seconds per chord; four chords make the loop
    // Cmaj9, Am7, Fmaj7, G6sus: an unhurried, unresolved turn around C.
    const int chords[4][5] = {
        {48, 55, 59, 62, 64}, {45, 52, 55, 60, 64}, {41, 48, 52, 57, 60}, {43, 50, 55, 57, 62}};
    const int pattern[8] = {1, 2, 3, 4, 3, 2, 4, 2};  // arpeggio steps through the chord
    Mix mix(sampleRate, 4 * kChord, true);
    for (int c = 0; c < 4; ++c) {
        double start = c * kChord;
        for (int n = 0; n < 5; ++n) {
            double amplitude = n == 0 ? 0.16 : 0.1;
            mix.Add(start - 0.4, kChord + 1.6,
                    PadVoice(NoteHz(chords[c][n]), kChord + 1.6, amplitude));
        }
        mix.Add(start, kChord + 1, [hz = NoteHz(chords[c][0] - 12)](double t) {
            return 0.22 * std::sin(kTau * hz * t) * Envelope(t, kChord + 1, 0.3, 1.5);
        });
        for (int step = 0; step < 8; ++step) {
            double hz = NoteHz(chords[c][pattern[step]] + 12);
            double accent = step % 4 == 0 ? 0.09 : 0.06;
            mix.Add(start + step * kChord / 8, 1.6, BellVoice(hz, 0.55, accent));
        }
    }
    return mix.Finish("Background", 0.55f);
}

AudioClip SynthesiseLineWin(int sampleRate) {
    Mix mix(sampleRate, 0.9, false);
    const int notes[4] = {84, 88, 91, 96};  // C6 E6 G6 C7, quickly upwards
    for (int i = 0; i < 4; ++i) {
        mix.Add(i * 0.07, 0.9 - i * 0.07, BellVoice(NoteHz(notes[i]), 0.3, 0.5 + 0.12 * i));
    }
    // A soft sweep under the bells lifts the whole chime.
    mix.Add(0, 0.45, [](double t) {
        double phase = kTau * (660 * t + 1100 * t * t);
        return 0.12 * std::sin(phase) * Envelope(t, 0.45, 0.02, 0.3);
    });
    return mix.Finish("lineWin", 0.8f);
}

AudioClip SynthesiseSetUnit(int sampleRate) {
    Mix mix(sampleRate, 0.1, false);
    // A low knock that drops in pitch as it fades.
    mix.Add(0, 0.1, [](double t) {
        double phase = kTau * (120 * t + 100 * 0.018 * (1 - std::exp(-t / 0.018)));
        return std::sin(phase) * std::min(1.0, t / 0.002) * std::exp(-t / 0.028);
    });
    // A touch of muffled noise for the contact.
    std::uint32_t seed = 0x2545F491u;
    double smooth = 0;
    mix.Add(0, 0.012, [&](double t) {
        seed = seed * 1664525u + 1013904223u;
        double white = (seed >> 8) / double(1 << 24) * 2 - 1;
        smooth += (white - smooth) * 0.25;
        return 0.5 * smooth * std::exp(-t / 0.003);
    });
    return mix.Finish("setUnit", 0.7f);
}

std::vector<std::shared_ptr<const AudioClip>> GameClips(int sampleRate) {
    auto deferred = [sampleRate](const char* name, AudioClip (*synthesise)(int)) {
        auto clip = std::make_shared<AudioClip>();
        clip->name = name;
        clip->sampleRate = sampleRate;
        clip->deferred = std::make_shared<DeferredSamples>(
            [synthesise, sampleRate] { return synthesise(sampleRate).samples; });
        return std::shared_ptr<const AudioClip>(std::move(clip));
    };
    return {deferred("Background", SynthesiseBackground), deferred("lineWin", SynthesiseLineWin),
            deferred("setUnit", SynthesiseSetUnit)};
}

}  // namespace eng
