#pragma once
#include <memory>
#include <string>

#include "platform/Audio.h"

// One named sound of the AudioManager's table: its clip, base volume and pitch, and how far
// each play may stray from them.
struct Sound {
    std::string name;
    std::shared_ptr<const eng::AudioClip> clip;
    float volume = 0.75f;
    float volumeVariance = 0.1f;  // relative spread of the volume per play
    float pitch = 1.0f;
    float pitchVariance = 0.1f;  // relative spread of the pitch per play
    bool loop = false;
    std::shared_ptr<eng::AudioMixerGroup> mixerGroup;  // unused: channels take the manager's
    eng::Ref<eng::AudioSource> source;                 // made by the manager on its creation
};
