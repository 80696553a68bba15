#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine_test_util.h"
#include "platform/Audio.h"
#include "platform/RenderedClips.h"
#include "platform/SynthClips.h"

namespace {

eng::AudioClip Whole(const std::string& name) {
    if (name == "Background") return eng::SynthesiseBackground();
    if (name == "lineWin") return eng::SynthesiseLineWin();
    return eng::SynthesiseSetUnit();
}

}  // namespace

// Where there are no threads the frames share the making a slice each: the clips come out
// sample for sample as made in one go, and the long music takes many small slices.
TEST(GameClips, MadeASliceAtATimeAreTheSamplesMadeWhole) {
    struct Case {
        const char* name;
        int fewestSlices;
    };
    const Case cases[] = {{"Background", 100}, {"lineWin", 2}, {"setUnit", 1}};
    auto clips = eng::GameClips(44100, "");  // none rendered, as in the browser
    ASSERT_EQ(clips.size(), 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const eng::AudioClip* clip = nullptr;
        for (const auto& each : clips) {
            if (each->name == c.name) clip = each.get();
        }
        ASSERT_NE(clip, nullptr);
        int slices = 1;
        while (!clip->deferred->MakeSlice()) ++slices;
        EXPECT_GE(slices, c.fewestSlices);
        EXPECT_TRUE(clip->deferred->MakeSlice());  // made: further slices do nothing
        const std::vector<float>* made = clip->deferred->TryGet();
        ASSERT_NE(made, nullptr);
        std::vector<float> whole = Whole(c.name).samples;
        ASSERT_EQ(made->size(), whole.size());
        EXPECT_TRUE(*made == whole);  // bit for bit, not near
    }
}

namespace {

const eng::AudioClip* Named(const std::vector<std::shared_ptr<const eng::AudioClip>>& clips,
                            const std::string& name) {
    for (const auto& each : clips) {
        if (each->name == name) return each.get();
    }
    return nullptr;
}

const std::vector<float>* MadeInOneGo(const eng::AudioClip& clip) {
    while (!clip.deferred->MakeSlice()) {
    }
    return clip.deferred->TryGet();
}

}  // namespace

// Read from the files the build rendered, the clips are the synthesised ones to the 16 bits
// they are kept in, and made in one slice (no synthesis at launch).
TEST(GameClips, RenderedAtBuildTimeTheyAreReadNotMade) {
    const std::string dir = eng::RenderedClipsDir();
    if (dir.empty()) GTEST_SKIP() << "this build renders no clips";
    auto clips = eng::GameClips(44100, dir);
    for (const char* name : {"Background", "lineWin", "setUnit"}) {
        SCOPED_TRACE(name);
        const eng::AudioClip* clip = Named(clips, name);
        ASSERT_NE(clip, nullptr);
        ASSERT_TRUE(clip->deferred->MakeSlice()) << "not read from " << dir;
        const std::vector<float>& read = *clip->deferred->TryGet();
        const std::vector<float> whole = Whole(name).samples;
        ASSERT_EQ(read.size(), whole.size());
        float worst = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            worst = std::max(worst, std::abs(read[i] - whole[i]));
        EXPECT_LE(worst, 1.0f / 32767);
    }
}

// A rendered file that is not what it should be is passed over: the clip is synthesised.
TEST(GameClips, ADamagedRenderedFileIsPassedOverForSynthesis) {
    const std::vector<float> whole = eng::SynthesiseSetUnit().samples;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"odd size", eng::rendered::Encode(whole) + "x"},
        {"longer than a minute", std::string(60 * 44100 * 2 + 2, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::TempDir dir;
        std::ofstream(dir.path() / eng::rendered::FileName("setUnit", 44100), std::ios::binary)
            << c.bytes;
        auto clips = eng::GameClips(44100, dir.path().string());
        const std::vector<float>* made = MadeInOneGo(*Named(clips, "setUnit"));
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(*made == whole);  // synthesised, bit for bit
    }
    enginetest::TempDir dir;
    std::filesystem::create_directory(dir.path() / eng::rendered::FileName("setUnit", 44100));
    auto clips = eng::GameClips(44100, dir.path().string());
    EXPECT_TRUE(*MadeInOneGo(*Named(clips, "setUnit")) == whole) << "a directory in its place";
}
