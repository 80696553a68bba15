// Lookups that find nothing: an empty handle, no running engine, a piece without its board,
// counters without their controller, a tray without a catalogue, a facility set to nothing.
// Each is either impossible or fails the one call that needed it, with a log line naming
// what was missing; none reaches through a null pointer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/Catalogue.h"
#include "app/Scene.h"
#include "app/SceneKit.h"
#include "board/GShap.h"
#include "board/GShapCreator.h"
#include "board/ShapOfNumber.h"
#include "engine_test_util.h"
#include "platform/Analytics.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Haptics.h"
#include "platform/Input.h"
#include "platform/Review.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "state/GameManager.h"

namespace lookuptest {

// The text of the NotFound that `f` throws, or "" when it throws none.
std::string NotFoundText(const std::function<void()>& f) {
    // Only NotFound is caught; another exception passes through and fails the test. A call that
    // throws nothing gives "", which differs from every text expected below.
    try {
        f();
    } catch (const eng::NotFound& e) {
        return e.what();
    }
    return "";
}

// Covers three ways for a handle to be empty: never set, reset by its owner, and left behind by a
// destroyed target. All three must give the same message.
TEST(EmptyHandle, ReachingThroughItFailsWithTheTypeName) {
    eng::Engine engine;
    eng::Image& kept = engine.CreateObject("Kept").AddBehaviour<eng::Image>();
    eng::Image& gone = engine.CreateObject("Gone").AddBehaviour<eng::Image>();
    eng::Ref<eng::Image> never;
    eng::Ref<eng::Image> cleared(kept);
    cleared.reset();
    eng::Ref<eng::Image> destroyed(gone);
    // Destroyed at once and with no frame stepped, so the handle has to notice the loss by itself.
    engine.DestroyImmediate(gone.gameObject());
    for (const eng::Ref<eng::Image>* ref : {&never, &cleared, &destroyed}) {
        // Both ways through the handle are tried, the star here and the arrow below, since each is
        // an operator of its own.
        EXPECT_EQ(NotFoundText([ref] { (void)**ref; }), "empty reference to eng::Image");
        EXPECT_EQ(NotFoundText([ref] { (void)(*ref)->fillAmount; }),
                  "empty reference to eng::Image");
    }
    // The counterpart: a handle to a living widget still gives that very object, even after
    // another handle to it was reset.
    eng::Ref<eng::Image> live(kept);
    EXPECT_EQ(&*live, &kept);
}

// Reads a widget through a handle whose target is destroyed after the first frame.
class Reader : public eng::Behaviour {
  public:
    eng::Ref<eng::Image> image;
    int reads = 0;

  protected:
    void Update() override {
        (void)image->fillAmount;
        // Counted after the read, so a read that throws leaves the count as it was.
        ++reads;
    }
};

TEST(EmptyHandle, InGameCodeItEndsThatCallAndTheGameGoesOn) {
    eng::Engine engine;
    engine.log().SetEcho(false);
    eng::Object& target = engine.CreateObject("Target");
    Reader& reader = engine.CreateObject("Reader").AddBehaviour<Reader>();
    reader.image = eng::Ref<eng::Image>(target.AddBehaviour<eng::Image>());
    engine.Step(1.0f / 60.0f);
    engine.DestroyImmediate(target);
    // One frame ran with the target alive and gave one read. Each of these three fails inside
    // Update and logs one line, which shows that the engine keeps calling the behaviour after a
    // failure.
    engine.StepFrames(3);
    EXPECT_EQ(reader.reads, 1);
    EXPECT_EQ(engine.log().Count(
                  "Update failed on Reader (lookuptest::Reader): empty reference to eng::Image"),
              3);
}

TEST(NoEngine, AskingForTheCurrentOneSaysThereIsNone) {
    // Requires that no engine from another test is still alive, or the call below would find one.
    ASSERT_FALSE(eng::Engine::HasCurrent());
    EXPECT_EQ(NotFoundText([] { (void)eng::Engine::Current(); }),
              "not found: a running engine (Engine::Current)");
}

TEST(NoController, CountersFailTheCallInsteadOfReadingNothing) {
    eng::Engine engine;
    // The counters are static and outlive an engine, so a controller left by an earlier test is
    // cleared first.
    app::ResetGameStatics();
    EXPECT_EQ(NotFoundText([] { (void)GameManager::Score(); }), "empty reference to GameManager");
    EXPECT_EQ(NotFoundText([] { GameManager::set_Score(5); }), "empty reference to GameManager");
}

// A piece dragged and dropped in a scene without a board.
TEST(NoBoard, APieceWithoutABoardFailsItsHandlersAndTheGameGoesOn) {
    eng::Engine engine;
    engine.log().SetEcho(false);
    app::ResetGameStatics();
    app::RegisterTemplates(engine);
    eng::Object& canvas = engine.CreateObject("Canvas");
    canvas.SetSize({1080, 1920});
    eng::Object& piece = engine.templates().Instantiate(*ShapOfNumber::GetShap(5), &canvas);
    piece.set_position({540, 960, 0});
    engine.StepFrames(2);
    // The press is at the piece's own position so that it lands on it; the moves and the release
    // then take it through its drag and drop handlers.
    engine.input().Press({540, 960});
    engine.input().Move({540, 1100});
    engine.input().Move({540, 1200});
    engine.input().Release({540, 1200});
    engine.StepFrames(3);
    EXPECT_FALSE(piece.destroyed());
    int failures = 0;
    // Searched by part of the text because the start of each line varies with the handler that
    // failed. More than one handler may fail, so the number is left open.
    for (const auto& e : engine.log().entries()) {
        if (e.text.find("(GShap): not found: the board (GMatrix) of a piece") != std::string::npos)
            ++failures;
    }
    EXPECT_GT(failures, 0) << "said, with the piece's class and what it missed";
    // The catalogue is static too, so it is dropped here to keep the pieces from reaching the next
    // test.
    ShapOfNumber::Forget();
}

TEST(NoCatalogue, AnEmptyTraySaysOnceThatThereIsNothingToDeal) {
    eng::Engine engine;
    engine.log().SetEcho(false);
    // Makes the catalogue empty even when an earlier test filled it.
    ShapOfNumber::Forget();
    GShapCreator& tray = engine.CreateObject("Tray").AddBehaviour<GShapCreator>();
    // Five frames and a single line expected: the tray stays empty throughout but must not repeat
    // the message every frame.
    engine.StepFrames(5);
    EXPECT_FALSE(tray.shap1);
    EXPECT_EQ(engine.log().Count("GShapCreator: the catalogue has no piece to deal"), 1);
    ShapOfNumber::Forget();
}

TEST(ScenePart, AWrongNameInTheSceneIsReportedWithItsPath) {
    eng::Engine engine;
    eng::Object& panel = engine.CreateObject("Panel");
    eng::Object& card = engine.CreateObject("Card", &panel);
    engine.CreateObject("Body", &card).AddBehaviour<eng::Label>();
    EXPECT_EQ(&app::kit::Part(panel, "Card"), &card);
    // A slash in the name walks down one level at a time, from Panel to Card to Body.
    EXPECT_EQ(app::kit::PartBehaviour<eng::Label>(panel, "Card/Body").gameObject().name(), "Body");
    EXPECT_EQ(NotFoundText([&] { app::kit::Part(panel, "Card/Title"); }),
              "not found: Card/Title under Panel");
    // Body exists but carries a Label and no Button, so the message names the type that was asked
    // for instead of the parent.
    EXPECT_EQ(NotFoundText([&] { app::kit::PartBehaviour<eng::Button>(panel, "Card/Body"); }),
              "not found: Card/Body as eng::Button");
}

TEST(Facilities, SettingOneToNothingPutsTheHeadlessOneBack) {
    // The accessors are used right after each facility was set to null, so there has to be an
    // object behind them. The headless ones accept calls without a device: a voice can be created
    // but does not play, and nobody is signed in.
    eng::Engine engine;
    engine.SetAudio(nullptr);
    engine.SetHaptics(nullptr);
    engine.SetApplication(nullptr);
    engine.SetServices(nullptr);
    engine.SetAnalytics(nullptr);
    engine.SetReview(nullptr);
    eng::VoiceId voice = engine.audio().CreateVoice();
    EXPECT_FALSE(engine.audio().IsPlaying(voice));
    engine.haptics().Pulse();
    EXPECT_FALSE(engine.application().platform().empty());
    EXPECT_FALSE(engine.services().IsSignedIn());
}

}  // namespace lookuptest
