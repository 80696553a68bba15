#include "RedisStore.h"

#include "RedisSchema.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>
#include <charconv>

namespace lb {

namespace {

using Type = RedisReply::Type;

using redis_keys::ScoreOf;

std::string BoardKey(const std::string& environment, const std::string& board) {
    return redis_keys::Board(environment, board);
}

std::string PlayerKey(const std::string& environment, const std::string& playerId) {
    return redis_keys::Player(environment, playerId);
}

void ThrowOnError(const RedisReply& r) {
    if (r.type == Type::Error) throw StoreError("redis: " + r.text);
    for (const RedisReply& inner : r.list) ThrowOnError(inner);
}

}  // namespace

RedisStore::RedisStore(const RedisUrl& url, const StoreOptions& options)
    : timeout_(options.timeoutMs) {
    {
        // The first check runs on an event loop of its own: the server's are not running yet.
        asio::io_context check;
        auto probe = std::make_shared<RedisConnection>(check.get_executor(), url);
        auto answer = asio::co_spawn(check, probe->Run({{"PING"}}, std::chrono::seconds(2)),
                                     asio::use_future);
        // Until it is answered: the connection goes on reading afterwards.
        while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            check.run_one();
        }
        ThrowOnError(answer.get().front());
    }
    const auto& executors = options.executors;
    if (executors.empty()) throw StoreError("redis: no event loop to run on");
    // At least one on every event loop, so that a call need not cross to another thread.
    const int count = std::max<int>(options.connections, static_cast<int>(executors.size()));
    for (int i = 0; i < count; ++i) {
        connections_.push_back(
            std::make_shared<RedisConnection>(executors[i % executors.size()], url));
    }
}

// A connection on the caller's own event loop, so that neither the call nor its answer
// crosses to another thread (each crossing wakes a sleeping loop); any one for a caller
// from elsewhere.
const std::shared_ptr<RedisConnection>& RedisStore::Pick(const asio::execution_context* loop) {
    const unsigned turn = next_.fetch_add(1, std::memory_order_relaxed);
    const size_t count = connections_.size();
    for (size_t i = 0; i < count; ++i) {
        const auto& candidate = connections_[(turn + i) % count];
        if (candidate->loop() == loop) return candidate;
    }
    return connections_[turn % count];
}

asio::awaitable<std::vector<RedisReply>> RedisStore::Run(std::vector<RedisCommand> commands,
                                                         std::chrono::milliseconds timeout) {
    const auto executor = co_await asio::this_coro::executor;
    auto& connection = Pick(&asio::query(executor, asio::execution::context));
    auto replies = co_await connection->Run(std::move(commands), timeout);
    for (const RedisReply& r : replies) ThrowOnError(r);
    co_return replies;
}

// The player and the index by which their token finds them (rounds and boards name no player
// in their paths), in one round trip; the index is written only for a player made here.
asio::awaitable<bool> RedisStore::CreatePlayer(std::string environment, std::string playerId,
                                               std::string tokenHash) {
    static const std::string kCreate =
        "if redis.call('SET', KEYS[1], ARGV[1], 'NX') then "
        "redis.call('SET', KEYS[2], ARGV[2]) return 1 end return 0";
    std::vector<RedisCommand> commands = {{"EVAL", kCreate, "2", PlayerKey(environment, playerId),
                                           redis_keys::Token(environment, tokenHash), tokenHash,
                                           playerId}};
    auto r = co_await Run(std::move(commands), timeout_);
    co_return r[0].type == Type::Integer&& r[0].integer == 1;
}

asio::awaitable<std::optional<std::string>> RedisStore::TokenHash(std::string environment,
                                                                  std::string playerId) {
    std::vector<RedisCommand> commands = {{"GET", PlayerKey(environment, playerId)}};
    auto r = co_await Run(std::move(commands), timeout_);
    if (r[0].type != Type::Text) co_return std::nullopt;
    co_return r[0].text;
}

// Commands go in one write and Redis runs those of one client's write together, so the
// replies of a call come from one moment without the cost of MULTI and EXEC; Redis's own work
// per request is what bounds the throughput.
asio::awaitable<std::int64_t> RedisStore::SubmitScore(std::string environment, std::string board,
                                                      std::string playerId, std::int64_t score) {
    std::string key = BoardKey(environment, board);
    std::vector<RedisCommand> commands = {{"ZADD", key, "GT", std::to_string(score), playerId},
                                          {"ZSCORE", key, playerId}};
    auto r = co_await Run(std::move(commands), timeout_);
    co_return ScoreOf(r[1]);  // the highest after the write
}

// The token's check and the write in one round trip, run by Redis as one step. The hashes are
// compared there, not in constant time: what that could tell is how much of a SHA-256 hash of
// the caller's own guess matches, which brings no token nearer.
asio::awaitable<std::optional<std::int64_t>> RedisStore::SubmitScoreAs(std::string environment,
                                                                       std::string board,
                                                                       std::string playerId,
                                                                       std::string tokenHash,
                                                                       std::int64_t score) {
    static const std::string kSubmit =
        "if redis.call('GET', KEYS[1]) ~= ARGV[1] then return false end "
        "redis.call('ZADD', KEYS[2], 'GT', ARGV[2], ARGV[3]) "
        "return redis.call('ZSCORE', KEYS[2], ARGV[3])";
    std::vector<RedisCommand> commands = {{"EVAL", kSubmit, "2", PlayerKey(environment, playerId),
                                           BoardKey(environment, board), std::move(tokenHash),
                                           std::to_string(score), playerId}};
    auto r = co_await Run(std::move(commands), timeout_);
    if (r[0].type == Type::Nil) co_return std::nullopt;
    co_return ScoreOf(r[0]);
}

asio::awaitable<PlayerRead> RedisStore::ReadPlayer(std::string environment, std::string board,
                                                   std::string playerId) {
    std::string key = BoardKey(environment, board);
    std::vector<RedisCommand> commands = {{"GET", PlayerKey(environment, playerId)},
                                          {"ZSCORE", key, playerId},
                                          {"ZREVRANK", key, playerId},
                                          {"ZCARD", key}};
    auto r = co_await Run(std::move(commands), timeout_);
    PlayerRead read;
    if (r[0].type == Type::Text) read.tokenHash = r[0].text;
    if (r[1].type != Type::Nil && r[2].type == Type::Integer) {
        read.entry = Entry{playerId, ScoreOf(r[1]), r[2].integer + 1, ""};
    }
    read.count = r[3].integer;
    co_return read;
}

asio::awaitable<TopRead> RedisStore::ReadTop(std::string environment, std::string board,
                                             int limit) {
    std::string key = BoardKey(environment, board);
    std::vector<RedisCommand> commands = {
        {"ZREVRANGE", key, "0", std::to_string(limit - 1), "WITHSCORES"}, {"ZCARD", key}};
    auto r = co_await Run(std::move(commands), timeout_);
    TopRead read;
    const auto& list = r[0].list;
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        read.entries.push_back({list[i].text, ScoreOf(list[i + 1]),
                                static_cast<std::int64_t>(read.entries.size()) + 1, ""});
    }
    read.count = r[1].integer;
    co_return read;
}

asio::awaitable<bool> RedisStore::Ready() {
    try {
        std::vector<RedisCommand> commands = {{"PING"}};
        auto r =
            co_await Run(std::move(commands), std::min(timeout_, std::chrono::milliseconds(500)));
        co_return r[0].text == "PONG";
    } catch (const StoreError&) {
        co_return false;
    }
}

}  // namespace lb
