/*
 * Checks clips whose samples are made late on a worker thread: first the deferred samples alone,
 * then a headless round that must leave them unmade, then the OpenAL backend playing them. The
 * OpenAL tests hold a clip back with a release flag, ask for it to play, let the worker finish and
 * run main-loop frames until its report lands. Until then the backend has no buffer for the clip,
 * so what is checked before and after that frame differs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Scene.h"
#include "engine_test_util.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/SynthClips.h"
#include "platform/openal/OpenAlAudio.h"

namespace {

// The main loop as the window runs it: results of background work land once they are in.
struct PostBox : enginetest::MainLoop {
    PostBox() { completions.SetWaitForLateWork(false); }

    // Runs frames until something handed back ran; false if nothing came in time.
    bool RunWhenPosted() {
        // Up to 2000 tries with 5 ms between them, so a report that never comes ends in a failed
        // check after ten seconds or so instead of a hang.
        for (int i = 0; i < 2000; ++i) {
            if (RunFrame() > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

// The worker holds both flags by reference, so a test declares them before the clip. It must also
// set release before the clip goes, since dropping unfinished samples waits for the worker.
std::shared_ptr<const eng::AudioClip> SlowClip(const std::string& name, std::atomic<bool>& release,
                                               bool& made) {
    auto clip = std::make_shared<eng::AudioClip>();
    clip->name = name;
    clip->deferred = std::make_shared<eng::DeferredSamples>([&release, &made] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A plain bool is enough because the tests read it only after the worker's report has come
        // back.
        made = true;
        return std::vector<float>(44100, 0.25f);
    });
    return clip;
}

}  // namespace

TEST(DeferredSamples, AreMadeOnceOnAWorkerWhenFirstAskedAndReportedToEveryWaiter) {
    int makes = 0;
    eng::DeferredSamples samples([&] {
        ++makes;
        return std::vector<float>{0.5f, -0.5f};
    });
    EXPECT_FALSE(samples.started());
    // Atomic, because this thread polls the count while reports may still be coming in.
    std::atomic<int> told{0};
    // Two asks, each with its own callback, must give two reports but a single run of the maker:
    // told reaches 2 while makes stays 1.
    const std::vector<float>* first = samples.TryGet([&] { ++told; });
    samples.TryGet([&] { ++told; });
    EXPECT_TRUE(samples.started());
    for (int i = 0; i < 2000 && told < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(told, 2);
    const std::vector<float>* ready = samples.TryGet();
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(*ready, (std::vector<float>{0.5f, -0.5f}));
    EXPECT_EQ(first, nullptr);  // the first ask only starts the worker
    EXPECT_EQ(makes, 1);
}

TEST(DeferredSamples, ThatAreStillBeingMadeAreWaitedForWhenDropped) {
    std::atomic<bool> release{false};
    bool made = false;
    {
        eng::DeferredSamples samples([&] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            made = true;
            return std::vector<float>(8, 0.0f);
        });
        EXPECT_EQ(samples.TryGet(), nullptr);
        // Set before the block closes: the destructor waits for the worker, which would otherwise
        // loop forever.
        release = true;
    }
    EXPECT_TRUE(made);
}

// Headless (the engine's silent backend) the game's own clips are never synthesised, though
// the scene plays them.
TEST(GameClips, AreNotSynthesisedByAHeadlessRound) {
    // Held outside the block so that the clips can still be inspected once the engine is gone.
    auto clips = eng::GameClips();
    {
        eng::Engine engine;
        engine.log().SetEcho(false);
        app::SceneOptions options;
        for (const auto& clip : clips) options.clips[clip->name] = clip;
        app::BuildScene(engine, options);
        engine.StepFrames(10);
        const auto& plays = static_cast<eng::NullAudio&>(engine.audio()).plays;
        // Proves that the scene did ask for sound, without which the untouched clips below would
        // show nothing; front() also needs an entry.
        ASSERT_FALSE(plays.empty());
        EXPECT_EQ(plays.front().clip, "Background");
    }
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip->name);
        EXPECT_TRUE(clip->samples.empty());
        EXPECT_FALSE(clip->deferred->started());
    }
}

class OpenAlDeferredTest : public ::testing::Test {
  protected:
    // Declared before audio and so destroyed after it, because the backend is given a pointer to
    // these completions.
    PostBox box;
    std::unique_ptr<openal::OpenAlAudio> audio;

    void SetUp() override {
        audio = openal::OpenAlAudio::Open({}, &box.completions);
        if (!audio) GTEST_SKIP() << "no OpenAL device (ALSOFT_DRIVERS=null gives one)";
    }
};

TEST_F(OpenAlDeferredTest, AVoiceWaitsForItsClipThenPlaysWithoutAnotherCall) {
    std::atomic<bool> release{false};
    bool made = false;
    auto clip = SlowClip("music", release, made);
    eng::VoiceId voice = audio->CreateVoice();
    audio->Play(voice, *clip, 0.5f, 1.0f, true);
    EXPECT_TRUE(audio->IsPlaying(voice));  // waiting counts as playing
    EXPECT_EQ(audio->bufferCount(), 0u);
    release = true;
    ASSERT_TRUE(box.RunWhenPosted());
    EXPECT_TRUE(made);
    EXPECT_EQ(audio->bufferCount(), 1u);
    EXPECT_TRUE(audio->IsPlaying(voice));  // looping: really playing now
    // Played again, the ready clip starts at once from the same buffer.
    audio->Play(voice, *clip, 0.5f, 1.0f, true);
    EXPECT_EQ(audio->bufferCount(), 1u);
    EXPECT_TRUE(audio->IsPlaying(voice));
}

TEST_F(OpenAlDeferredTest, AVoiceStoppedOrDestroyedWhileWaitingStaysSilent) {
    std::atomic<bool> release{false};
    bool made = false;
    auto clip = SlowClip("music", release, made);
    eng::VoiceId stopped = audio->CreateVoice();
    eng::VoiceId destroyed = audio->CreateVoice();
    audio->Play(stopped, *clip, 1.0f, 1.0f, true);
    audio->Play(destroyed, *clip, 1.0f, 1.0f, true);
    audio->Stop(stopped);
    audio->DestroyVoice(destroyed);
    EXPECT_FALSE(audio->IsPlaying(stopped));
    release = true;
    // The report has to land first; otherwise the silence checked below could just mean that the
    // clip was not ready yet.
    ASSERT_TRUE(box.RunWhenPosted());
    EXPECT_FALSE(audio->IsPlaying(stopped));
    EXPECT_FALSE(audio->IsPlaying(destroyed));
    EXPECT_EQ(audio->bufferCount(), 0u);
}

TEST_F(OpenAlDeferredTest, AClipFinishedAfterTheBackendIsGoneStartsNothing) {
    std::atomic<bool> release{false};
    bool made = false;
    auto clip = SlowClip("music", release, made);
    audio->Play(audio->CreateVoice(), *clip, 1.0f, 1.0f, false);
    // The backend goes while the worker is still held back, so the report can only arrive after
    // it.
    audio.reset();
    release = true;
    // The worker's report still comes back; on the main loop it finds no backend to start.
    EXPECT_TRUE(box.RunWhenPosted());
    EXPECT_TRUE(made);
    EXPECT_EQ(box.completions.pending(), 0u);
}
