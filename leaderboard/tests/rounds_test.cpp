// Rounds end to end through the real HTTP server, on both stores: tickets, verified rounds,
// the daily, weekly and best boards with their neighbourhoods and archives, names, forged
// records, rounds sent late, and hidden and removed players.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "Calendar.h"
#include "Requests.h"
#include "Service.h"
#include "rounds_support.h"

namespace {

using lbtest::ApiClient;
using lbtest::Credential;
using lbtest::Ids;
using lbtest::RoundsClient;
using nlohmann::json;

// The days' deals are derived from it, so that every run plays the same daily rounds.
const std::string kDailySecret = "the-tests-own-daily-secret";

// Runs each test against the store named by the parameter. SetUp only chooses the store; a test
// calls Start itself, and may call it again with a later time to move the clock on while the data
// stays. The service runs on thread_ inside the test process, and api_ and rounds_ are clients of
// its current port, so they are made anew at each start.
class RoundsTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "redis") {
            // Each test gets a Redis of its own, so no board or player carries over from another
            // test.
            redis_ = std::make_unique<lbtest::RedisServer>();
            ASSERT_TRUE(redis_->up()) << "redis-server did not start";
            store_ = redis_->url();
        } else {
            store_ = "sqlite:" + dir_ / "scores.db";
        }
    }
    void TearDown() override { Stop(); }

    // A server in this process whose clock starts at `now`, on the test's store.
    void Start(const std::string& now, lb::Settings settings = {}) {
        // Stopping first makes Start double as a restart. The port, store, threads, clock and
        // daily secret are then overwritten, while other settings, such as ticketsPerHour, stay as
        // the caller gave them.
        Stop();
        settings.port = 0;
        settings.store = store_;
        settings.threads = 2;
        settings.nowMs = lb::ParseTime(now);
        settings.dailySecret = kDailySecret;
        // A time that cannot be parsed ends Start here, before a service is built on it.
        ASSERT_TRUE(settings.nowMs) << now;
        settings_ = settings;
        service_ = std::make_unique<lb::Service>(settings_);
        // Bind comes before the thread so that the port, picked by the system because 0 was asked
        // for, is known when the clients are made.
        port_ = service_->Bind();
        thread_ = std::thread([this] { service_->Run(); });
        api_ = std::make_unique<ApiClient>(port_);
        rounds_ = std::make_unique<RoundsClient>(port_);
        // Run is only starting on the other thread, so wait for a healthy answer before the test
        // sends its own requests.
        ASSERT_TRUE(lbtest::WaitFor([&] {
            auto res = api_->http().Get("/health");
            return res && res->status == 200;
        }));
    }
    // Does nothing without a service, so TearDown may follow a test that has stopped it already.
    // The order matters: Drain lets Run return, the join waits for that, and only then can the
    // service be destroyed, since the thread uses it until the end.
    void Stop() {
        if (!service_) return;
        service_->Drain();
        thread_.join();
        rounds_.reset();
        api_.reset();
        service_.reset();
    }
    // The server's `admin` subcommand on the same store.
    std::pair<int, std::string> Admin(const std::string& action, const std::string& player) {
        // A process of its own, run while the service is up: what it changes reaches the service
        // only through the store.
        lbtest::Child admin(LEADERBOARD_PATH, {"admin", action, player, "--store", store_},
                            dir_ / "admin.out");
        int status = admin.Wait();
        return {status, admin.Output()};
    }
    Credential SignUp() {
        auto c = api_->SignUp();
        EXPECT_TRUE(c);
        // The expectation above records a failed sign-up without ending the test; the blank
        // credential avoids reading an empty optional.
        return c.value_or(Credential{});
    }
    RoundsClient& rounds() { return *rounds_; }
    ApiClient& api() { return *api_; }

    // Members are destroyed in reverse order, so the directory and the Redis declared first
    // outlive the service that uses them.
    lbtest::TempDir dir_;
    std::unique_ptr<lbtest::RedisServer> redis_;
    std::string store_;
    lb::Settings settings_;
    std::unique_ptr<lb::Service> service_;
    std::thread thread_;
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<RoundsClient> rounds_;
    int port_ = 0;
};

TEST_P(RoundsTest, TwoPlayersSeeEachOtherOnTodayInOrder) {
    Start("2026-12-25T10:00:00Z");
    Credential alice = SignUp(), bob = SignUp();
    auto named = rounds().SetName(bob, "Bob the Great");
    ASSERT_EQ(named->status, 200);
    EXPECT_EQ(named->json()["name"], "Bob the Great");
    EXPECT_EQ(rounds().SetName(bob, " Bob")->status, 400);
    EXPECT_EQ(rounds().SetName({bob.playerId, alice.token}, "Mallory")->status, 401);

    json ta = rounds().Ticket(alice, "daily"), tb = rounds().Ticket(bob, "daily");
    ASSERT_FALSE(ta.is_null());
    EXPECT_EQ(ta["kind"], "daily");
    EXPECT_EQ(ta["day"], "2026-12-25");
    EXPECT_EQ(ta["seed"], tb["seed"]) << "one deal for every player that day";
    EXPECT_EQ(ta["rotations"], tb["rotations"]);
    EXPECT_NE(ta["ticket"], tb["ticket"]);
    // The day ends at midnight UTC and the ticket lasts one hour more.
    EXPECT_EQ(ta["expires"], "2026-12-26T01:00:00Z");
    // The clock starts at the given time and runs on, so the last digit of the seconds is left
    // open: 10:00:00 to 10:00:09 pass.
    EXPECT_EQ(ta["issued"].get<std::string>().rfind("2026-12-25T10:00:0", 0), 0u) << ta["issued"];
    EXPECT_TRUE(lb::ValidTicketId(ta["ticket"].get<std::string>()));

    auto fromAlice = rounds().Play(alice, ta, false);
    // Bob takes the last of equally good places where Alice takes the first, which gives two
    // scores on one deal. The order expected below depends on their being different.
    auto fromBob = rounds().Play(bob, tb, true);
    ASSERT_EQ(fromAlice->status, 200) << fromAlice->body;
    ASSERT_EQ(fromBob->status, 200) << fromBob->body;
    const long long a = fromAlice->json()["score"], b = fromBob->json()["score"];
    ASSERT_NE(a, b) << "the two players play the deal apart";
    EXPECT_EQ(a, *RoundsClient::RecordFor(ta).score) << "the score the moves give";
    EXPECT_EQ(fromAlice->json()["boards"]["daily"]["score"], a);
    // Only Bob's rank is checked here, because his round came second: when Alice's was booked she
    // was alone on the board.
    EXPECT_EQ(fromBob->json()["boards"]["daily"]["rank"], b > a ? 1 : 2);

    json today = rounds().Top("daily", "limit=10");
    EXPECT_EQ(today["period"], "2026-12-25");
    EXPECT_EQ(today["count"], 2);
    const Credential& first = a > b ? alice : bob;
    const Credential& second = a > b ? bob : alice;
    EXPECT_EQ(Ids(today["entries"]), (std::vector<std::string>{first.playerId, second.playerId}));
    for (const auto& e : today["entries"]) {
        EXPECT_EQ(e["name"], e["playerId"] == bob.playerId ? "Bob the Great"
                                                           : lb::DefaultName(alice.playerId));
        EXPECT_EQ(e["score"], e["playerId"] == bob.playerId ? b : a);
    }
    json around = rounds().Around(second, "daily", 5);
    // Five rows each way reach past both ends of a board of two, so the neighbourhood is the whole
    // list.
    EXPECT_EQ(Ids(around["entries"]), Ids(today["entries"]));
    EXPECT_EQ(around["me"]["playerId"], second.playerId);
    EXPECT_EQ(around["me"]["rank"], 2);

    // A normal round counts on the week and all time, never on the day.
    json normal = rounds().Ticket(alice);
    EXPECT_EQ(normal["kind"], "normal");
    EXPECT_FALSE(normal.contains("day"));
    // A normal ticket lasts seven days, from 25 December to 1 January.
    EXPECT_EQ(normal["expires"].get<std::string>().rfind("2027-01-01T10:00:0", 0), 0u);
    auto played = rounds().Play(alice, normal);
    ASSERT_EQ(played->status, 200) << played->body;
    EXPECT_FALSE(played->json()["boards"].contains("daily"));
    const long long n = played->json()["score"];
    EXPECT_EQ(rounds().Top("daily")["count"], 2);
    json week = rounds().Top("weekly");
    // 25 December 2026 is a Friday, in the ISO week from Monday the 21st to Sunday the 27th.
    EXPECT_EQ(week["period"], "2026-W52");
    for (const auto& e : week["entries"]) {
        // A daily round counts for the week as well, so Alice's row holds the better of her two
        // rounds and Bob's his only one.
        EXPECT_EQ(e["score"], e["playerId"] == bob.playerId ? b : std::max(a, n));
    }
    EXPECT_EQ(rounds().Top("best")["period"], "all");
    EXPECT_EQ(rounds().Top("best")["count"], 2);
    EXPECT_EQ(api().Top(10)["count"], 0) << "the score board is written only by reports";
}

// The rows around a player against a model of the board: highest first, ties by greater id.
TEST_P(RoundsTest, EachPlayerSeesTheRightNeighbours) {
    Start("2026-12-25T10:00:00Z");
    std::vector<std::pair<long long, std::string>> model;
    std::vector<Credential> players;
    for (int i = 0; i < 7; ++i) {
        players.push_back(SignUp());
        auto res = rounds().Play(players.back(), rounds().Ticket(players.back()));
        ASSERT_EQ(res->status, 200) << res->body;
        model.emplace_back(res->json()["score"].get<long long>(), players.back().playerId);
    }
    // Sorting through reverse iterators puts the greatest pair first: by score, then by id. With
    // 50 points each, "p2" comes before "p1".
    std::sort(model.rbegin(), model.rend());
    auto rankOf = [&](const Credential& c) {
        for (size_t i = 0; i < model.size(); ++i) {
            if (model[i].second == c.playerId) return static_cast<int>(i) + 1;
        }
        // Ranks start at 1, so 0 for a player not in the model cannot match a rank the server
        // gives.
        return 0;
    };
    for (const Credential& c : players) {
        const int rank = rankOf(c);
        json around = rounds().Around(c, "weekly", 2);
        EXPECT_EQ(around["me"]["rank"], rank);
        EXPECT_EQ(around["count"], 7);
        std::vector<std::string> expected;
        // Two rows each way, cut off at the ends of the board: rank 1 sees 1 to 3, rank 4 sees 2
        // to 6, and rank 7 sees 5 to 7.
        for (int r = std::max(1, rank - 2); r <= std::min(7, rank + 2); ++r) {
            expected.push_back(model[static_cast<size_t>(r - 1)].second);
        }
        EXPECT_EQ(Ids(around["entries"]), expected) << "rank " << rank;
        int next = std::max(1, rank - 2);
        for (const auto& e : around["entries"]) EXPECT_EQ(e["rank"], next++);
    }
    // The rounds above were normal ones, which do not count on the daily board, so this player has
    // no place there.
    json alone = rounds().Around(players[0], "daily", 5);
    EXPECT_TRUE(alone["me"].is_null()) << "no daily round yet";
    EXPECT_TRUE(alone["entries"].empty());
    EXPECT_EQ(rounds().Board("weekly", "around=me")->status, 401) << "whose neighbours?";
    // With n at 0 only the player's own row is left.
    EXPECT_EQ(rounds().Around(players[0], "best", 0)["entries"].size(), 1u);
    auto own = rounds().http().Get("/v1/dev/leaderboards/best/scores/" + players[0].playerId,
                                   ApiClient::Auth(players[0].token));
    // Each player has played one round, so the all-time order is the same as the weekly one in the
    // model.
    EXPECT_EQ(own->json()["entry"]["rank"], rankOf(players[0]));
}

TEST_P(RoundsTest, ForgedRoundsAreRefusedWithTheirReason) {
    Start("2026-12-25T10:00:00Z");
    Credential mallory = SignUp();
    // Each case changes the honest record of a fresh ticket, so the change is what gets it
    // refused. The forgers that edit a record take it by value and may alter it freely. An empty
    // error matches any reason, as only the start is compared.
    struct Case {
        const char* what;
        std::function<std::string(const rules::Record&)> forge;
        int status;
        std::string error;  // the start of the reason
    } cases[] = {
        {"one move changed",
         [](rules::Record r) {
             // The moved piece may fail at once, or only upset a later move or the final score, so
             // no particular reason is expected.
             r.moves[0].move.x += 1;
             return r.Text();
         },
         422, ""},
        {"a claimed score the moves do not give",
         [](rules::Record r) {
             *r.score += 100;
             return r.Text();
         },
         422, "the score claimed is not the one the moves give"},
        {"a bonus of 501",
         [](rules::Record r) {
             // The claimed score is raised too, so the refusal must come from the move and not
             // from the sum. A bonus of 500 is accepted in other tests, which puts 501 just past
             // the limit.
             r.moves.push_back({r.moves.back().ms, rules::Move::ClaimBonus(501)});
             *r.score += 501;
             return r.Text();
         },
         422, "move "},
        {"points granted",
         [](rules::Record r) {
             // Put at the front with time 0, so the times stay in order, and matched in the score:
             // the grant itself is all that is wrong.
             r.moves.insert(r.moves.begin(), {0, rules::Move::GrantOf(100000, 0)});
             *r.score += 100000;
             return r.Text();
         },
         422, "a grant is not a move of a verified round"},
        {"another deal",
         [](rules::Record r) {
             // Flips the lowest bit, which gives a different seed whatever the ticket's was.
             r.start.seed ^= 1;
             return r.Text();
         },
         422, "the record is not for this ticket's seed"},
        {"no record",
         [](const rules::Record&) { return std::string("{\"score\": 9007199254740992}"); }, 422,
         "not a record: "},
        {"a record past 256 KiB",
         [](const rules::Record& r) {
             // Takes off the closing brace and adds a filler field as long as the whole limit. The
             // text stays well-formed JSON, so only its length can be the reason.
             std::string text = r.Text();
             return text.substr(0, text.size() - 1) + ",\"pad\":\"" +
                    std::string(lb::kMaxRecordBytes, 'x') + "\"}";
         },
         413, "the body is too long"},
    };
    for (const Case& c : cases) {
        // A new ticket for each case, because a refused round uses up the one it came with.
        json ticket = rounds().Ticket(mallory);
        auto res =
            rounds().Submit(mallory, ticket["ticket"], c.forge(RoundsClient::RecordFor(ticket)));
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        const std::string error = res->json().value("error", "");
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
        // Only a record that was read and refused is followed up: the honest round then sent on
        // its ticket must get 409. For the 413 the test says nothing about the ticket.
        if (c.status == 422) {
            auto again = rounds().Play(mallory, ticket);
            EXPECT_EQ(again->status, 409) << c.what << ": a refused round's ticket is used";
        }
    }
    EXPECT_EQ(rounds().Top("best")["count"], 0) << "nothing forged was booked";
}

// A ticket is its player's, used once; the boards players see take no other writes.
TEST_P(RoundsTest, ATicketIsItsPlayersAndUsedOnce) {
    Start("2026-12-25T10:00:00Z");
    Credential mallory = SignUp(), honest = SignUp();
    json mine = rounds().Ticket(honest);
    auto stolen = rounds().Play(mallory, mine);
    EXPECT_EQ(stolen->status, 403);
    EXPECT_EQ(stolen->json()["error"], "the ticket is another player's");
    // Only the token is sent with a round, not the player id, so this is Mallory's request again
    // and gets the same 403. A token nobody holds gets 401 instead.
    EXPECT_EQ(rounds().Play({honest.playerId, mallory.token}, mine)->status, 403);
    EXPECT_EQ(rounds().Play({honest.playerId, std::string(64, 'a')}, mine)->status, 401);
    // Comes after the three refused tries on purpose: they must have left the ticket unused.
    ASSERT_EQ(rounds().Play(honest, mine)->status, 200) << "the owner's ticket was not spent";
    auto twice = rounds().Play(honest, mine);
    EXPECT_EQ(twice->status, 409);
    EXPECT_EQ(twice->json()["error"], "the ticket is used");
    const std::string unknown = "t" + std::string(32, '0');
    EXPECT_EQ(rounds().Submit(honest, unknown, "{}")->json()["error"], "unknown ticket");
    EXPECT_EQ(rounds().Submit(honest, "t1", "{}")->status, 404);
    EXPECT_EQ(rounds().Top("best")["count"], 1);
    auto write = rounds().http().Send("PUT", "/v1/dev/leaderboards/best/scores/" + honest.playerId,
                                      "{\"score\":5}", ApiClient::Auth(honest.token));
    EXPECT_EQ(write->status, 405) << "the boards players see take no score writes";
    EXPECT_EQ(write->header("Allow"), "GET, OPTIONS");
    auto name = rounds().http().Send("PUT", "/v1/dev/players/" + honest.playerId + "/name",
                                     "{\"name\":\"" + std::string(2000, 'a') + "\"}",
                                     ApiClient::Auth(honest.token));
    // A body of 2000 letters is over 1 KiB and far below a record's 256 KiB, so it would pass if
    // the larger limit applied to this route too.
    EXPECT_EQ(name->status, 413) << "other routes keep their 1 KiB";
}

// Tickets kept while online serve rounds played offline, sent when the server is back.
TEST_P(RoundsTest, RoundsPlayedOfflineAreBookedWhenTheServerIsBack) {
    Start("2026-12-27T10:00:00Z");  // a Sunday
    Credential player = SignUp();
    std::vector<json> kept;
    for (int i = 0; i < 3; ++i) kept.push_back(rounds().Ticket(player));
    json daily = rounds().Ticket(player, "daily");
    Stop();
    // The second start uses the same store, so tickets issued by the first service must have been
    // kept there and not just in its memory.
    Start("2026-12-28T09:00:00Z");  // the next Monday
    long long best = 0;
    for (const json& ticket : kept) {
        auto res = rounds().Play(player, ticket);
        ASSERT_EQ(res->status, 200) << res->body;
        best = std::max(best, res->json()["score"].get<long long>());
    }
    // This daily ticket was for the 27th and ran out at 01:00 on the 28th, eight hours before the
    // clock's present time. The normal ones have seven days.
    auto late = rounds().Play(player, daily);
    EXPECT_EQ(late->status, 410);
    EXPECT_EQ(late->json()["error"], "the ticket has expired");
    json week = rounds().Top("weekly");
    EXPECT_EQ(week["period"], "2026-W53");
    ASSERT_EQ(week["entries"].size(), 1u);
    EXPECT_EQ(week["entries"][0]["score"], best) << "the best of the rounds sent";
    // The tickets were issued in week 52, but the rounds count in the week in which they were
    // sent.
    EXPECT_EQ(rounds().Top("weekly", "week=2026-W52")["count"], 0);
    json stale = rounds().Ticket(player);
    Stop();
    // The ticket was issued soon after 09:00 on 28 December and ran out seven days later, so this
    // is about an hour too late.
    Start("2027-01-04T10:00:01Z");  // seven days on
    EXPECT_EQ(rounds().Play(player, stale)->status, 410);
}

TEST_P(RoundsTest, HiddenPlayersVanishFromListsAndNeighbourhoods) {
    Start("2026-12-25T10:00:00Z");
    Credential alice = SignUp(), bob = SignUp(), carol = SignUp();
    ASSERT_EQ(rounds().Play(alice, rounds().Ticket(alice, "daily"), false)->status, 200);
    // Bob makes the same moves as Alice on the same deal and adds a bonus of 500, so he is sure to
    // be ahead of her.
    auto first = rounds().Play(bob, rounds().Ticket(bob, "daily"), false, 500);
    ASSERT_EQ(first->status, 200);
    ASSERT_EQ(rounds().Play(carol, rounds().Ticket(carol, "daily"), true)->status, 200);
    const json bobsPlace = first->json()["boards"]["daily"];

    auto [hid, said] = Admin("hide", bob.playerId);
    ASSERT_EQ(hid, 0) << said;
    EXPECT_NE(said.find("hid " + bob.playerId + " in dev"), std::string::npos) << said;
    // A daily round counts on all three boards, so hiding has to work on each of them.
    for (const char* board : {"daily", "weekly", "best"}) {
        json top = rounds().Top(board);
        EXPECT_EQ(top["count"], 2) << board;
        for (const auto& e : top["entries"]) EXPECT_NE(e["playerId"], bob.playerId) << board;
        json around = rounds().Around(alice, board, 5);
        std::vector<std::string> ids = Ids(around["entries"]);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), bob.playerId), 0) << board;
        // Five rows each way cover the whole board, so the first row must have rank 1: a hidden
        // player leaves no gap in the ranks.
        EXPECT_EQ(around["entries"][0]["rank"], 1) << board;
        EXPECT_TRUE(rounds().Around(bob, board, 5)["me"].is_null()) << board;
    }
    // The same moves with a bonus of 250 score less than his first round with 500. The answer must
    // still give the first score as his best, with no rank beside it.
    auto whileHidden = rounds().Play(bob, rounds().Ticket(bob, "daily"), false, 250);
    ASSERT_EQ(whileHidden->status, 200);
    EXPECT_TRUE(whileHidden->json()["boards"]["daily"]["rank"].is_null());
    EXPECT_EQ(whileHidden->json()["boards"]["daily"]["score"], first->json()["score"]);
    EXPECT_EQ(rounds().Top("daily")["count"], 2);

    ASSERT_EQ(Admin("unhide", bob.playerId).first, 0);
    json back = rounds().Around(bob, "daily", 0);
    EXPECT_EQ(back["count"], 3);
    EXPECT_EQ(back["me"]["score"], bobsPlace["score"]) << "his best, kept aside";
    // The lower round played while hidden changed nothing: score and rank are those of his first
    // round. The rank was given before Carol had played, so it also needs her to be behind him.
    EXPECT_EQ(back["me"]["rank"], bobsPlace["rank"]);

    ASSERT_EQ(Admin("remove", carol.playerId).first, 0);
    EXPECT_EQ(rounds().Top("daily")["count"], 2);
    EXPECT_EQ(
        api().http().Get("/v1/dev/players/" + carol.playerId, ApiClient::Auth(carol.token))->status,
        401);
    EXPECT_EQ(rounds().Ticket(carol).is_null(), true) << "a removed player's token is gone";
    // The first removal left nothing to find, so the second one reports failure in its exit
    // status.
    auto [again, message] = Admin("remove", carol.playerId);
    EXPECT_EQ(again, 1);
    EXPECT_NE(message.find("no player"), std::string::npos) << message;
}

TEST_P(RoundsTest, TicketsAreLimitedPerPlayer) {
    lb::Settings settings;
    settings.ticketsPerHour = 5;
    Start("2026-12-25T10:00:00Z", settings);
    Credential flooder = SignUp(), other = SignUp();
    int issued = 0;
    // Counts the tickets granted out of twelve requests. The loop takes far less time than the
    // wait for another ticket, so just the starting five come through.
    for (int i = 0; i < 12; ++i) issued += !rounds().Ticket(flooder).is_null();
    EXPECT_EQ(issued, 5);
    auto refused =
        rounds().http().Send("POST", "/v1/dev/rounds", "", ApiClient::Auth(flooder.token));
    EXPECT_EQ(refused->status, 429);
    // An hour's 3600 seconds shared among 5 tickets makes 720 seconds for each.
    EXPECT_EQ(refused->header("Retry-After"), "720");
    EXPECT_FALSE(rounds().Ticket(other).is_null()) << "another player is not held up";
    auto bad = rounds().http().Send("POST", "/v1/dev/rounds", "{\"kind\":\"weekly\"}",
                                    ApiClient::Auth(other.token));
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(rounds().http().Send("POST", "/v1/dev/rounds", "")->status, 401);
}

// The day rolls over at 00:00 UTC: the server started again later, by its flag or by its
// variable, shows a new day, and yesterday's board is an archive read by its date.
TEST_P(RoundsTest, TheDayRollsOverAndYesterdayIsAnArchive) {
    using lbtest::ServerProcess;
    Credential alice, bob;
    json bobsOffline, alicesSpare;
    long long a = 0, b = 0;
    const std::vector<std::string> secret = {"--daily-secret", kDailySecret};
    // Adds the same daily secret to each server's arguments, so the servers started one after
    // another agree on a day's deal.
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), secret.begin(), secret.end());
        return args;
    };
    {
        // Ten minutes before midnight. Each block's server is gone before the next block starts
        // one, and what passes between them is in the store and in the variables declared above.
        ServerProcess server(store_, dir_, "before", with({"--now", "2026-12-25T23:50:00Z"}));
        ASSERT_GT(server.port(), 0) << server.child().Output();
        ApiClient api(server.port());
        RoundsClient rounds(server.port());
        alice = *api.SignUp();
        bob = *api.SignUp();
        a = rounds.Play(alice, rounds.Ticket(alice, "daily"))->json()["score"];
        b = rounds.Play(bob, rounds.Ticket(bob, "daily"), true)->json()["score"];
        // Both spare tickets belong to the 25th and run out at 01:00 on the 26th. Bob's is played
        // before that time and Alice's after it.
        bobsOffline = rounds.Ticket(bob, "daily");
        alicesSpare = rounds.Ticket(alice, "daily");
        EXPECT_EQ(rounds.Top("daily")["period"], "2026-12-25");
    }
    {
        ServerProcess server(store_, dir_, "after", with({}),
                             {"BLOCKPUZZLE_LEADERBOARD_NOW=2026-12-26T00:30:00Z"});
        ASSERT_GT(server.port(), 0) << server.child().Output();
        RoundsClient rounds(server.port());
        json today = rounds.Top("daily");
        EXPECT_EQ(today["period"], "2026-12-26");
        EXPECT_EQ(today["count"], 0) << "a new day, a new board";
        EXPECT_EQ(rounds.Top("daily", "date=2026-12-25")["count"], 2);
        // Played with last off, Bob makes Alice's moves on the same deal, so with the bonus he
        // scores a + 500 and passes her.
        auto late = rounds.Play(bob, bobsOffline, false, 500);  // within the hour's grace
        ASSERT_EQ(late->status, 200) << late->body;
        EXPECT_EQ(late->json()["boards"]["daily"]["rank"], 1);
        json yesterday = rounds.Top("daily", "date=2026-12-25");
        EXPECT_EQ(yesterday["period"], "2026-12-25");
        EXPECT_EQ(Ids(yesterday["entries"]),
                  (std::vector<std::string>{bob.playerId, alice.playerId}));
        // His own first round may have been better than that, so the larger of the two is
        // expected.
        EXPECT_EQ(yesterday["entries"][0]["score"], std::max(b, a + 500)) << "bob's best";
        // The late round went to the day of its ticket and not to the day on which it was sent.
        EXPECT_EQ(rounds.Top("daily")["count"], 0);
        EXPECT_EQ(rounds.Top("weekly")["count"], 2) << "the same ISO week";
        EXPECT_EQ(rounds.Board("daily", "date=2026-12-27")->status, 404) << "not begun";
    }
    {
        ServerProcess server(store_, dir_, "late", with({"--now", "2026-12-26T01:00:01Z"}));
        RoundsClient rounds(server.port());
        // The clock starts one second past the ticket's end at 01:00:00.
        EXPECT_EQ(rounds.Play(alice, alicesSpare)->status, 410) << "past the day's grace";
    }
    {
        ServerProcess server(store_, dir_, "month", with({"--now", "2027-01-25T00:00:01Z"}));
        RoundsClient rounds(server.port());
        // 25 December is 31 days before 25 January and already dropped; the 26th, 30 days before,
        // can still be read.
        EXPECT_EQ(rounds.Board("daily", "date=2026-12-25")->status, 404) << "dropped after 30";
        EXPECT_EQ(rounds.Board("daily", "date=2026-12-26")->status, 200);
        EXPECT_EQ(rounds.Board("weekly", "week=2026-W52")->status, 200) << "ended 27 December";
    }
}

// Without a secret set, the first server makes one and keeps it in the store: every server on
// the store deals the same day alike, each environment its own deal.
TEST_P(RoundsTest, EveryServerOnAStoreDealsTheSameDay) {
    using lbtest::ServerProcess;
    ServerProcess first(store_, dir_, "first", {"--now", "2026-12-25T10:00:00Z"});
    // An hour later but on the same date, so a deal that followed the time of day and not just the
    // date would differ.
    ServerProcess second(store_, dir_, "second", {"--now", "2026-12-25T11:00:00Z"});
    ServerProcess keyed(store_, dir_, "keyed",
                        {"--now", "2026-12-25T11:00:00Z", "--daily-secret", kDailySecret});
    ASSERT_GT(first.port(), 0) << first.child().Output();
    ASSERT_GT(second.port(), 0) << second.child().Output();
    ASSERT_GT(keyed.port(), 0) << keyed.child().Output();
    // Signs up a new player at each call, so equal seeds cannot come from asking as the same
    // player.
    auto seed = [](int port, const std::string& environment) {
        ApiClient api(port, environment);
        RoundsClient rounds(port, environment);
        auto player = api.SignUp();
        return player ? rounds.Ticket(*player, "daily").value("seed", "") : "";
    };
    const std::string dev = seed(first.port(), "dev");
    // Two empty seeds would compare equal, so an empty one is ruled out before the comparisons.
    ASSERT_FALSE(dev.empty());
    EXPECT_EQ(seed(second.port(), "dev"), dev);
    EXPECT_NE(seed(second.port(), "production"), dev);
    EXPECT_NE(seed(keyed.port(), "dev"), dev) << "a secret given is the one used";
    EXPECT_EQ(first.child().Output().find(kDailySecret), std::string::npos);
    EXPECT_EQ(keyed.child().Output().find(kDailySecret), std::string::npos) << "never logged";
}

// SetUp knows only the name "redis" and takes any other for SQLite, so a store added here needs a
// branch there as well.
INSTANTIATE_TEST_SUITE_P(Stores, RoundsTest, ::testing::Values("sqlite", "redis"));

}  // namespace
