// Rounds' records against clients that mean harm: uploads held open to take the larger body's
// room, and the longest record the rules take, while an honest player is served.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Requests.h"
#include "rounds_support.h"

namespace {

using lbtest::ApiClient;
using lbtest::RawConnection;
using lbtest::RoundsClient;
using lbtest::ServerProcess;

// The gauge of records being read, from /metrics; -1 when it cannot be read.
int RecordsBeingRead(int port) {
    lbtest::HttpClient client(port, 5);
    auto res = client.Get("/metrics");
    if (!res) return -1;
    const std::string name = "\nleaderboard_records_being_read ";
    size_t at = res->body.find(name);
    return at == std::string::npos ? -1 : std::atoi(res->body.c_str() + at + name.size());
}

std::string Upload(const std::string& ticket, const std::string& token, size_t length) {
    return "PUT /v1/dev/rounds/" + ticket + " HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer " +
           token + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// A record's 256 KiB are room for only so many at once, and for fewer from one address; a
// client that holds its uploads open keeps nobody else from sending theirs.
TEST(RoundsAttack, UploadsHeldOpenTakeOnlyTheirAddresssShare) {
    lbtest::TempDir dir;
    ServerProcess server("sqlite:" + dir / "s.db", dir, "server");
    ASSERT_GT(server.port(), 0) << server.child().Output();
    ApiClient api(server.port());
    RoundsClient rounds(server.port());
    auto player = api.SignUp();
    ASSERT_TRUE(player);
    const std::string ticket = rounds.Ticket(*player)["ticket"];
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.2"));
        held.back()->Send(Upload(ticket, player->token, 200000) + std::string(2000, ' '));
    }
    ASSERT_TRUE(lbtest::WaitFor([&] { return RecordsBeingRead(server.port()) == 8; }));
    RawConnection ninth(server.port(), "127.0.0.2");
    ninth.Send(Upload(ticket, player->token, 200000) + std::string(2000, ' '));
    std::string answer = ninth.Receive(3, "\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
    EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos) << answer;

    // An honest player elsewhere sends a whole round meanwhile.
    auto honest = rounds.Play(*player, rounds.Ticket(*player));
    ASSERT_TRUE(honest);
    EXPECT_EQ(honest->status, 200) << honest->body;
    held.clear();
    ASSERT_TRUE(lbtest::WaitFor([&] { return RecordsBeingRead(server.port()) == 0; }))
        << "an upload's room is given back when its client goes";
    RawConnection again(server.port(), "127.0.0.2");
    again.Send(Upload(ticket, player->token, 2000) + std::string(2000, ' '));
    answer = again.Receive(3, "}");
    EXPECT_NE(answer.find("not a record"), std::string::npos) << answer;
}

// The longest record the rules read, every move an allowed one, is played to its end.
TEST(RoundsAttack, TheLongestRecordIsCheckedAndRefused) {
    lbtest::TempDir dir;
    ServerProcess server("sqlite:" + dir / "s.db", dir, "server");
    ASSERT_GT(server.port(), 0) << server.child().Output();
    ApiClient api(server.port());
    RoundsClient rounds(server.port());
    auto player = api.SignUp();
    ASSERT_TRUE(player);
    nlohmann::json ticket = rounds.Ticket(*player);
    rules::Record record;
    record.start.seed = std::stoull(ticket["seed"].get<std::string>());
    record.moves.push_back({0, rules::Move::ParkFrom(0)});
    while (record.moves.size() + 2 <= rules::Record::kMaxMoves) {
        record.moves.push_back({0, rules::Move::TakeParked()});
        record.moves.push_back({0, rules::Move::ParkFrom(rules::Move::Loose(0))});
    }
    record.score = 0;
    const std::string text = record.Text();
    ASSERT_LT(text.size(), lb::kMaxRecordBytes);
    auto res = rounds.Submit(*player, ticket["ticket"], text);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422);
    EXPECT_EQ(res->json()["error"], "the round is not over") << "every move was played";
    EXPECT_EQ(api.http().Get("/health")->status, 200);
}

}  // namespace
