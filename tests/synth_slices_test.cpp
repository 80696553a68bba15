#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Audio.h"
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
    auto clips = eng::GameClips();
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
