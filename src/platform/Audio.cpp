#include "platform/Audio.h"

#include "platform/Engine.h"

namespace eng {

void AudioSource::Play() {
    if (!clip) return;
    if (voice_ == 0) voice_ = engine().audio().CreateVoice();
    float group = outputGroup ? outputGroup->volume : 1.0f;
    engine().audio().Play(voice_, *clip, volume * group, pitch, loop);
}

void AudioSource::Stop() {
    if (voice_) engine().audio().Stop(voice_);
}

bool AudioSource::isPlaying() const {
    return voice_ && gameObject().engine().audio().IsPlaying(voice_);
}

void AudioSource::OnDestroy() {
    if (voice_) engine().audio().DestroyVoice(voice_);
    voice_ = 0;
}

}  // namespace eng
