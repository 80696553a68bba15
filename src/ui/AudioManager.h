#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/Engine.h"
#include "ui/Sound.h"

// The game's single sound player: a table of named sounds, one channel each, played by name
// with a small random spread of volume and pitch. It starts the background music itself.
//
// The channels are made on creation (Awake), so the table must be in place by then: either
// hand it to the constructor,
//     object.AddBehaviour<AudioManager>(std::move(sounds), mixerGroup);
// or add the manager inside a template's build function and fill `sounds` there (a template
// wakes its behaviours only once the whole tree is built).
//
// A second manager destroys its own object and leaves the first one playing.
class AudioManager : public eng::Behaviour {
  public:
    static eng::Ref<AudioManager> instance;
    // Plays a sound on the single manager; does nothing when there is none.
    static void play(const std::string& sound);

    std::shared_ptr<eng::AudioMixerGroup> mixerGroup;
    std::vector<Sound> sounds;

    AudioManager() = default;
    explicit AudioManager(std::vector<Sound> table,
                          std::shared_ptr<eng::AudioMixerGroup> group = nullptr);

    // Restarts the named sound's channel (case-sensitive name); a sound never overlaps itself.
    void Play(const std::string& sound);

    // The player's sound setting, kept under kSoundKey (1 on, the default, 0 off). Off
    // silences every channel at once; on brings the music back.
    static constexpr const char* kSoundKey = "sound";
    bool soundOn() const { return soundOn_; }
    void SetSoundOn(bool on);

  protected:
    void Awake() override;
    void Start() override;

  private:
    bool soundOn_ = true;
};
