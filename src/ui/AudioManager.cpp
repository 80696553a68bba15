/*
 * Plays named sounds through one channel each. Awake claims the single instance, reads the stored
 * setting and makes the channels; Start then begins the music, and Play looks a sound up by name.
 * Turning sound off stops the channels, and while it is off Play still sets volume and pitch but
 * starts nothing.
 */
#include "ui/AudioManager.h"

#include <algorithm>

#include "platform/Prefs.h"

eng::Ref<AudioManager> AudioManager::instance;

AudioManager::AudioManager(std::vector<Sound> table, std::shared_ptr<eng::AudioMixerGroup> group)
    : mixerGroup(std::move(group)), sounds(std::move(table)) {}

void AudioManager::play(const std::string& sound) {
    if (AudioManager* manager = instance.get()) manager->Play(sound);
}

void AudioManager::Awake() {
    if (instance && instance.get() != this) {
        // Its object goes at the end of the frame; no channels for it meanwhile.
        engine().Destroy(gameObject());
        return;
    }
    instance = eng::Ref<AudioManager>(*this);
    soundOn_ = engine().prefs().GetInt(kSoundKey, 1) != 0;
    for (Sound& s : sounds) {
        auto& channel = gameObject().AddBehaviour<eng::AudioSource>();
        channel.clip = s.clip;
        channel.loop = s.loop;
        channel.outputGroup = mixerGroup;
        s.source = eng::Ref<eng::AudioSource>(channel);
    }
}

void AudioManager::Start() {
    // A doomed second manager must not start the music a second time.
    if (instance.get() != this) return;
    Play("Background");
}

void AudioManager::Play(const std::string& sound) {
    // The first match wins, so a second entry with the same name is not reached.
    auto found =
        std::find_if(sounds.begin(), sounds.end(), [&](const Sound& s) { return s.name == sound; });
    if (found == sounds.end()) {
        eng::Log::Warning("Sound: " + sound + " not found!");
        return;
    }
    eng::AudioSource* channel = found->source.get();
    if (!channel) return;
    eng::Random& random = engine().random();
    // The variance is the full width of a relative spread: with volume 0.8 and variance 0.1, r
    // lies within 0.05 of zero and the volume between 0.76 and 0.84.
    float r = random.Range(-found->volumeVariance / 2, found->volumeVariance / 2);
    float q = random.Range(-found->pitchVariance / 2, found->pitchVariance / 2);
    channel->volume = found->volume * (1 + r);
    channel->pitch = found->pitch * (1 + q);
    // Silenced after the draws, so that the setting leaves the game's random numbers alone.
    if (soundOn_) channel->Play();
}

void AudioManager::SetSoundOn(bool on) {
    // Setting the same value again must not restart the music.
    if (on == soundOn_) return;
    // Set before Play is called below, since Play starts a channel only when this is true.
    soundOn_ = on;
    engine().prefs().SetInt(kSoundKey, on ? 1 : 0);
    if (on) {
        Play("Background");
        return;
    }
    for (Sound& s : sounds) {
        if (eng::AudioSource* channel = s.source.get()) channel->Stop();
    }
}
