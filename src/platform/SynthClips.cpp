#include "platform/SynthClips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "platform/RenderedClips.h"

namespace eng {

namespace {

constexpr double kTau = 6.283185307179586;

double NoteHz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A buffer that notes are added into; with `wrap`, what runs past the end comes back in at
// the start, so a loop has no seam. Notes are kept and rendered by Render(), a slice at a
// time if asked, always in the order they were added (so the sum is the same either way).
class Mix {
  public:
    using Voice = std::function<double(double)>;

    Mix(int sampleRate, double seconds, bool wrap)
        : rate_(sampleRate),
          wrap_(wrap),
          samples_(static_cast<size_t>(std::lround(seconds * sampleRate))) {}

    int rate() const { return rate_; }

    // Adds voice(t) for t in [0, length) seconds, starting at `start` seconds.
    void Add(double start, double length, Voice voice) {
        notes_.push_back(
            {std::lround(start * rate_), std::lround(length * rate_), std::move(voice)});
    }

    // Renders up to `budget` samples of the notes; true once every note is in.
    bool Render(long budget) {
        long size = static_cast<long>(samples_.size());
        for (; note_ < notes_.size() && budget > 0; ++note_, done_ = 0) {
            const Note& n = notes_[note_];
            long until = std::min(n.count, done_ + budget);
            budget -= until - done_;
            for (long i = done_; i < until; ++i) {
                long at = n.first + i;
                if (wrap_) at = (at % size + size) % size;
                if (at < 0 || at >= size) continue;
                samples_[at] += static_cast<float>(n.voice(static_cast<double>(i) / rate_));
            }
            if (until < n.count) {
                done_ = until;
                return false;
            }
        }
        return note_ == notes_.size();
    }

    // Scales to a peak and fades the last few milliseconds to silence (unless looping).
    AudioClip Finish(const std::string& name, float peak) {
        Render(std::numeric_limits<long>::max());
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
    struct Note {
        long first;  // samples
        long count;
        Voice voice;
    };

    int rate_;
    bool wrap_;
    std::vector<float> samples_;
    std::vector<Note> notes_;
    size_t note_ = 0;  // the next note to render, and how much of it is in
    long done_ = 0;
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

Mix BackgroundMix(int sampleRate) {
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
    return mix;
}

Mix LineWinMix(int sampleRate) {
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
    return mix;
}

Mix SetUnitMix(int sampleRate) {
    Mix mix(sampleRate, 0.1, false);
    // A low knock that drops in pitch as it fades.
    mix.Add(0, 0.1, [](double t) {
        double phase = kTau * (120 * t + 100 * 0.018 * (1 - std::exp(-t / 0.018)));
        return std::sin(phase) * std::min(1.0, t / 0.002) * std::exp(-t / 0.028);
    });
    // A touch of muffled noise for the contact.
    mix.Add(0, 0.012, [seed = 0x2545F491u, smooth = 0.0](double t) mutable {
        seed = seed * 1664525u + 1013904223u;
        double white = (seed >> 8) / double(1 << 24) * 2 - 1;
        smooth += (white - smooth) * 0.25;
        return 0.5 * smooth * std::exp(-t / 0.003);
    });
    return mix;
}

// How the game's clips are made, and how many samples of notes a slice renders: about 2 ms
// of work in the browser, where the frames share the making.
struct Recipe {
    const char* name;
    float peak;
    Mix (*mix)(int sampleRate);
};
constexpr Recipe kBackground{"Background", 0.55f, BackgroundMix};
constexpr Recipe kLineWin{"lineWin", 0.8f, LineWinMix};
constexpr Recipe kSetUnit{"setUnit", 0.7f, SetUnitMix};
constexpr long kSliceSamples = 16384;

AudioClip Synthesise(const Recipe& recipe, int sampleRate) {
    return recipe.mix(sampleRate).Finish(recipe.name, recipe.peak);
}

}  // namespace

AudioClip SynthesiseBackground(int sampleRate) {
    return Synthesise(kBackground, sampleRate);
}

AudioClip SynthesiseLineWin(int sampleRate) {
    return Synthesise(kLineWin, sampleRate);
}

AudioClip SynthesiseSetUnit(int sampleRate) {
    return Synthesise(kSetUnit, sampleRate);
}

std::string RenderedClipsDir() {
#ifdef BP_RENDERED_SOUNDS
    return BP_RENDERED_SOUNDS;
#else
    return "";
#endif
}

std::vector<std::shared_ptr<const AudioClip>> GameClips(int sampleRate) {
    return GameClips(sampleRate, RenderedClipsDir());
}

std::vector<std::shared_ptr<const AudioClip>> GameClips(int sampleRate,
                                                        const std::string& renderedDir) {
    auto deferred = [sampleRate, renderedDir](const Recipe& recipe) {
        auto clip = std::make_shared<AudioClip>();
        clip->name = recipe.name;
        clip->sampleRate = sampleRate;
        clip->deferred = std::make_shared<DeferredSamples>(DeferredSamples::SliceMaker(
            [&recipe, sampleRate, renderedDir,
             mix = std::shared_ptr<Mix>()](std::vector<float>& out) mutable {
                if (!mix) {
                    if (auto read = rendered::Read(renderedDir, recipe.name, sampleRate)) {
                        out = std::move(*read);
                        return true;
                    }
                    mix = std::make_shared<Mix>(recipe.mix(sampleRate));
                }
                if (!mix->Render(kSliceSamples)) return false;
                out = mix->Finish(recipe.name, recipe.peak).samples;
                return true;
            }));
        return std::shared_ptr<const AudioClip>(std::move(clip));
    };
    return {deferred(kBackground), deferred(kLineWin), deferred(kSetUnit)};
}

}  // namespace eng
