// The settings' name field through the real scene and the desktop's input: a press focuses it
// (and starts SDL's text input), typed text and Backspace edit it, Enter or a press elsewhere
// confirms it; a valid name is kept and sent, an invalid one is said beside the field and not
// kept; Back while typing leaves the field as it was.
#include <SDL.h>

#include "boards_fixture.h"
#include "platform/Prefs.h"
#include "platform/sdl/SdlInput.h"
#include "services/OnlineLeaderBoard.h"
#include "ui/NameField.h"
#include "ui/SettingsUi.h"

namespace {

class NameFieldTest : public BoardsFixture {
  protected:
    void SetUp() override {
        BoardsFixture::SetUp();
        desk = std::make_unique<sdl::SdlInput>(engine);
        ui().StartGame(true);
        engine.StepFrames(3);
        player->Click(*ui().inGamePanel()->FindChild("SettingsButton"));
        app::PlayOut(engine, *player);
        ASSERT_TRUE(ui().settingsPanel()->activeSelf());
    }
    void TearDown() override { SDL_StopTextInput(); }

    eng::Object& card() { return *ui().settingsPanel()->FindChild("Card"); }
    eng::TextInput& field() {
        return *card().FindChild("PlayerName")->GetBehaviour<eng::TextInput>();
    }
    std::string message() {
        return card().FindChild("NameMessage")->GetBehaviour<eng::Label>()->text;
    }
    std::string kept() { return engine.prefs().GetString(VerifiedRounds::kNameKey, ""); }

    // A frame of the window: events handled, the frame stepped, the text input followed.
    void Frame() {
        engine.Step(kStep);
        desk->FollowTextFocus();
    }
    void Focus() {
        Click(*card().FindChild("PlayerName"));
        desk->FollowTextFocus();
    }
    void Type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
        desk->Handle(e);
    }
    void Key(SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        desk->Handle(e);
    }

    std::unique_ptr<sdl::SdlInput> desk;
};

TEST_F(NameFieldTest, ADefaultNameIsOnlyThePlaceholderUntilOneIsChosen) {
    EXPECT_EQ(field().text, "");
    EXPECT_EQ(field().placeholder, OnlineLeaderBoard::Instance->rounds().Name());
    EXPECT_EQ(field().placeholder.rfind("Player ", 0), 0u) << field().placeholder;
    EXPECT_EQ(message(), NameField::kHint);
}

// Typed on the keyboard, confirmed with Enter: what is kept, what is said, and whether the
// field stays in front to be mended.
TEST_F(NameFieldTest, EnterKeepsAValidNameAndSaysWhyAnInvalidOneIsNot) {
    struct Case {
        std::string typed;
        std::string kept;  // empty: not kept (the last kept name stays)
        std::string says;
    };
    const std::string longest(16, 'x');
    std::string lastKept;
    const Case cases[] = {
        {"Ann", "Ann", "Kept: the boards show you as Ann"},
        {"Racer-7 _z", "Racer-7 _z", "Kept: the boards show you as Racer-7 _z"},
        {"ab", "", "Not kept: a name has 3 to 16 characters"},
        {"Zo\xC3\xAB", "", "Not kept: only letters A-Z, digits, spaces, - and _"},
        {"<b>Bo</b>", "", "Not kept: only letters A-Z, digits, spaces, - and _"},
        {" Bob", "", "Not kept: no space at the start or the end"},
        {std::string(20, 'x'), longest, "Kept: the boards show you as " + longest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Focus();
        ASSERT_TRUE(field().focused());
        ASSERT_TRUE(SDL_IsTextInputActive()) << "typing starts with the focus";
        while (!field().text.empty()) Key(SDLK_BACKSPACE);
        Type(c.typed);
        Key(SDLK_RETURN);
        Frame();
        EXPECT_EQ(kept(), c.kept.empty() ? lastKept : c.kept);
        EXPECT_EQ(message(), c.says);
        EXPECT_EQ(field().focused(), c.kept.empty()) << "an invalid name stays to be mended";
        EXPECT_EQ(SDL_IsTextInputActive(), c.kept.empty());
        if (c.kept.empty()) {
            engine.SendCommand(eng::Command::Back);
            Frame();
            EXPECT_EQ(field().text, lastKept) << "Back leaves the name as it was";
        }
        lastKept = kept();
    }
    EXPECT_EQ(services->names, (std::vector<std::string>{"Ann", "Racer-7 _z", longest}))
        << "each kept name goes to the server";
}

TEST_F(NameFieldTest, BackspaceTakesTheLastCharacterAndTheKeysOfPlayAreText) {
    Focus();
    Type("Ro");
    Type("b1");
    Key(SDLK_BACKSPACE);
    SDL_Event one{};
    one.type = SDL_KEYDOWN;
    one.key.keysym.scancode = SDL_SCANCODE_1;
    one.key.keysym.sym = SDLK_1;
    EXPECT_FALSE(desk->Handle(one)) << "left to the text it types";
    Type("2");
    Key(SDLK_RETURN);
    Frame();
    EXPECT_EQ(kept(), "Rob2");
}

// A press anywhere else confirms what was typed; an invalid name is not kept and the field
// shows the kept one again.
TEST_F(NameFieldTest, LeavingTheFieldConfirmsIt) {
    Focus();
    Type("Quinn");
    Click(*card().FindChild("Title"));
    desk->FollowTextFocus();
    EXPECT_FALSE(field().focused());
    EXPECT_FALSE(SDL_IsTextInputActive()) << "typing stops with the focus";
    EXPECT_EQ(kept(), "Quinn");
    Focus();
    field().text.clear();
    Type("Q!");
    Click(*card().FindChild("Title"));
    EXPECT_EQ(kept(), "Quinn");
    EXPECT_EQ(field().text, "Quinn");
    EXPECT_EQ(message(), "Not kept: only letters A-Z, digits, spaces, - and _");
}

// Back while typing ends the typing and leaves the name as it was; the next Back closes the
// settings as before.
TEST_F(NameFieldTest, BackWhileTypingLeavesTheNameAsItWas) {
    engine.prefs().SetString(VerifiedRounds::kNameKey, "Old Name");
    ui().settingsPanel()->SetActive(false);
    ui().settingsPanel()->SetActive(true);
    Frame();
    ASSERT_EQ(field().text, "Old Name");
    Focus();
    Type(" and more");
    Key(SDLK_ESCAPE);
    Frame();
    EXPECT_FALSE(field().focused());
    EXPECT_EQ(field().text, "Old Name");
    EXPECT_EQ(kept(), "Old Name");
    EXPECT_TRUE(ui().settingsPanel()->activeSelf());
    Key(SDLK_ESCAPE);
    Frame();
    Frame();
    EXPECT_FALSE(ui().settingsPanel()->activeSelf());
}

}  // namespace
