// Rounds the leaderboard checks, as the game plays them against a server that hands out
// tickets and takes rounds in: a fresh round deals from a ticket kept ahead and its record is
// handed in once the round is over; offline it waits and goes later; a refused round is said
// and never sent again; the daily round deals from the day's ticket, apart from the own game.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "app/AutoPlayer.h"
#include "app/Scene.h"
#include "board/GMatrix.h"
#include "engine_test_util.h"
#include "platform/Prefs.h"
#include "platform/services/BoardAnswers.h"
#include "platform/services/LocalServices.h"
#include "rules/Record.h"
#include "services/OnlineLeaderBoard.h"
#include "state/GameManager.h"
#include "ui/DailyButton.h"
#include "ui/GameUI.h"

namespace {

using eng::services::RoundDone;
using eng::services::RoundTicket;
using eng::services::ServiceError;
using eng::services::TicketDone;

// Exactly midday UTC, since 1798200000 is 20812.5 days of 86400 seconds. The engine's wall clock
// and the daily ticket's day are both taken from it, so they agree.
constexpr std::int64_t kNoon = 1798200000;  // 2026-12-25T...Z, a day of the test's own

// A leaderboard server as the game sees it: tickets numbered from 1 with seeds of its own, a
// daily ticket of the day, and rounds checked by playing their records back.
class TicketingServices : public eng::services::LocalServices {
  public:
    explicit TicketingServices(eng::Completions& completions)
        : LocalServices(completions), completions_(completions) {}

    // Read when a request is made, not when its answer arrives, so a change affects later requests
    // and leaves answers already posted as they are.
    bool reachable = true;
    std::string refusal;  // not empty: every round handed in is refused with it
    // Own and daily tickets share this count, so a daily ticket also uses up a number.
    int ticketsIssued = 0;
    struct HandedIn {
        std::string ticket;
        rules::Record record;
    };
    // Rounds accepted, in order. A round that was unreachable, refused or unreadable is missing
    // here but still appears in attempts.
    std::vector<HandedIn> handedIn;
    std::vector<std::string> attempts;  // every ticket a round was handed in with

    void RequestTicket(const std::string& kind, TicketDone done) override {
        if (!reachable) return Later([done] { done(Unreachable(), {}); });
        RoundTicket t;
        t.id = "t" + std::to_string(++ticketsIssued);
        t.kind = kind;
        // The count was raised just above, so the first ticket is t1 with seed 1001 and the second
        // t2 with 1002. A daily ticket gets 777 whatever its number, which lets a test tell the
        // two kinds apart.
        t.seed = kind == "daily" ? 777 : 1000 + static_cast<std::uint64_t>(ticketsIssued);
        // Seven days past the fixed clock, so no ticket runs out during a test.
        t.expiresUnix = kNoon + 7 * 86400;
        if (kind == "daily") {
            // The first ten characters of the timestamp are its date, year to day.
            t.day = eng::services::BoardAnswers::Rfc3339(kNoon).substr(0, 10);
            t.rotations = 3;
        }
        Later([done, t] { done(std::nullopt, t); });
    }

    void SubmitRound(const std::string& ticket, const std::string& text, RoundDone done) override {
        // Noted before any check, so tries made offline or refused count too. The tests for
        // sending once rely on this.
        attempts.push_back(ticket);
        if (!reachable) return Later([done] { done(Unreachable(), 0); });
        if (!refusal.empty()) {
            return Later([done, why = refusal] {
                done(ServiceError{ServiceError::Kind::Other, why}, 0);
            });
        }
        std::string why;
        std::optional<rules::Record> record =
            rules::Record::Parse(text, rules::Catalogue::Standard(), why);
        if (!record) {
            return Later([done, why] {
                done(ServiceError{ServiceError::Kind::Other, "not a record: " + why}, 0);
            });
        }
        // The score answered comes from playing the moves back, not from the score the record
        // states.
        const rules::Replay replay = rules::PlayBack(*record, rules::Catalogue::Standard());
        handedIn.push_back({ticket, *record});
        // The score is copied into the callback because the replay is gone by the time the answer
        // runs.
        Later([done, score = replay.round.score()] { done(std::nullopt, score); });
    }

  private:
    // The kind of error matters: after this one the game keeps the round waiting, while a refusal,
    // sent as Other, makes it drop the round.
    static ServiceError Unreachable() { return {ServiceError::Kind::Request, "unreachable"}; }
    // Answers go through the engine's completion queue, as a real server's would come after the
    // request, so tests must step frames before they look for the result.
    void Later(std::function<void()> f) { completions_.Post(std::move(f)); }
    eng::Completions& completions_;
};

class VerifiedRounds : public ::testing::Test {
  protected:
    eng::Engine engine;
    // Borrowed: the engine owns the services once SetUp has handed them over.
    TicketingServices* server = nullptr;
    app::AutoPlayer* autoplayer = nullptr;

    // The clock and the services go in before the scene is built, so that whatever the scene
    // starts already finds the fixed day and this server.
    void SetUp() override {
        engine.log().SetEcho(false);
        engine.SetWallClock(
            [] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNoon)); });
        auto services = std::make_unique<TicketingServices>(engine.completions());
        // Taken before the move, which leaves the unique_ptr null.
        server = services.get();
        engine.SetServices(std::move(services));
        app::BuildScene(engine);
        engine.StepFrames(3);
    }

    ::VerifiedRounds& rounds() { return OnlineLeaderBoard::Instance->rounds(); }
    GameUI& ui() { return *GameManager::GameUi(); }

    // Steps the engine by a sixtieth of a second a frame, so a limit of 120 frames is two seconds
    // of game time.
    template <class F>
    void Await(F done, int frames, const std::string& what) {
        enginetest::Await(engine, done, frames, what, 1.0f / 60.0f);
    }

    // The built-in player, quick, until the first round it plays is over and left.
    void PlayARoundOut() {
        autoplayer = &engine.CreateObject("AutoPlayer").AddBehaviour<app::AutoPlayer>();
        autoplayer->thinkFrames = 1;
        // Up to ten minutes of game time for the round, then two for leaving its end panel.
        Await([&] { return ui().endPanel()->activeInHierarchy(); }, 60 * 600, "a round's end");
        Await([&] { return !ui().endPanel()->activeInHierarchy(); }, 60 * 120, "the end left");
        // Removed so that it places no pieces in the round that follows. The pointer must not be
        // used after this.
        engine.DestroyImmediate(autoplayer->gameObject());
        engine.StepFrames(3);
    }

    static bool GameMatrixInPlay() {
        return GMatrix::matrix() && GMatrix::matrix()->keeper().InPlay() &&
               GameManager::GameStart();
    }

    // Searching backwards from position 0 can match there alone, so this asks whether an entry
    // begins with the text.
    bool Logged(const std::string& start) {
        for (const auto& e : engine.log().entries()) {
            if (e.text.rfind(start, 0) == 0) return true;
        }
        return false;
    }
};

TEST_F(VerifiedRounds, AFreshRoundDealsFromATicketAndGoesToTheLeaderboardWhenOver) {
    // Waiting first makes sure the round has t1 to deal from.
    Await([&] { return rounds().ticketsKept() == ::VerifiedRounds::kTicketsKept; }, 120,
          "tickets kept ahead once signed in");
    PlayARoundOut();
    ASSERT_EQ(server->handedIn.size(), 1u);
    const TicketingServices::HandedIn& round = server->handedIn.front();
    EXPECT_EQ(round.ticket, "t1");
    EXPECT_EQ(round.record.start.seed, 1001u) << "dealt from its ticket's seed";
    EXPECT_EQ(round.record.start.position, 0u);
    EXPECT_FALSE(round.record.from) << "from an empty board";
    // The test plays the record back itself, so the game's own count is checked against the moves
    // and not just against the server's answer.
    const rules::Replay replay = rules::PlayBack(round.record, rules::Catalogue::Standard());
    ASSERT_TRUE(replay.ok());
    EXPECT_TRUE(replay.round.over());
    EXPECT_EQ(replay.round.score(), *round.record.score) << "the score the game counted";
    EXPECT_TRUE(
        Logged("Round verified by the leaderboard: score " + std::to_string(*round.record.score)));
    // The round spent t1, so a full stock means another ticket was fetched.
    EXPECT_EQ(rounds().ticketsKept(), ::VerifiedRounds::kTicketsKept) << "topped up again";
    EXPECT_EQ(rounds().waiting(), 0u);
}

TEST_F(VerifiedRounds, OfflineARoundWaitsAndGoesWhenTheGameIsOnlineAgain) {
    Await([&] { return rounds().ticketsKept() == ::VerifiedRounds::kTicketsKept; }, 120,
          "tickets kept ahead");
    // Cut off after the tickets arrived, so the round still deals from t1 and only the handing in
    // fails.
    server->reachable = false;
    PlayARoundOut();
    EXPECT_TRUE(server->handedIn.empty());
    EXPECT_EQ(rounds().waiting(), 1u) << "kept in rounds-pending.jsonl";
    server->reachable = true;
    // Called by hand to tell the game it is connected again, which sends what waits.
    rounds().Online();
    Await([&] { return rounds().waiting() == 0; }, 60, "the waiting round handed in");
    ASSERT_EQ(server->handedIn.size(), 1u);
    EXPECT_EQ(server->handedIn.front().ticket, "t1");
}

TEST_F(VerifiedRounds, ARefusedRoundIsSaidAndNeverSentAgain) {
    Await([&] { return rounds().ticketsKept() == ::VerifiedRounds::kTicketsKept; }, 120,
          "tickets kept ahead");
    server->refusal = "move 7 refused: the piece would cover filled cells";
    PlayARoundOut();
    EXPECT_TRUE(
        Logged("Round refused by the leaderboard: move 7 refused: the piece would cover "
               "filled cells"));
    EXPECT_EQ(rounds().waiting(), 0u);
    // Being online again would send a round still waiting, so a second attempt would show within
    // these frames.
    rounds().Online();
    engine.StepFrames(5);
    EXPECT_EQ(server->attempts, std::vector<std::string>{"t1"}) << "sent once";
}

// A save as the next round sets up may keep the finished round again: it has gone already.
TEST_F(VerifiedRounds, AFinishedRoundKeptAgainOnceHandedInIsNotSentAgain) {
    Await([&] { return rounds().ticketsKept() == ::VerifiedRounds::kTicketsKept; }, 120,
          "tickets kept ahead");
    PlayARoundOut();
    ASSERT_EQ(server->attempts, std::vector<std::string>{"t1"});
    // The same ticket and record are reported finished a second time, and must not join the
    // waiting rounds.
    rounds().Finished("t1", server->handedIn.front().record.Text(), false);
    EXPECT_EQ(rounds().waiting(), 0u);
    rounds().Release();
    engine.StepFrames(5);
    EXPECT_EQ(server->attempts, std::vector<std::string>{"t1"}) << "sent once";
}

TEST_F(VerifiedRounds, TheDailyRoundDealsTheDaysPiecesApartFromTheOwnGame) {
    Await([&] { return rounds().ticketsKept() == ::VerifiedRounds::kTicketsKept; }, 120,
          "signed in, tickets kept ahead");
    // Nine differs from the day's three, so the checks below can tell whose rotations are in use.
    GameManager::set_RotationsLeft(9);  // the player's own rotations
    DailyButton* daily = engine.FindFirst<DailyButton>();
    ASSERT_NE(daily, nullptr);
    daily->Press();
    Await([&] { return GameManager::PlayingDaily() && GameMatrixInPlay(); }, 120,
          "the daily round set up");
    const RoundKeeper& keeper = GMatrix::matrix()->keeper();
    EXPECT_EQ(keeper.record().start.seed, 777u) << "the day's seed";
    EXPECT_EQ(keeper.record().start.rotations, 3) << "the day's rotations, not the player's";
    EXPECT_FALSE(keeper.record().start.rotateMode);
    EXPECT_EQ(GameManager::RotationsLeft(), 3);
    // Gives the game time to save before the stored keys are read.
    engine.StepFrames(3);
    eng::Prefs& prefs = engine.prefs();
    EXPECT_TRUE(prefs.HasKey("Daily.RoundRecord")) << "kept under its own keys";
    EXPECT_FALSE(prefs.HasKey("RoundRecord")) << "the own game is left alone";
    // The count in play is the day's 3 while the stored one stays at 9, so the daily round has not
    // overwritten the player's own.
    EXPECT_EQ(prefs.GetInt("rotationsLeft", 0), 9);
    EXPECT_EQ(rounds().ticketsKept(), ::VerifiedRounds::kTicketsKept) << "no own ticket spent";
}

}  // namespace
