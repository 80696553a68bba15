/*
 * Carries the commands of many callers over one socket and matches replies to callers purely by
 * order, through the queue `calls_`. Run posts each call to the strand, where Enqueue connects if
 * needed, encodes the commands and queues the call; Write and Read then keep themselves going from
 * their own completion handlers. The connection's changing state is touched on the strand alone,
 * which is why there is no mutex. Trouble of whatever kind ends in Fail, which empties the queue
 * and leaves the connection closed until the next Enqueue.
 */
#include "RedisConnection.h"

#include <hiredis.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

#include "Store.h"

namespace lb {

namespace {

// Lengths are counted in bytes, so a part may hold line breaks or zeros. {"GET", "k"} becomes
// "*2\r\n$3\r\nGET\r\n$1\r\nk\r\n".
void Encode(const RedisCommand& command, std::string& out) {
    out += '*' + std::to_string(command.size()) + "\r\n";
    for (const std::string& part : command) {
        out += '$' + std::to_string(part.size()) + "\r\n";
        out += part;
        out += "\r\n";
    }
}

// Copies the whole tree, since Received frees the hiredis reply right after. Nil, and reply types
// not listed here, keep the default Type::Nil.
RedisReply Convert(const redisReply& r) {
    RedisReply out;
    switch (r.type) {
        case REDIS_REPLY_INTEGER:
            out.type = RedisReply::Type::Integer;
            out.integer = r.integer;
            break;
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
            out.type = RedisReply::Type::Text;
            out.text.assign(r.str, r.len);
            break;
        case REDIS_REPLY_ERROR:
            out.type = RedisReply::Type::Error;
            out.text.assign(r.str, r.len);
            break;
        case REDIS_REPLY_ARRAY:
            out.type = RedisReply::Type::List;
            for (size_t i = 0; i < r.elements; ++i) out.list.push_back(Convert(*r.element[i]));
            break;
        default:
            break;
    }
    return out;
}

}  // namespace

RedisConnection::RedisConnection(asio::any_io_executor executor, RedisUrl url)
    : loop_(&asio::query(executor, asio::execution::context)),
      strand_(asio::make_strand(executor)),
      url_(std::move(url)),
      resolver_(strand_),
      socket_(strand_),
      timer_(strand_),
      incoming_(16384),
      reader_(redisReaderCreate(), redisReaderFree) {}

RedisConnection::~RedisConnection() = default;

asio::awaitable<std::vector<RedisReply>> RedisConnection::Run(std::vector<RedisCommand> commands,
                                                              std::chrono::milliseconds timeout) {
    auto self = shared_from_this();
    // Fixed before the post, so time spent waiting for the strand or for a connect counts against
    // the caller's timeout too.
    auto deadline = Clock::now() + timeout;
    return Suspend<std::vector<RedisReply>>(
        [self, deadline, commands = std::move(commands)](auto done) mutable {
            asio::post(self->strand_, [self, deadline, commands = std::move(commands),
                                       done = std::move(done)]() mutable {
                self->Enqueue(std::move(commands), deadline, std::move(done));
            });
        });
}

void RedisConnection::Enqueue(std::vector<RedisCommand> commands, Clock::time_point deadline,
                              Resume<std::vector<RedisReply>> done) {
    // Must come before the encoding below: Connect puts the login into `outgoing_` and `calls_`
    // first, and the replies are matched in that same order.
    if (state_ == State::Closed) Connect(deadline);
    for (const RedisCommand& c : commands) Encode(c, outgoing_);
    calls_.push_back({commands.size(), {}, std::move(done), deadline});
    // `armedFor_` is the maximum while no timer runs, so a first call arms it. A later deadline
    // needs nothing now, as the timer's handler arms again for whatever is left.
    if (deadline < armedFor_) Arm();
    Write();  // at once, or behind the write in progress with whatever else came meanwhile
}

void RedisConnection::Connect(Clock::time_point deadline) {
    state_ = State::Connecting;
    ++generation_;
    // A new reader, because the old one may hold half a reply from the dropped connection, or its
    // error.
    reader_.reset(redisReaderCreate());
    // The login goes first on the new connection, ahead of whatever waits.
    std::vector<RedisCommand> login;
    if (!url_.password.empty()) {
        login.push_back(url_.user.empty() ? RedisCommand{"AUTH", url_.password}
                                          : RedisCommand{"AUTH", url_.user, url_.password});
    }
    if (url_.database != 0) login.push_back({"SELECT", std::to_string(url_.database)});
    for (const RedisCommand& c : login) Encode(c, outgoing_);
    if (!login.empty()) calls_.push_back({login.size(), {}, nullptr, deadline});
    unsigned generation = generation_;
    resolver_.async_resolve(
        url_.host, std::to_string(url_.port),
        [self = shared_from_this(), generation](auto error, auto results) {
            // Fail or a newer Connect has raised the number since, so this result belongs to an
            // abandoned attempt and must not touch the present state.
            if (generation != self->generation_) return;
            if (error) return self->Fail("cannot resolve " + self->url_.host);
            asio::async_connect(self->socket_, results, [self, generation](auto error, auto) {
                if (generation != self->generation_) return;
                if (error) return self->Fail("cannot reach Redis at " + self->url_.Redacted());
                self->socket_.set_option(asio::ip::tcp::no_delay(true));
                self->state_ = State::Open;
                // Sends all that gathered while connecting, the login at its head.
                self->Write();
                self->Read();
            });
        });
}

void RedisConnection::Write() {
    // One write at a time: `writing_` must stay unchanged until its handler runs, and two writes
    // at once could mix their bytes. Commands arriving meanwhile collect in `outgoing_` and leave
    // together in the next write.
    if (state_ != State::Open || !writing_.empty() || outgoing_.empty()) return;
    writing_.swap(outgoing_);
    unsigned generation = generation_;
    asio::async_write(socket_, asio::buffer(writing_),
                      [self = shared_from_this(), generation](auto error, size_t) {
                          if (generation != self->generation_) return;
                          self->writing_.clear();
                          if (error) return self->Fail("the connection to Redis failed");
                          self->Write();
                      });
}

void RedisConnection::Read() {
    unsigned generation = generation_;
    socket_.async_read_some(asio::buffer(incoming_),
                            [self = shared_from_this(), generation](auto error, size_t bytes) {
                                if (generation != self->generation_) return;
                                if (error) return self->Fail("the connection to Redis was lost");
                                self->Received(bytes);
                            });
}

void RedisConnection::Received(size_t bytes) {
    if (redisReaderFeed(reader_.get(), incoming_.data(), bytes) != REDIS_OK) {
        return Fail("Redis sent what is not its protocol");
    }
    for (;;) {
        void* raw = nullptr;
        if (redisReaderGetReply(reader_.get(), &raw) != REDIS_OK) {
            return Fail("Redis sent what is not its protocol");
        }
        // No complete reply is left; the reader keeps the partial one until more bytes are fed.
        if (!raw) break;
        std::unique_ptr<redisReply, void (*)(void*)> reply(static_cast<redisReply*>(raw),
                                                           freeReplyObject);
        if (calls_.empty()) return Fail("Redis answered what was not asked");
        Call& call = calls_.front();
        call.replies.push_back(Convert(*reply));
        if (call.replies.size() < call.expected) continue;
        // Taken off the queue before its caller is resumed, so that a Fail further on in this loop
        // cannot finish it a second time.
        Call finished = std::move(calls_.front());
        calls_.pop_front();
        if (calls_.empty()) {
            timer_.cancel();
            armedFor_ = Clock::time_point::max();
        }
        if (finished.done) {
            finished.done(nullptr, std::move(finished.replies));
            continue;
        }
        for (const RedisReply& r : finished.replies) {
            // The login's own replies: a refusal drops the connection and fails the callers.
            if (r.type == RedisReply::Type::Error) {
                return Fail("Redis refused the login or the database: " + r.text);
            }
        }
    }
    // Reached only when nothing failed above, so a dropped connection is not read again.
    Read();
}

// One timer for the earliest deadline of the calls waiting.
void RedisConnection::Arm() {
    armedFor_ = Clock::time_point::max();
    for (const Call& c : calls_) armedFor_ = std::min(armedFor_, c.deadline);
    if (armedFor_ == Clock::time_point::max()) return;
    timer_.expires_at(armedFor_);
    timer_.async_wait([self = shared_from_this()](auto error) {
        if (error) return;  // re-armed or dropped
        auto now = Clock::now();
        for (const Call& c : self->calls_) {
            // One late call drops them all: if it alone were removed, its reply could still arrive
            // and be taken for the next call's.
            if (c.deadline <= now) return self->Fail("Redis did not answer in time");
        }
        self->Arm();
    });
}

void RedisConnection::Fail(const std::string& why) {
    // Raised first, so that the handlers of the operations cancelled below return without acting.
    // Commands already sent may still have run in Redis; the error does not tell the caller which.
    ++generation_;
    state_ = State::Closed;
    boost::system::error_code ignored;
    socket_.close(ignored);
    resolver_.cancel();
    timer_.cancel();
    armedFor_ = Clock::time_point::max();
    outgoing_.clear();
    writing_.clear();
    std::deque<Call> failed;
    // Emptied before the callers are resumed, so the connection is already in its closed state,
    // ready for a new Connect, when they learn of the failure.
    failed.swap(calls_);
    auto error = std::make_exception_ptr(StoreError("redis: " + why));
    for (Call& c : failed) {
        if (c.done) c.done(error, {});
    }
}

}  // namespace lb
