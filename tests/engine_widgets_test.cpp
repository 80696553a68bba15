// Widgets, the draw list built from them, tweens of their values, and sound channels.
#include <gtest/gtest.h>

#include "engine_test_util.h"
#include "platform/Audio.h"
#include "platform/DrawList.h"
#include "platform/Tween.h"
#include "platform/Widgets.h"

namespace {

// Base fixture, which the tween and sound fixtures below extend: each test gets an engine of its
// own. Nothing is drawn when a widget is added or changed; its look is read back from the draw
// list of a stepped frame.
class Widgets : public ::testing::Test {
  protected:
    eng::Engine engine;

    // The fixed size is what the drawn sizes in the cases are worked out from. Without a parent
    // the object becomes a root.
    eng::Object& Panel(const std::string& name, eng::Object* parent = nullptr) {
        eng::Object& o = engine.CreateObject(name, parent);
        o.SetSize({100, 40});
        return o;
    }
    // Steps one frame before reading, so changes made just before the call show up, and each call
    // moves time on by 1/60 s. The result holds pointers to draw items, so read them before
    // stepping again.
    std::vector<const eng::DrawItem*> Drawn(const std::string& name) {
        engine.Step(1 / 60.f);
        return engine.lastDrawList().ByObject(name);
    }
};

TEST_F(Widgets, ImageAndLabelBecomeDrawItemsInTheirPlace) {
    eng::Object& card = Panel("card");
    card.set_localPosition({300, 200, 0});
    card.set_localScale({2, 2, 1});
    card.set_localRotation(eng::Quat::AngleAxis(30, {0, 0, 1}));
    eng::Image& image = card.AddBehaviour<eng::Image>("star", eng::Color{1, 0.5f, 0, 1});
    image.fillMethod = eng::FillMethod::Radial;
    image.fillAmount = 0.25f;
    eng::Label& label = card.AddBehaviour<eng::Label>("Score", 30);
    label.align = eng::TextAlign::Left;

    auto items = Drawn("card");
    // One item per behaviour, in the order they were added: the image, then the label.
    ASSERT_EQ(items.size(), 2u);
    const eng::DrawItem& sprite = *items[0];
    EXPECT_EQ(sprite.kind, eng::DrawItem::Kind::Sprite);
    EXPECT_EQ(sprite.sprite, "star");
    EXPECT_EQ(sprite.color, (eng::Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(sprite.fillMethod, eng::FillMethod::Radial);
    EXPECT_FLOAT_EQ(sprite.fillAmount, 0.25f);
    EXPECT_NEAR(sprite.center.x, 300, 1e-3);
    EXPECT_NEAR(sprite.center.y, 200, 1e-3);
    // The panel's 100 by 40 times the object's scale of 2 on both axes gives 200 by 80.
    EXPECT_NEAR(sprite.size.x, 200, 1e-3);
    EXPECT_NEAR(sprite.size.y, 80, 1e-3);
    EXPECT_NEAR(sprite.rotation, 30, 1e-3);
    const eng::DrawItem& text = *items[1];
    EXPECT_EQ(text.kind, eng::DrawItem::Kind::Text);
    EXPECT_EQ(text.text, "Score");
    EXPECT_FLOAT_EQ(text.fontSize, 60);  // scaled with the object
    EXPECT_EQ(text.align, eng::TextAlign::Left);
}

TEST_F(Widgets, DrawListIsInTreeOrderAndSkipsHiddenThings) {
    eng::Object& back = Panel("back");
    back.AddBehaviour<eng::Image>();
    // A child comes after its parent and before the next root, which gives back, child, front.
    Panel("child", &back).AddBehaviour<eng::Image>();
    Panel("hidden", &back).AddBehaviour<eng::Image>();
    // Two ways of being hidden are covered: here the whole object is inactive, while "off" stays
    // active with only its image disabled.
    back.FindChild("hidden")->SetActive(false);
    Panel("off").AddBehaviour<eng::Image>().set_enabled(false);
    Panel("front").AddBehaviour<eng::Label>("top");
    engine.Step(1 / 60.f);
    std::vector<std::string> names;
    for (const auto& item : engine.lastDrawList().items) names.push_back(item.objectName);
    EXPECT_EQ(names, (std::vector<std::string>{"back", "child", "front"}));
}

TEST_F(Widgets, DisplayGroupsMultiplyAlphaOverTheSubtree) {
    eng::Object& outer = Panel("outer");
    outer.AddBehaviour<eng::DisplayGroup>().alpha = 0.5f;
    eng::Object& inner = Panel("inner", &outer);
    inner.AddBehaviour<eng::DisplayGroup>().alpha = 0.5f;
    inner.AddBehaviour<eng::Image>("dot", eng::Color{1, 1, 1, 0.8f});
    Panel("plain", &outer).AddBehaviour<eng::Image>();
    // The image's own alpha times both groups above it: 0.8 × 0.5 × 0.5 = 0.2. The group on the
    // image's own object counts too.
    EXPECT_FLOAT_EQ(Drawn("inner").at(0)->color.a, 0.2f);
    EXPECT_FLOAT_EQ(Drawn("plain").at(0)->color.a, 0.5f);
    // At zero alpha the items leave the list altogether; they are not listed as transparent.
    outer.GetBehaviour<eng::DisplayGroup>()->alpha = 0;
    EXPECT_TRUE(Drawn("inner").empty());
}

TEST_F(Widgets, SliderKeepsItsValueBetweenZeroAndOne) {
    eng::Slider& s = Panel("slider").AddBehaviour<eng::Slider>();
    std::vector<float> seen;
    s.onValueChanged.push_back([&](float v) { seen.push_back(v); });
    struct Row {
        float set, expected;
    };
    // The second 0.3 repeats the current value, and 1.7 and -2 lie outside the range, so they end
    // at 1 and 0.
    const Row rows[] = {{0.3f, 0.3f}, {0.3f, 0.3f}, {1.7f, 1}, {-2, 0}, {0.75f, 0.75f}};
    for (const Row& r : rows) {
        s.set_value(r.set);
        EXPECT_FLOAT_EQ(s.value(), r.expected) << r.set;
    }
    // Five sets give four calls, because the repeated 0.3 is silent. Listeners get the clamped
    // value, not the one passed in.
    EXPECT_EQ(seen, (std::vector<float>{0.3f, 1, 0, 0.75f}));  // changes only
    auto items = Drawn("slider");
    ASSERT_EQ(items.size(), 3u);  // track, filled part, knob
    EXPECT_FLOAT_EQ(items[1]->fillAmount, 0.75f);
    s.showKnob = false;
    EXPECT_EQ(Drawn("slider").size(), 2u);
}

TEST_F(Widgets, ButtonImageIsDimmedWhileNotInteractable) {
    eng::Object& o = Panel("button");
    o.AddBehaviour<eng::Image>();
    eng::Button& b = o.AddBehaviour<eng::Button>();
    // The flag is read from the image's item, though it is the button on the same object that sets
    // it.
    EXPECT_FALSE(Drawn("button").at(0)->dimmed);
    b.set_interactable(false);
    EXPECT_TRUE(Drawn("button").at(0)->dimmed);
}

TEST_F(Widgets, TextInputShowsPlaceholderUntilTyped) {
    eng::TextInput& t = Panel("field").AddBehaviour<eng::TextInput>();
    t.placeholder = "Your name";
    auto items = Drawn("field");
    ASSERT_EQ(items.size(), 2u);
    // The text is the second item in both states; only its content switches from the placeholder
    // to what was typed.
    EXPECT_EQ(items[1]->text, "Your name");
    t.text = "Ana";
    EXPECT_EQ(Drawn("field").at(1)->text, "Ana");
}

TEST_F(Widgets, AnimatorBoolsTellListenersOfChanges) {
    eng::Animator& a = Panel("anim").AddBehaviour<eng::Animator>();
    std::vector<std::string> heard;
    a.OnChange([&](const std::string& n, bool v) { heard.push_back(n + (v ? "+" : "-")); });
    // A name that was never set reads as false, which is why setting "shake" to false below counts
    // as no change.
    EXPECT_FALSE(a.GetBool("open"));
    a.SetBool("open", true);
    a.SetBool("open", true);
    a.SetBool("shake", false);  // already false
    a.SetBool("open", false);
    EXPECT_EQ(heard, (std::vector<std::string>{"open+", "open-"}));
}

// ---- tweens ----

class Tweens : public Widgets {
  protected:
    // Plain pointers to behaviours that live on engine objects: once a test destroys the object,
    // its pointer must not be used again.
    eng::Slider* slider = nullptr;
    eng::Image* image = nullptr;
    void SetUp() override {
        slider = &Panel("slider").AddBehaviour<eng::Slider>();
        image = &Panel("image").AddBehaviour<eng::Image>();
        // A tween starts from the value its target holds, so a fill starting at 0 and going to 1
        // equals the eased fraction itself.
        image->fillAmount = 0;
    }
};

TEST_F(Tweens, LinearAndDefaultEasing) {
    const float ease = eng::ApplyEase(eng::Ease::Default, 0.25f);
    EXPECT_LT(ease, 0.25f);  // starts slow
    EXPECT_NEAR(eng::ApplyEase(eng::Ease::Default, 0.5f), 0.5f, 1e-6);
    // The curve is symmetric about its middle: what is still missing at 0.75 equals what was
    // covered at 0.25.
    EXPECT_NEAR(eng::ApplyEase(eng::Ease::Default, 0.75f), 1 - ease, 1e-6);  // ends slow
    EXPECT_EQ(eng::ApplyEase(eng::Ease::Linear, 0.3f), 0.3f);
    // Progress beyond the end is held at 1, so a frame that overshoots the duration cannot push a
    // value past its target.
    EXPECT_EQ(eng::ApplyEase(eng::Ease::Default, 1.5f), 1.0f);

    engine.tweens().Value(*slider, 1, 1, eng::Ease::Linear);
    // No easing is named here, so the default one applies, and a quarter of the way through the
    // fill must equal `ease`, not 0.25.
    engine.tweens().FillAmount(*image, 1, 1);
    engine.StepSeconds(0.25);
    EXPECT_NEAR(slider->value(), 0.25f, 1e-4);
    EXPECT_NEAR(image->fillAmount, ease, 1e-4);
    engine.StepSeconds(0.75);
    // Compared exactly: the last step must land on the target itself, not on a sum of small
    // rounded steps.
    EXPECT_EQ(slider->value(), 1);
    EXPECT_EQ(image->fillAmount, 1);
}

TEST_F(Tweens, CompletionOnceAtTheEndWithTheTargetValue) {
    slider->set_value(0.8f);
    int done = 0;
    // A slider cannot hold -1, so this value would show that the completion never ran.
    float valueAtDone = -1;
    engine.tweens().Value(*slider, 0.2f, 0.5, eng::Ease::Default, [&] {
        ++done;
        valueAtDone = slider->value();
    });
    EXPECT_EQ(engine.tweens().CountFor(*slider), 1);
    // Stops one frame short of the end, so that the single step below is the one that completes
    // the tween.
    engine.StepFrames(enginetest::FramesFor(0.5) - 1);
    EXPECT_EQ(done, 0);
    engine.Step(1 / 60.f);
    EXPECT_EQ(done, 1);
    // The target value is already in place when the completion runs, so a callback may read it.
    EXPECT_FLOAT_EQ(valueAtDone, 0.2f);
    engine.StepFrames(10);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(engine.tweens().CountFor(*slider), 0);
}

TEST_F(Tweens, StopAllLeavesTheValueAndSkipsCompletion) {
    bool done = false;
    engine.tweens().Value(*slider, 1, 1, eng::Ease::Linear, [&] { done = true; });
    engine.tweens().FillAmount(*image, 1, 1, eng::Ease::Linear);
    engine.StepSeconds(0.5);
    engine.tweens().StopAll(*slider);
    // Read after stopping, so the check compares against wherever the slider had got to, without
    // assuming a number.
    float at = slider->value();
    engine.StepSeconds(1);
    EXPECT_FALSE(done);
    EXPECT_EQ(slider->value(), at);
    EXPECT_EQ(image->fillAmount, 1);  // the other target goes on
}

TEST_F(Tweens, DestroyedTargetIsDroppedWithoutCompletion) {
    bool done = false;
    engine.tweens().Value(*slider, 1, 0.5, eng::Ease::Linear, [&] { done = true; });
    // The tween is still running when its target goes, so the steps below must drop it without
    // touching the slider or calling back.
    engine.DestroyImmediate(slider->gameObject());
    engine.StepSeconds(1);
    EXPECT_FALSE(done);
}

TEST_F(Tweens, ListenerMayStartManyTweensAtTheEnd) {
    // When the slider arrives, its listener lights a row of images with tweens of their own.
    std::vector<eng::Image*> row;
    // The listener runs while the tweens are being updated, so twenty new ones join in the middle
    // of that work. A container that grows may move its elements, and the slider's own tween must
    // still finish properly.
    for (int i = 0; i < 20; ++i) {
        row.push_back(&Panel("light" + std::to_string(i)).AddBehaviour<eng::Image>());
        row.back()->fillAmount = 0;
    }
    slider->onValueChanged.push_back([&](float v) {
        // The slider reports every change on its way up; only the arrival at 1 may light the row.
        if (v < 1) return;
        for (eng::Image* light : row) engine.tweens().FillAmount(*light, 1, 0.2);
    });
    bool done = false;
    engine.tweens().Value(*slider, 1, 0.25, eng::Ease::Linear, [&] { done = true; });
    // The slider takes 0.25 s and the lights 0.2 s more, 0.45 s in all, so half a second covers
    // both.
    engine.StepSeconds(0.5);
    EXPECT_TRUE(done);
    for (eng::Image* light : row) EXPECT_EQ(light->fillAmount, 1);
}

TEST_F(Tweens, ListenerAndCompletionMayStartMoreTweens) {
    // The fill follows the slider with a tween of its own, started from the slider's listener.
    slider->onValueChanged.push_back(
        [this](float v) { engine.tweens().FillAmount(*image, v, 0.1, eng::Ease::Linear); });
    bool chained = false;
    // The completion starts a second tween on the very target whose tween is just ending.
    engine.tweens().Value(*slider, 1, 0.5, eng::Ease::Linear, [&] {
        engine.tweens().Value(*slider, 0, 0.5, eng::Ease::Linear, [&] { chained = true; });
    });
    // Up and down take 0.5 s each and the last fill tween 0.1 s more, about 1.1 s, which leaves a
    // margin.
    engine.StepSeconds(1.5);
    EXPECT_TRUE(chained);
    EXPECT_EQ(slider->value(), 0);
    // Many short fill tweens overlap on one image; the last one started heads for 0 and also ends
    // last, so it settles the value.
    EXPECT_NEAR(image->fillAmount, 0, 1e-4);
}

// ---- sound ----

class Sound : public Widgets {
  protected:
    eng::NullAudio* audio = nullptr;
    std::shared_ptr<eng::AudioClip> clip = std::make_shared<eng::AudioClip>();
    void SetUp() override {
        auto owned = std::make_unique<eng::NullAudio>();
        // Taken before the move, which leaves `owned` empty. From then on the engine owns the
        // device and the fixture only reads its record.
        audio = owned.get();
        engine.SetAudio(std::move(owned));
        clip->name = "place";
        // 4410 silent samples last 0.1 s, that is 44100 samples a second; the first sound test
        // checks this length.
        clip->samples.assign(4410, 0.f);
    }
    eng::AudioSource& Source(const std::string& name) {
        auto& s = Panel(name).AddBehaviour<eng::AudioSource>();
        s.clip = clip;
        return s;
    }
};

TEST_F(Sound, PlayRecordsClipVolumePitchLoopAndGroup) {
    EXPECT_DOUBLE_EQ(clip->seconds(), 0.1);
    auto group = std::make_shared<eng::AudioMixerGroup>();
    group->volume = 0.5f;
    eng::AudioSource& s = Source("sfx");
    s.volume = 0.8f;
    s.pitch = 1.25f;
    s.loop = true;
    s.outputGroup = group;
    s.Play();
    ASSERT_EQ(audio->plays.size(), 1u);
    EXPECT_EQ(audio->plays[0].clip, "place");
    // The source's volume times its group's: 0.8 × 0.5 = 0.4.
    EXPECT_FLOAT_EQ(audio->plays[0].volume, 0.4f);
    EXPECT_FLOAT_EQ(audio->plays[0].pitch, 1.25f);
    EXPECT_TRUE(audio->plays[0].loop);
    EXPECT_TRUE(s.isPlaying());
    s.Play();  // from the start again, on the same voice
    // A restart is recorded as a play of its own, even though the voice stays the same.
    ASSERT_EQ(audio->plays.size(), 2u);
    EXPECT_EQ(audio->plays[1].voice, audio->plays[0].voice);
    s.Stop();
    EXPECT_FALSE(s.isPlaying());
}

// A long headless run plays sounds without end: the record keeps the latest ones only.
TEST_F(Sound, TheHeadlessRecordKeepsTheLatestPlaysOnly) {
    eng::AudioSource& s = Source("sfx");
    const std::size_t kept = eng::NullAudio::kKeptPlays;
    for (std::size_t n = 1; n <= kept + 5; ++n) {
        // The pitch serves as a serial number, so the record shows which plays were kept: with
        // five too many, 1 to 5 are gone and 6 comes first.
        s.pitch = static_cast<float>(n);
        s.Play();
    }
    ASSERT_EQ(audio->plays.size(), kept);
    EXPECT_FLOAT_EQ(audio->plays.front().pitch, 6.0f) << "the five oldest are gone";
    EXPECT_FLOAT_EQ(audio->plays.back().pitch, static_cast<float>(kept + 5));
    EXPECT_TRUE(s.isPlaying());
}

TEST_F(Sound, NoClipNoSound) {
    eng::AudioSource& s = Source("empty");
    // Source() hands out the shared clip, so it has to be taken away again for this case.
    s.clip.reset();
    s.Play();
    EXPECT_TRUE(audio->plays.empty());
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(Sound, ChannelsPlayAtTheSameTime) {
    eng::AudioSource& music = Source("music");
    eng::AudioSource& sfx = Source("sfx");
    // Looping keeps the music from ending by itself, so below only the destruction of its object
    // can have silenced it.
    music.loop = true;
    music.Play();
    sfx.Play();
    EXPECT_NE(music.voice(), sfx.voice());
    EXPECT_TRUE(music.isPlaying());
    EXPECT_TRUE(sfx.isPlaying());
    sfx.Stop();
    EXPECT_TRUE(music.isPlaying());
    engine.DestroyImmediate(music.gameObject());
    eng::AudioSource& next = Source("next");
    next.Play();
    // The first record is the music's. Because "next" is already playing, this would also fail if
    // it had been given the music's old voice number.
    EXPECT_FALSE(audio->IsPlaying(audio->plays.front().voice));  // freed with its channel
}

}  // namespace
