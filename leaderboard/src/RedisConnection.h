#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Async.h"
#include "RedisUrl.h"

struct redisReader;

namespace lb {

// What one command answered.
struct RedisReply {
    enum class Type { Nil, Integer, Text, List, Error } type = Type::Nil;
    long long integer = 0;
    std::string text;  // a bulk or status text, or the error
    std::vector<RedisReply> list;
};

using RedisCommand = std::vector<std::string>;

// One connection to Redis on which the commands of every caller are pipelined: each call's
// commands are written together and behind those already sent, and the replies, which Redis
// gives in order, go back to their callers in order. A call with no answer in its time fails,
// and the connection with everything waiting on it is dropped and opened afresh by the next
// call (logging in and choosing the database first), so a paused or lost Redis costs a
// caller at most its time and a restarted one is used again without a restart.
class RedisConnection : public std::enable_shared_from_this<RedisConnection> {
  public:
    RedisConnection(asio::any_io_executor executor, RedisUrl url);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // The event loop the connection runs on.
    const asio::execution_context* loop() const { return loop_; }
    // Throws StoreError when Redis cannot be reached, is too slow or refuses the login.
    asio::awaitable<std::vector<RedisReply>> Run(std::vector<RedisCommand> commands,
                                                 std::chrono::milliseconds timeout);

  private:
    using Clock = std::chrono::steady_clock;
    struct Call {
        size_t expected;
        std::vector<RedisReply> replies;
        Resume<std::vector<RedisReply>> done;  // empty for the login's own commands
        Clock::time_point deadline;
    };

    void Enqueue(std::vector<RedisCommand> commands, Clock::time_point deadline,
                 Resume<std::vector<RedisReply>> done);
    void Connect(Clock::time_point deadline);
    void Write();
    void Read();
    void Received(size_t bytes);
    void Arm();
    void Fail(const std::string& why);

    const asio::execution_context* loop_;
    asio::strand<asio::any_io_executor> strand_;
    RedisUrl url_;
    asio::ip::tcp::resolver resolver_;
    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    Clock::time_point armedFor_ = Clock::time_point::max();
    enum class State { Closed, Connecting, Open } state_ = State::Closed;
    unsigned generation_ = 0;  // callbacks of a dropped socket are ignored
    std::string outgoing_;
    std::string writing_;
    std::deque<Call> calls_;
    std::vector<char> incoming_;
    std::unique_ptr<redisReader, void (*)(redisReader*)> reader_;
};

}  // namespace lb
