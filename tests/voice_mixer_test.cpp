// Sound on the desktop: the mixer's voices (volume, pitch, loop, end, sum), and SDL's device
// playing a clip through it, read back from SDL's disk driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "platform/VoiceMixer.h"
#include "platform/sdl/SdlAudio.h"

namespace {

eng::VoiceMixer::Samples Hold(std::vector<float> samples, int rate = 44100) {
    auto owned = std::make_shared<std::vector<float>>(std::move(samples));
    return {owned, owned->data(), owned->size(), rate};
}

std::vector<float> Mixed(eng::VoiceMixer& mixer, size_t frames) {
    std::vector<float> out(frames, 9.0f);  // every sample written, none left over
    mixer.Mix(out.data(), out.size());
    return out;
}

void ExpectNear(const std::vector<float>& out, const std::vector<float>& expected) {
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
}

TEST(VoiceMixer, PlaysEachVoiceByItsVolumePitchAndLoop) {
    const std::vector<float> ramp{0.0f, 0.2f, 0.4f, 0.6f};
    struct Case {
        const char* name;
        float volume, pitch;
        bool loop;
        int clipRate;
        std::vector<float> expected;  // the first six samples out
        bool playingAfter;
    };
    const Case cases[] = {
        {"as recorded", 1, 1, false, 44100, {0, 0.2f, 0.4f, 0.6f, 0, 0}, false},
        {"at half volume", 0.5f, 1, false, 44100, {0, 0.1f, 0.2f, 0.3f, 0, 0}, false},
        {"an octave up", 1, 2, false, 44100, {0, 0.4f, 0, 0, 0, 0}, false},
        {"an octave down", 1, 0.5f, false, 44100, {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, true},
        {"recorded at half the rate", 1, 1, false, 22050, {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, true},
        {"looping", 1, 1, true, 44100, {0, 0.2f, 0.4f, 0.6f, 0, 0.2f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::VoiceMixer mixer(44100);
        mixer.Start(7, Hold(ramp, c.clipRate), c.volume, c.pitch, c.loop);
        ExpectNear(Mixed(mixer, 6), c.expected);
        EXPECT_EQ(mixer.Playing(7), c.playingAfter);
    }
}

TEST(VoiceMixer, VoicesAddUpClippedAndStopOrRestartOnTheirOwn) {
    eng::VoiceMixer mixer(44100);
    mixer.Start(1, Hold({0.7f, 0.7f, 0.7f}), 1, 1, true);
    mixer.Start(2, Hold({0.5f, -0.5f}), 1, 1, false);
    ExpectNear(Mixed(mixer, 4), {1.0f, 0.2f, 0.7f, 0.7f});  // 1.2 clipped to 1
    EXPECT_FALSE(mixer.Playing(2));
    mixer.Start(1, Hold({0.3f}), 1, 1, false);  // a playing voice starts over with its new clip
    ExpectNear(Mixed(mixer, 2), {0.3f, 0.0f});
    mixer.Start(3, Hold({0.1f, 0.1f}), 1, 1, true);
    mixer.Stop(3);
    EXPECT_EQ(mixer.playing(), 0u);
    EXPECT_EQ(Mixed(mixer, 1), (std::vector<float>{0.0f}));
}

// Sets an environment variable for as long as it lives.
class Setting {
  public:
    Setting(const char* name, const std::string& value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        setenv(name, value.c_str(), 1);
    }
    ~Setting() {
        if (was_) {
            setenv(name_, was_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> was_;
};

// The device plays what the mixer makes: SDL's disk driver writes it to a file, which holds the
// clip at its volume, then silence.
TEST(SdlAudio, TheDevicePlaysTheClipThroughTheMixer) {
    enginetest::TempDir dir;
    const std::string file = (dir.path() / "out.raw").string();
    Setting driver("SDL_AUDIODRIVER", "disk");
    Setting output("SDL_DISKAUDIOFILE", file);
    Setting delay("SDL_DISKAUDIODELAY", "5");  // ms a buffer: the file grows at about 4x real time
    auto audio = sdl::SdlAudio::Open();
    ASSERT_TRUE(audio) << SDL_GetError();
    eng::AudioClip clip;
    clip.name = "steps";
    clip.samples = std::vector<float>(2000, 0.5f);
    const eng::VoiceId voice = audio->CreateVoice();
    audio->Play(voice, clip, 0.5f, 1, false);
    // Wait for the device to have written the clip and some silence after it.
    constexpr size_t kSamples = 8192;
    std::vector<float> written;
    for (int tries = 0; tries < 2000 && written.size() < kSamples; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(file, std::ios::binary);
        written.assign(kSamples, 0.0f);
        in.read(reinterpret_cast<char*>(written.data()), kSamples * sizeof(float));
        written.resize(static_cast<size_t>(in.gcount()) / sizeof(float));
    }
    ASSERT_GE(written.size(), 8192u) << "the device wrote too little";
    EXPECT_FALSE(audio->IsPlaying(voice));
    audio.reset();
    size_t first = 0;
    while (first < written.size() && written[first] == 0) ++first;
    ASSERT_LT(first + 2000, written.size());
    for (size_t i = first; i < first + 2000; ++i) ASSERT_FLOAT_EQ(written[i], 0.25f) << i;
    for (size_t i = first + 2000; i < written.size(); ++i) ASSERT_EQ(written[i], 0.0f) << i;
}

}  // namespace
