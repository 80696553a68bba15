// Pointer input as a player gives it: presses, moves and releases injected between frames,
// delivered at the next frame to the topmost raycast target or its nearest handling ancestor.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_test_util.h"
#include "platform/Input.h"
#include "platform/Widgets.h"

namespace {

using enginetest::Journal;

// Notes every pointer event it gets, with the event's points.
class Catcher : public eng::Behaviour {
  public:
    Catcher(Journal& j, std::string tag, unsigned mask)
        : j_(&j), tag_(std::move(tag)), mask_(mask) {}
    // The mask decides what stops at this object. An event left out of it goes on to the nearest
    // ancestor that claims it.
    unsigned pointerEvents() const override { return mask_; }
    void OnPointerDown(const eng::PointerEvent& e) override { Note("down", e); }
    void OnPointerUp(const eng::PointerEvent& e) override { Note("up", e); }
    void OnBeginDrag(const eng::PointerEvent& e) override { Note("begin", e); }
    void OnDrag(const eng::PointerEvent& e) override { Note("drag", e); }
    void OnEndDrag(const eng::PointerEvent& e) override { Note("end", e); }
    // A wheel turn has its own event type with notches, so it is kept in a list of its own beside
    // the journal line.
    void OnWheel(const eng::WheelEvent& e) override {
        j_->push_back(tag_ + ".wheel");
        wheels.push_back(e.notches);
    }
    std::vector<eng::PointerEvent> events;
    std::vector<eng::Vec2> wheels;

  private:
    // Writes to both records: the shared journal gives the order across several catchers, and the
    // catcher's own list keeps the positions and deltas for closer checks.
    void Note(const char* what, const eng::PointerEvent& e) {
        j_->push_back(tag_ + "." + what);
        events.push_back(e);
    }
    Journal* j_;
    std::string tag_;
    unsigned mask_;
};

// The five press and drag events. The wheel is left out, so a catcher with this mask lets wheel
// turns pass to an ancestor.
constexpr unsigned kAll =
    eng::kPointerDown | eng::kPointerUp | eng::kBeginDrag | eng::kDrag | eng::kEndDrag;
using Lines = std::vector<std::string>;

// Tests inject events through engine.input(), then call Step to have them delivered, then read the
// journal. Without the Step, presses, moves, releases and wheel turns leave no trace there.
class Pointer : public ::testing::Test {
  protected:
    Journal journal;
    eng::Engine engine;

    // A 100 x 100 square centred on a point, taking rays, under an optional parent.
    eng::Object& Square(const std::string& name, eng::Vec2 center, eng::Object* parent = nullptr) {
        eng::Object& o = engine.CreateObject(name, parent);
        // Sets the position on the canvas, not relative to the parent, so a child's square lies
        // where the test says wherever its parent is.
        o.set_position({center.x, center.y, 0});
        o.AddBehaviour<eng::Image>();
        return o;
    }
    Catcher& Catch(eng::Object& o, unsigned mask = kAll) {
        // The object's name becomes the tag, so a journal line such as "tile.down" names the
        // object that answered.
        return o.AddBehaviour<Catcher>(journal, o.name(), mask);
    }
    // Hands over the lines so far and leaves the journal empty, so each check sees only what came
    // since the last one.
    Lines Take() { return std::exchange(journal, {}); }
};

TEST_F(Pointer, TapGivesPressAndReleaseOnly) {
    Catch(Square("tile", {50, 50}));
    // All three events are queued for one frame and handled in the order given. The move covers
    // about 5.4 units, and a drag needs 10.
    engine.input().Press({50, 50});
    engine.input().Move({55, 52});  // under the drag threshold
    engine.input().Release({55, 52});
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"tile.down", "tile.up"}));
}

TEST_F(Pointer, DragGestureOrder) {
    Catcher& c = Catch(Square("piece", {50, 50}));
    engine.input().Press({50, 50});
    engine.Step(1 / 60.f);
    engine.input().Move({53, 50});  // not yet a drag
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"piece.down"}));
    engine.input().Move({70, 50});
    engine.Step(1 / 60.f);
    engine.input().Move({200, 80});  // far outside the piece: the drag stays with it
    engine.input().Release({210, 90});
    engine.Step(1 / 60.f);
    // The move past the threshold gives both the begin and a first drag. On release the up comes
    // before the end of the drag, so a handler of the up must expect the drag to be still open.
    EXPECT_EQ(Take(), (Lines{"piece.begin", "piece.drag", "piece.drag", "piece.up", "piece.end"}));

    // The events in order: down, begin, drag, drag, up, end. The short move to (53, 50) left none.
    ASSERT_EQ(c.events.size(), 6u);
    for (const auto& e : c.events) EXPECT_EQ(e.pressPosition, (eng::Vec2{50, 50}));
    EXPECT_EQ(c.events[1].position, (eng::Vec2{70, 50}));  // begin
    // The small move that came before the drag is not lost: the delta is 70 - 50 = 20, not the 17
    // since the last move. Later deltas count from the previous point: (200 - 70, 80 - 50) = (130,
    // 30).
    EXPECT_EQ(c.events[2].delta, (eng::Vec2{20, 0}));      // first drag: from the press
    EXPECT_EQ(c.events[3].delta, (eng::Vec2{130, 30}));
    EXPECT_EQ(c.events[4].position, (eng::Vec2{210, 90}));  // up
    EXPECT_EQ(c.events[5].position, (eng::Vec2{210, 90}));  // end
}

// The threshold is fixed in screen pixels and converted to canvas units, so a drag needs the same
// finger movement at any scale. Reaching it exactly is enough.
TEST_F(Pointer, DragBeginsAtTenScreenPixels) {
    struct Row {
        float unitsPerPixel, move;
        bool drags;
    };
    // Pairs just under and exactly at the limit for each scale: 10 units at 1 unit per pixel, 20
    // units at 2, and 5 units at 0.5.
    const Row rows[] = {{1, 9.9f, false}, {1, 10, true},       {2, 19.9f, false},
                        {2, 20, true},    {0.5f, 4.9f, false}, {0.5f, 5, true}};
    Catch(Square("piece", {50, 50}));
    for (const Row& r : rows) {
        // The scale is set before the press, so the whole gesture of this row is judged by it.
        engine.input().set_canvasUnitsPerPixel(r.unitsPerPixel);
        EXPECT_FLOAT_EQ(engine.input().dragThreshold(), 10 * r.unitsPerPixel);
        engine.input().Press({50, 50});
        engine.input().Move({50, 50 + r.move});
        engine.input().Release({50, 50 + r.move});
        engine.Step(1 / 60.f);
        Lines expected =
            r.drags ? Lines{"piece.down", "piece.begin", "piece.drag", "piece.up", "piece.end"}
                    : Lines{"piece.down", "piece.up"};
        EXPECT_EQ(Take(), expected) << r.unitsPerPixel << " units, moved " << r.move;
    }
}

TEST_F(Pointer, TopmostTargetTakesThePress) {
    eng::Object& below = Square("below", {50, 50});
    // It covers x from 30 to 130, and "below" covers 0 to 100: a tap at 60 is over both, one at 10
    // over "below" alone.
    eng::Object& above = Square("above", {80, 50});  // later sibling: drawn on top
    Catch(below);
    Catch(above);
    auto tap = [&](eng::Vec2 p) {
        engine.input().Press(p);
        engine.input().Release(p);
        engine.Step(1 / 60.f);
    };
    tap({60, 50});  // where they overlap
    tap({10, 50});  // only below
    EXPECT_EQ(Take(), (Lines{"above.down", "above.up", "below.down", "below.up"}));
    // Changing the order among siblings changes who is hit, with no change of position: the same
    // tap at 60 now goes to "below".
    below.SetAsLastSibling();
    tap({60, 50});
    EXPECT_EQ(Take(), (Lines{"below.down", "below.up"}));
    // Raycast answers at once, without a Step, and gives null where nothing is hit.
    EXPECT_EQ(engine.input().Raycast({60, 50}), &below);
    EXPECT_EQ(engine.input().Raycast({500, 500}), nullptr);
}

TEST_F(Pointer, ChildDrawnOverItsParentWins) {
    eng::Object& parent = Square("parent", {50, 50});
    // Both squares cover the same area, so nothing but the drawing order can decide the hit.
    eng::Object& child = Square("child", {50, 50}, &parent);
    EXPECT_EQ(engine.input().Raycast({50, 50}), &child);
}

TEST_F(Pointer, EventsBubbleToTheNearestHandlingAncestor) {
    eng::Object& grand = Square("grand", {50, 50});
    // It has no image and so cannot be hit itself. It is reached only as an ancestor of the leaf.
    eng::Object& parent = engine.CreateObject("parent", &grand);
    eng::Object& leaf = Square("leaf", {50, 50}, &parent);
    Catch(grand);
    // Claims the drag events alone. Each kind of event looks for its own handler, so one gesture
    // can be shared by two ancestors.
    Catch(parent, eng::kBeginDrag | eng::kDrag | eng::kEndDrag);
    engine.input().Press({50, 50});
    engine.input().Move({80, 50});
    engine.input().Release({80, 50});
    engine.Step(1 / 60.f);
    // Press and release go up to the grandparent; the parent takes the drag.
    EXPECT_EQ(Take(),
              (Lines{"grand.down", "parent.begin", "parent.drag", "grand.up", "parent.end"}));

    // The leaf now handles presses itself, and as the nearest handler it keeps them from the
    // grandparent.
    Catch(leaf, eng::kPointerDown | eng::kPointerUp);
    engine.input().Press({50, 50});
    engine.input().Release({50, 50});
    engine.Step(1 / 60.f);
    EXPECT_EQ(Take(), (Lines{"leaf.down", "leaf.up"}));
}

TEST_F(Pointer, WhatDoesNotTakeRaysLetsThePressThrough) {
    Catch(Square("back", {50, 50}));
    struct Row {
        const char* what;
        std::function<void(eng::Object&)> setUp;
    };
    // Four ways to make the front object invisible to rays. Each is applied to a fresh object that
    // would otherwise take the press.
    const Row rows[] = {
        {"image that is no raycast target",
         [](eng::Object& o) { o.GetBehaviour<eng::Image>()->raycastTarget = false; }},
        {"disabled image",
         [](eng::Object& o) { o.GetBehaviour<eng::Image>()->set_enabled(false); }},
        {"inactive object", [](eng::Object& o) { o.SetActive(false); }},
        {"group letting rays through",
         [](eng::Object& o) { o.AddBehaviour<eng::DisplayGroup>().blocksRaycasts = false; }},
    };
    for (const Row& r : rows) {
        eng::Object& front = Square("front", {50, 50});
        // The front can answer too, so a ray that wrongly stopped there would show as "front.down"
        // and not as silence.
        Catch(front);
        r.setUp(front);
        engine.input().Press({50, 50});
        engine.input().Release({50, 50});
        engine.Step(1 / 60.f);
        EXPECT_EQ(Take(), (Lines{"back.down", "back.up"})) << r.what;
        // Removed at once, so that the next row's front is the only object over "back".
        engine.DestroyImmediate(front);
    }
    eng::Object& label = engine.CreateObject("label");
    label.set_position({50, 50, 0});
    // A label takes no rays, even right under the point.
    label.AddBehaviour<eng::Label>("hi");
    EXPECT_NE(engine.input().Raycast({50, 50}), &label);
}

// The target is chosen at the press. Moving onto the tile and releasing there does not make up for
// a press over nothing.
TEST_F(Pointer, PressOnNothingGoesNowhere) {
    Catch(Square("tile", {50, 50}));
    engine.input().Press({300, 300});
    engine.input().Move({50, 50});
    engine.input().Release({50, 50});
    engine.Step(1 / 60.f);
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(engine.input().pressed());
}

TEST_F(Pointer, PressedWhileHeld) {
    Square("tile", {50, 50});
    // Each pointer has its own number and held state: holding number 3 says nothing about number
    // 0. The square has no handler, yet the pointer counts as pressed until its release is
    // delivered.
    engine.input().Press({50, 50}, 3);
    engine.Step(1 / 60.f);
    EXPECT_TRUE(engine.input().pressed(3));
    EXPECT_FALSE(engine.input().pressed(0));
    engine.input().Release({50, 50}, 3);
    engine.Step(1 / 60.f);
    EXPECT_FALSE(engine.input().pressed(3));
}

// ---- buttons and text fields ----

class Buttons : public Pointer {
  protected:
    eng::Button* button = nullptr;
    int clicks = 0;

    void SetUp() override {
        eng::Object& o = Square("button", {50, 50});
        button = &o.AddBehaviour<eng::Button>();
        button->AddListener([this] { ++clicks; });
    }
    // Queues the whole gesture for a single frame. The move may be longer than the drag threshold,
    // which does not by itself cancel a click.
    void Gesture(eng::Vec2 press, eng::Vec2 release) {
        engine.input().Press(press);
        engine.input().Move(release);
        engine.input().Release(release);
        engine.Step(1 / 60.f);
    }
};

TEST_F(Buttons, ClickOnReleaseOverItself) {
    // Press and release come in separate frames here, so that the held state in between can be
    // seen. The click belongs to the release, which lands within the square though not at the same
    // point.
    engine.input().Press({50, 50});
    engine.Step(1 / 60.f);
    EXPECT_TRUE(button->pressed());
    EXPECT_EQ(clicks, 0);
    engine.input().Release({60, 40});
    engine.Step(1 / 60.f);
    EXPECT_FALSE(button->pressed());
    EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, NoClickWhenReleasedElsewhereOrNotInteractable) {
    Gesture({50, 50}, {300, 50});
    EXPECT_EQ(clicks, 0);
    // A click needs both ends of the gesture on the button, so a release over it alone does
    // nothing.
    Gesture({300, 50}, {50, 50});  // pressed elsewhere, released over it
    EXPECT_EQ(clicks, 0);
    // Blocks the gesture and the call from code alike. The single click after switching it back on
    // shows that nothing was stored up meanwhile.
    button->set_interactable(false);
    Gesture({50, 50}, {50, 50});
    button->Click();
    EXPECT_EQ(clicks, 0);
    button->set_interactable(true);
    Gesture({50, 50}, {50, 50});
    EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, ReleaseOverItsOwnChildCounts) {
    // The icon covers x from 40 to 140, past the button's edge at 100. A release at 130 hits the
    // icon and is still counted for the button that holds it.
    eng::Object& icon = Square("icon", {90, 50}, &button->gameObject());
    (void)icon;
    Gesture({50, 50}, {130, 50});  // over the icon, outside the button's own square
    EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, ClickByCodeNeedsAnActiveButton) {
    // Click calls the listeners at once, without a Step, but does nothing while the object is
    // inactive.
    button->Click();
    EXPECT_EQ(clicks, 1);
    button->gameObject().SetActive(false);
    button->Click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, ListenerMayDestroyTheButton) {
    int later = 0;
    // Listeners run in the order they were added: the counter from SetUp, then this one, then the
    // one for "later". Whatever calls them must notice that the button has gone before going on to
    // the third.
    button->AddListener([this] { engine.DestroyImmediate(button->gameObject()); });
    button->AddListener([&] { ++later; });
    Gesture({50, 50}, {50, 50});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(later, 0);  // the button is gone: its remaining listeners are not called
}

TEST_F(Pointer, TextFieldTakesFocusAndTyping) {
    eng::Object& o = engine.CreateObject("name");
    o.SetSize({300, 60});
    // With a size of 300 x 60 the field covers (0, 0) to (300, 60), so the press at (100, 30) hits
    // it. It needs no image to be hit.
    o.set_position({150, 30, 0});
    eng::TextInput& field = o.AddBehaviour<eng::TextInput>();
    // Typing acts at once on the focused field. With none focused the text is dropped and not kept
    // for later.
    engine.input().TypeText("lost");  // nobody has the focus yet
    EXPECT_EQ(field.text, "");
    engine.input().Press({100, 30});
    engine.input().Release({100, 30});
    engine.Step(1 / 60.f);
    EXPECT_TRUE(field.focused());
    engine.input().TypeText("Zo\xC3\xAB");  // "Zoë"
    EXPECT_EQ(field.text, "Zo\xC3\xAB");
    engine.input().Backspace();  // takes the whole two-byte letter
    EXPECT_EQ(field.text, "Zo");
    engine.input().Backspace();
    engine.input().Backspace();
    // Two letters are left for these three calls, so the last one meets an empty text and leaves
    // it empty.
    engine.input().Backspace();
    EXPECT_EQ(field.text, "");
    engine.DestroyImmediate(o);
    // Destroying the field must also clear the input's pointer to it, or the typing below would
    // reach a field that no longer exists.
    EXPECT_EQ(engine.input().focusedText(), nullptr);
    engine.input().TypeText("x");  // no field, no harm
}

// A wheel turn goes to the nearest handler of wheels under the pointer, at the next frame, in
// notches kept to a bound; one that is not a number is none.
TEST_F(Pointer, TheWheelTurnsWhatIsUnderThePointer) {
    eng::Object& list = Square("list", {50, 50});
    Catcher& lists = Catch(list, eng::kWheel);
    // It lies over the list and would take a press, but the wheel passes it by and goes up to the
    // list.
    Catch(Square("row", {50, 50}, &list), kAll);  // presses, but no wheel of its own
    Catch(Square("other", {250, 50}), eng::kWheel);
    engine.input().Wheel({50, 50}, {0, 2});
    EXPECT_TRUE(journal.empty()) << "at the next frame";
    engine.Step(1 / 60.f);
    engine.input().Wheel({250, 50}, {0, -1});
    engine.input().Wheel({500, 500}, {0, 1});  // over nothing
    // Each axis is cut to the bound on its own and keeps its sign.
    engine.input().Wheel({50, 50}, {1e9f, -1e9f});
    engine.input().Wheel({50, 50}, {std::nanf(""), 0});
    engine.Step(1 / 60.f);
    // Three lines for five turns: the one over nothing and the one that is not a number leave no
    // trace.
    EXPECT_EQ(Take(), (Lines{"list.wheel", "other.wheel", "list.wheel"}));
    const float most = eng::PointerInput::kMostNotches;
    ASSERT_EQ(lists.wheels.size(), 2u);
    EXPECT_EQ(lists.wheels[0], (eng::Vec2{0, 2}));
    EXPECT_EQ(lists.wheels[1], (eng::Vec2{most, -most}));
}

// Typed text from outside is kept to whole characters that print, within the field's length.
TEST_F(Pointer, TypedTextKeepsWholePrintableCharactersWithinTheLength) {
    eng::Object& o = engine.CreateObject("name");
    eng::TextInput& field = o.AddBehaviour<eng::TextInput>();
    field.maxLength = 6;
    // Gives the focus by code, so no press, position or Step is needed here.
    engine.input().Focus(&field);
    struct Case {
        std::string typed;
        std::string held;
    };
    // The rows build on each other: "held" is the whole text after all rows so far. In the third
    // row the stray lead byte is dropped but the bracket after it is kept. The last row ends at
    // six characters though these take seven bytes, so the length counts characters, and "xyz"
    // finds no room.
    const Case cases[] = {
        {"ab\ncd", "abcd"},
        {"\x01\x7f\xc2\x85", "abcd"},      // controls, DEL, a C1 control
        {"\xff\xc3(\xe2\x80", "abcd("},    // bytes that are not UTF-8, a cut-off one
        {"\xC3\xABxyz", "abcd(\xC3\xAB"},  // a whole two-byte letter, then full
    };
    for (const Case& c : cases) {
        engine.input().TypeText(c.typed);
        EXPECT_EQ(field.text, c.held) << c.typed;
    }
    // Replaces the whole text instead of adding to it, and cuts ten digits to the six that fit.
    engine.input().ReplaceText("0123456789");
    EXPECT_EQ(field.text, "012345") << "the page's own editor's value, kept the same way";
}

// A press elsewhere ends the focus; a press on the field keeps it; a field leaving the scene
// has no focus, even when it comes back.
TEST_F(Pointer, TheFocusEndsWithAPressElsewhereOrTheFieldHidden) {
    eng::Object& o = Square("field", {50, 50});
    eng::TextInput& field = o.AddBehaviour<eng::TextInput>();
    Square("elsewhere", {250, 50});
    // Steps a frame because the focus changes when the press is delivered, not when it is
    // injected.
    auto tap = [&](eng::Vec2 at) {
        engine.input().Press(at);
        engine.input().Release(at);
        engine.Step(1 / 60.f);
    };
    tap({50, 50});
    ASSERT_TRUE(field.focused());
    tap({60, 40});
    EXPECT_TRUE(field.focused());
    tap({250, 50});
    EXPECT_FALSE(field.focused());
    tap({50, 50});
    // Hiding the field drops the focus. It is shown again before the check below, which proves
    // that the focus does not return with it.
    o.SetActive(false);
    engine.input().TypeText("lost");
    engine.Step(1 / 60.f);
    o.SetActive(true);
    engine.Step(1 / 60.f);
    EXPECT_FALSE(field.focused());
    EXPECT_EQ(field.text, "");
    int submitted = 0;
    field.onSubmit.push_back([&] { ++submitted; });
    // Nothing has the focus here, so this one is not counted. The one after the tap is, which
    // makes the total 1.
    engine.input().Submit();
    tap({50, 50});
    engine.input().Submit();
    EXPECT_EQ(submitted, 1) << "Enter reaches the focused field only";
}

}  // namespace
