#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Audio.h"

namespace eng {

// The game's sounds, made by code rather than loaded from files, so every backend (and a
// headless run) has the same clips. Each is mono, peaks below full scale, and is the same
// every time for the same sample rate.
//   "Background"  a calm music bed, 12 s, that loops without a seam: soft pads over four
//                 chords with a slow bell arpeggio (play it on a looping source)
//   "lineWin"     a bright rising chime for cleared lines, about 0.9 s
//   "setUnit"     a short soft thud for a placed piece, about 0.1 s
// The three, each made on a worker thread when a sounding backend first plays it (a slice a
// frame where there are no threads): read from `renderedDir` where the build rendered them
// (see RenderedClips.h; by default the build tree's, on the desktop), synthesised otherwise.
std::vector<std::shared_ptr<const AudioClip>> GameClips(int sampleRate = 44100);
std::vector<std::shared_ptr<const AudioClip>> GameClips(int sampleRate,
                                                        const std::string& renderedDir);
// Where this build rendered them ("" when it did not).
std::string RenderedClipsDir();

AudioClip SynthesiseBackground(int sampleRate = 44100);
AudioClip SynthesiseLineWin(int sampleRate = 44100);
AudioClip SynthesiseSetUnit(int sampleRate = 44100);

}  // namespace eng
