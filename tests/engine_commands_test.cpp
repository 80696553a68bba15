// Commands from the backend's keys: carried out at the start of the next frame, offered to
// the behaviour drawn on top first until one takes them; full screen goes to the application.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Engine.h"

namespace {

class Taker : public eng::Behaviour {
  public:
    Taker(std::vector<std::string>& journal, std::string tag, bool takes)
        : journal_(&journal), tag_(std::move(tag)), takes_(takes) {}
    bool OnCommand(eng::Command command) override {
        // Written before answering, so the journal also shows the behaviours that were asked and
        // let the command pass.
        journal_->push_back(tag_ + " " + eng::CommandName(command));
        return takes_;
    }

  private:
    // Every taker made by Add writes to the fixture's one journal, which therefore keeps the order
    // of asking across objects.
    std::vector<std::string>* journal_;
    std::string tag_;
    bool takes_;
};

class Commands : public ::testing::Test {
  protected:
    eng::Engine engine;
    std::vector<std::string> journal;

    // Without a parent the object becomes a root. Its name doubles as the tag in the journal, so
    // an entry reads like "screen Back".
    eng::Object& Add(const std::string& name, bool takes, eng::Object* parent = nullptr) {
        eng::Object& o = engine.CreateObject(name, parent);
        o.AddBehaviour<Taker>(journal, name, takes);
        return o;
    }
};

// Later siblings and later roots are drawn on top, so the order of the Add calls below sets the
// order of asking.
TEST_F(Commands, BackGoesToTheTopmostBehaviourThatTakesIt) {
    eng::Object& screen = Add("screen", true);
    Add("lower panel", true, &screen);
    Add("upper panel", false, &screen);  // drawn over the lower one, lets Back pass
    Add("hidden panel", true, &screen).SetActive(false);
    Add("later root", true);  // drawn over the whole screen
    engine.log().SetEcho(false);

    // Sending only queues the command; the Step below carries it out.
    engine.SendCommand(eng::Command::Back);
    EXPECT_TRUE(journal.empty()) << "not before the next frame";
    engine.Step(1.0f / 60);
    EXPECT_EQ(journal, (std::vector<std::string>{"later root Back"}));

    journal.clear();
    // The last root is "later root"; with it inactive, the next Back reaches the screen and its
    // panels.
    engine.roots().back()->SetActive(false);
    engine.SendCommand(eng::Command::Back);
    engine.Step(1.0f / 60);
    EXPECT_EQ(journal, (std::vector<std::string>{"upper panel Back", "lower panel Back"}))
        << "the hidden panel is not asked, and the screen under the lower panel is not either";
}

TEST_F(Commands, OnlyABackThatNoBehaviourTakesReachesTheUnansweredCall) {
    eng::Object& panel = Add("panel", true);
    // A second root above the panel that refuses everything, so Back has to pass through it in
    // both halves of the test.
    Add("overlay", false);
    engine.log().SetEcho(false);
    std::vector<std::string> unanswered;
    engine.SetUnansweredCommand([&](eng::Command c) { unanswered.push_back(eng::CommandName(c)); });

    engine.SendCommand(eng::Command::Back);
    engine.Step(1.0f / 60);
    EXPECT_TRUE(unanswered.empty()) << "the panel took it";

    panel.SetActive(false);
    engine.SendCommand(eng::Command::Back);
    // Both commands wait for the same frame, yet only Back may show up as unanswered.
    engine.SendCommand(eng::Command::ToggleFullScreen);
    engine.Step(1.0f / 60);
    EXPECT_EQ(unanswered, (std::vector<std::string>{"Back"}))
        << "the overlay let it pass and nothing under it took it; full screen is answered";
}

TEST_F(Commands, FullScreenIsTheApplicationsAndNoBehaviourIsAsked) {
    // This behaviour would take any command offered, so an empty journal at the end proves it was
    // never asked.
    Add("screen", true);
    engine.log().SetEcho(false);
    ASSERT_FALSE(engine.application().fullScreen());
    engine.SendCommand(eng::Command::ToggleFullScreen);
    engine.Step(1.0f / 60);
    EXPECT_TRUE(engine.application().fullScreen());
    // Each toggle gets a frame of its own, so the state can be seen going on and then off again.
    engine.SendCommand(eng::Command::ToggleFullScreen);
    engine.Step(1.0f / 60);
    EXPECT_FALSE(engine.application().fullScreen());
    EXPECT_TRUE(journal.empty());
}

}  // namespace
