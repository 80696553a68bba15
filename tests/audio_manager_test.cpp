/*
 * Checks how AudioManager gives sounds their channels, starts the music, mutes, restarts and
 * varies plays, and keeps one static instance. Tests build a manager, step frames or call Play,
 * then read what NullAudio recorded or the channels' own fields. The instance is static and so
 * shared by successive engines, which the last test relies on. Settings, seeds and group volume
 * are put in place before a manager is created.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Templates.h"
#include "ui/AudioManager.h"
#include "ui/Sound.h"

namespace {

std::shared_ptr<const eng::AudioClip> Clip(const std::string& name) {
    auto clip = std::make_shared<eng::AudioClip>();
    clip->name = name;
    clip->samples.assign(441, 0.0f);
    return clip;
}

Sound Named(const std::string& name, bool loop = false) {
    Sound s;
    s.name = name;
    // Recorded plays carry the clip's name, so tests look for lineWin.wav although Play takes
    // lineWin.
    s.clip = Clip(name + ".wav");
    s.loop = loop;
    return s;
}

// Tests index this order: sounds[1] is lineWin and sounds[2] is setUnit.
std::vector<Sound> GameSounds() {
    return {Named("Background", true), Named("lineWin"), Named("setUnit")};
}

class AudioManagerTest : public ::testing::Test {
  protected:
    eng::Engine engine;
    std::shared_ptr<eng::AudioMixerGroup> group = std::make_shared<eng::AudioMixerGroup>();

    // The cast holds only while the engine's audio is a NullAudio.
    eng::NullAudio& audio() { return static_cast<eng::NullAudio&>(engine.audio()); }

    AudioManager& MakeManager(const std::string& name, std::vector<Sound> sounds) {
        return engine.CreateObject(name).AddBehaviour<AudioManager>(std::move(sounds), group);
    }

    int PlaysOf(const std::string& clip) {
        return static_cast<int>(std::count_if(audio().plays.begin(), audio().plays.end(),
                                              [&](const auto& p) { return p.clip == clip; }));
    }
};

TEST_F(AudioManagerTest, EverySoundGetsItsOwnChannelOnCreation) {
    AudioManager& manager = MakeManager("Audio", GameSounds());

    EXPECT_EQ(AudioManager::instance.get(), &manager);
    // The set drops duplicates, so its size equals the table's only if no two sounds share a
    // channel.
    std::set<eng::AudioSource*> channels;
    for (const Sound& s : manager.sounds) {
        SCOPED_TRACE(s.name);
        eng::AudioSource* channel = s.source.get();
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(&channel->gameObject(), &manager.gameObject());
        EXPECT_EQ(channel->clip, s.clip);
        EXPECT_EQ(channel->loop, s.loop);
        EXPECT_EQ(channel->outputGroup, group);
        channels.insert(channel);
    }
    EXPECT_EQ(channels.size(), manager.sounds.size());
}

TEST_F(AudioManagerTest, BackgroundStartsOnceBeforeTheFirstFrame) {
    MakeManager("Audio", GameSounds());
    // Creation alone plays nothing; stepping three frames rather than one would also expose a
    // repeated start.
    EXPECT_TRUE(audio().plays.empty());
    engine.StepFrames(3);
    ASSERT_EQ(audio().plays.size(), 1u);
    EXPECT_EQ(audio().plays[0].clip, "Background.wav");
    EXPECT_TRUE(audio().plays[0].loop);
}

TEST_F(AudioManagerTest, SoundTurnedOffStaysOffAtTheNextStartAndDrawsTheSameRandoms) {
    engine.prefs().SetInt(AudioManager::kSoundKey, 0);
    engine.random().Seed(3);
    AudioManager& manager = MakeManager("Audio", GameSounds());
    engine.StepFrames(3);
    manager.Play("setUnit");
    EXPECT_TRUE(audio().plays.empty()) << "no music, no sounds";
    EXPECT_FALSE(manager.soundOn());
    // Each draw advances the generator, so this number records how far the muted start and the
    // muted setUnit moved it.
    const float next = engine.random().Range(0.0f, 1.0f);
    // The same start with sound on draws the same numbers: the setting changes no game.
    engine.random().Seed(3);
    manager.SetSoundOn(true);
    EXPECT_EQ(engine.prefs().GetInt(AudioManager::kSoundKey), 1);
    EXPECT_EQ(PlaysOf("Background.wav"), 1);
    // Turning sound on has already started the music, so the generator returns to the seed. The
    // two Plays then repeat the draws of the muted half; had muted plays skipped theirs, the final
    // comparison would fail.
    engine.random().Seed(3);
    manager.Play("Background");
    manager.Play("setUnit");
    EXPECT_EQ(engine.random().Range(0.0f, 1.0f), next);
}

TEST_F(AudioManagerTest, ASecondManagerRemovesItselfAndTheFirstKeepsPlaying) {
    AudioManager& first = MakeManager("Audio", GameSounds());
    eng::Object& secondObject = engine.CreateObject("Audio (reloaded)");
    secondObject.AddBehaviour<AudioManager>(GameSounds(), group);
    // The Ref turns false when its object is destroyed, while the plain reference must not be used
    // after the step that removes it.
    eng::Ref<eng::Object> second(secondObject);

    engine.Step(1.0f / 60);
    EXPECT_FALSE(second);
    EXPECT_EQ(AudioManager::instance.get(), &first);
    EXPECT_EQ(PlaysOf("Background.wav"), 1);

    AudioManager::play("setUnit");
    ASSERT_EQ(audio().plays.size(), 2u);
    EXPECT_EQ(audio().plays.back().voice, first.sounds[2].source->voice());
}

TEST_F(AudioManagerTest, ASoundRestartsItsOwnChannelRatherThanOverlapping) {
    AudioManager& manager = MakeManager("Audio", GameSounds());
    engine.Step(1.0f / 60);
    AudioManager::play("lineWin");
    engine.Step(1.0f / 60);
    AudioManager::play("lineWin");

    // Equal voices for both plays mean the second took over the channel; overlapping sounds would
    // need two.
    std::vector<eng::VoiceId> voices;
    for (const auto& p : audio().plays) {
        if (p.clip == "lineWin.wav") voices.push_back(p.voice);
    }
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0], voices[1]);
    EXPECT_EQ(voices[0], manager.sounds[1].source->voice());
    EXPECT_TRUE(manager.sounds[1].source->isPlaying());
}

TEST_F(AudioManagerTest, UnknownNamesAreCaseSensitiveAndOnlyWarn) {
    AudioManager& manager = MakeManager("Audio", GameSounds());
    engine.Step(1.0f / 60);
    size_t before = audio().plays.size();
    float volumeBefore = manager.sounds[1].source->volume;

    // Differs from lineWin only in the case of one letter; the volume check shows that lineWin's
    // channel was left untouched.
    manager.Play("linewin");

    EXPECT_EQ(audio().plays.size(), before);
    EXPECT_EQ(manager.sounds[1].source->volume, volumeBefore);
    ASSERT_FALSE(engine.log().entries().empty());
    const eng::LogEntry& last = engine.log().entries().back();
    EXPECT_EQ(last.level, eng::LogLevel::Warning);
    EXPECT_EQ(last.text, "Sound: linewin not found!");
}

TEST_F(AudioManagerTest, WithoutVarianceEveryPlayUsesTheBaseValues) {
    Sound fixed = Named("setUnit");
    fixed.volume = 0.6f;
    fixed.pitch = 1.25f;
    fixed.volumeVariance = 0;
    fixed.pitchVariance = 0;
    group->volume = 0.5f;
    AudioManager& manager = MakeManager("Audio", {fixed});

    for (int k = 0; k < 5; ++k) manager.Play("setUnit");

    ASSERT_EQ(audio().plays.size(), 5u);
    for (const auto& p : audio().plays) {
        EXPECT_EQ(p.volume, 0.6f * 0.5f);  // through the manager's mixer group
        EXPECT_EQ(p.pitch, 1.25f);
    }
}

TEST_F(AudioManagerTest, DefaultVarianceKeepsPlaysWithinFivePercent) {
    AudioManager& manager = MakeManager("Audio", {Named("lineWin")});
    std::set<float> volumes;
    for (int k = 0; k < 200; ++k) {
        manager.Play("lineWin");
        const eng::AudioSource& channel = *manager.sounds[0].source;
        // The base volume 0.75 and pitch 1 vary by 5 percent either way, giving 0.7125 to 0.7875
        // and 0.95 to 1.05; the 1e-6 absorbs float rounding.
        EXPECT_GE(channel.volume, 0.75f * 0.95f - 1e-6f);
        EXPECT_LE(channel.volume, 0.75f * 1.05f + 1e-6f);
        EXPECT_GE(channel.pitch, 0.95f - 1e-6f);
        EXPECT_LE(channel.pitch, 1.05f + 1e-6f);
        volumes.insert(channel.volume);
    }
    // A manager that ignored variance would pass the range checks with one constant volume, but
    // not this one.
    EXPECT_GT(volumes.size(), 100u);
}

TEST_F(AudioManagerTest, ATemplateCanFillTheTableBeforeCreation) {
    engine.templates().Add("", "audio", [](eng::Object& root) {
        auto& manager = root.AddBehaviour<AudioManager>();
        // The table is filled after AddBehaviour returns, so the channels checked below can only
        // be made once this function has filled it.
        manager.sounds = GameSounds();
    });
    eng::Object& object = engine.templates().Instantiate(*engine.templates().Get("audio"));
    auto* manager = object.GetBehaviour<AudioManager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(AudioManager::instance.get(), manager);
    for (const Sound& s : manager->sounds) EXPECT_TRUE(s.source) << s.name;
}

// Uses no fixture because the first engine must be destroyed midway, which the inner scope does.
TEST(AudioManagerLifetimeTest, AManagerOfAnEndedEngineIsGone) {
    {
        eng::Engine first;
        first.CreateObject("Audio").AddBehaviour<AudioManager>(GameSounds());
        ASSERT_TRUE(AudioManager::instance);
    }
    eng::Engine second;
    EXPECT_FALSE(AudioManager::instance);
    AudioManager::play("lineWin");  // no manager: nothing happens

    AudioManager& fresh = second.CreateObject("Audio").AddBehaviour<AudioManager>(GameSounds());
    EXPECT_EQ(AudioManager::instance.get(), &fresh);
    second.Step(1.0f / 60);
    // The single play is the fresh manager's background music.
    EXPECT_EQ(static_cast<eng::NullAudio&>(second.audio()).plays.size(), 1u);
}

}  // namespace
