#include "RedisStore.h"

#include <hiredis.h>

#include <sys/time.h>
#include <charconv>

namespace lb {

// What one command answered: an integer, a text, nothing (nil) or a list.
struct RedisStore::Reply {
    enum class Type { Nil, Integer, Text, List } type = Type::Nil;
    long long integer = 0;
    std::string text;
    std::vector<Reply> list;
};

namespace {

using Context = std::unique_ptr<redisContext, void (*)(redisContext*)>;

std::string BoardKey(const std::string& environment, const std::string& board) {
    return "lb:" + environment + ":board:" + board;
}

std::string PlayerKey(const std::string& environment, const std::string& playerId) {
    return "lb:" + environment + ":player:" + playerId;
}

RedisStore::Reply Convert(const redisReply& r) {
    RedisStore::Reply out;
    switch (r.type) {
        case REDIS_REPLY_INTEGER:
            out.type = RedisStore::Reply::Type::Integer;
            out.integer = r.integer;
            break;
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
            out.type = RedisStore::Reply::Type::Text;
            out.text.assign(r.str, r.len);
            break;
        case REDIS_REPLY_ARRAY:
            out.type = RedisStore::Reply::Type::List;
            for (size_t i = 0; i < r.elements; ++i) out.list.push_back(Convert(*r.element[i]));
            break;
        case REDIS_REPLY_ERROR:
            throw StoreError("redis: " + std::string(r.str, r.len));
        default:
            break;
    }
    return out;
}

// A score as Redis writes it ("1234"); scores are whole numbers within 2^53.
std::int64_t ScoreOf(const RedisStore::Reply& r) {
    double value = 0;
    auto [end, failure] = std::from_chars(r.text.data(), r.text.data() + r.text.size(), value);
    if (failure != std::errc() || end != r.text.data() + r.text.size()) {
        throw StoreError("redis: a score that is not a number: " + r.text);
    }
    return static_cast<std::int64_t>(value);
}

// The entry from the replies of ZSCORE and ZREVRANK, nothing when the player has no score.
std::optional<Entry> EntryFrom(const std::string& playerId, const RedisStore::Reply& score,
                               const RedisStore::Reply& rank) {
    if (score.type == RedisStore::Reply::Type::Nil || rank.type == RedisStore::Reply::Type::Nil) {
        return std::nullopt;
    }
    return Entry{playerId, ScoreOf(score), rank.integer + 1};
}

}  // namespace

// A connection for the length of one call; dropped instead of returned when it failed.
class RedisStore::Lease {
  public:
    explicit Lease(RedisStore& store) : store_(store), context_(nullptr, redisFree) {
        std::unique_lock lock(store_.mutex_);
        store_.free_.wait(lock,
                          [&] { return !store_.idle_.empty() || store_.open_ < store_.capacity_; });
        if (!store_.idle_.empty()) {
            context_ = std::move(store_.idle_.back());
            store_.idle_.pop_back();
            reused_ = true;
        } else {
            ++store_.open_;
        }
    }
    ~Lease() {
        {
            std::lock_guard lock(store_.mutex_);
            if (context_ && !context_->err) {
                store_.idle_.push_back(std::move(context_));
            } else {
                --store_.open_;
            }
        }
        store_.free_.notify_one();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // The connection, opened if this lease has none; nullptr when Redis cannot be reached.
    redisContext* Get(std::string& error) {
        if (!context_) context_ = store_.Connect();
        if (context_->err) {
            error = context_->errstr;
            return nullptr;
        }
        return context_.get();
    }
    // Forgets a connection that failed; answers whether it had served before (and so may
    // have been closed by Redis while idle).
    bool Drop() {
        context_.reset();
        bool was = reused_;
        reused_ = false;
        return was;
    }

  private:
    RedisStore& store_;
    Context context_;
    bool reused_ = false;
};

RedisStore::RedisStore(std::string host, int port, int connections)
    : host_(std::move(host)), port_(port), capacity_(std::max(connections, 1)) {
    if (!Healthy())
        throw StoreError("cannot reach Redis at " + host_ + ":" + std::to_string(port_));
}

RedisStore::~RedisStore() = default;

Context RedisStore::Connect() {
    timeval timeout{2, 0};
    Context c(redisConnectWithTimeout(host_.c_str(), port_, timeout), redisFree);
    if (!c) throw StoreError("redis: out of memory");
    if (!c->err) redisSetTimeout(c.get(), timeout);
    return c;
}

std::vector<RedisStore::Reply> RedisStore::Run(
    const std::vector<std::vector<std::string>>& commands) {
    Lease lease(*this);
    for (;;) {
        std::string error;
        redisContext* c = lease.Get(error);
        std::vector<Reply> replies;
        if (c) {
            for (const auto& command : commands) {
                std::vector<const char*> argv;
                std::vector<size_t> lengths;
                for (const auto& part : command) {
                    argv.push_back(part.data());
                    lengths.push_back(part.size());
                }
                redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(),
                                       lengths.data());
            }
            // Every reply is read before any is looked at, so that an error answer leaves
            // the connection in step for its next user.
            std::vector<std::unique_ptr<redisReply, void (*)(void*)>> raw;
            for (size_t i = 0; i < commands.size() && !c->err; ++i) {
                void* reply = nullptr;
                if (redisGetReply(c, &reply) != REDIS_OK) break;
                raw.emplace_back(static_cast<redisReply*>(reply), freeReplyObject);
            }
            if (!c->err) {
                for (const auto& reply : raw) replies.push_back(Convert(*reply));
                return replies;
            }
            error = c->errstr;
        }
        if (!lease.Drop()) throw StoreError("redis: " + error);
    }
}

bool RedisStore::CreatePlayer(const std::string& environment, const std::string& playerId,
                              const std::string& tokenHash) {
    auto r = Run({{"SET", PlayerKey(environment, playerId), tokenHash, "NX"}});
    return r[0].type == Reply::Type::Text;  // "OK"; nil when the key exists
}

std::optional<std::string> RedisStore::TokenHash(const std::string& environment,
                                                 const std::string& playerId) {
    auto r = Run({{"GET", PlayerKey(environment, playerId)}});
    if (r[0].type != Reply::Type::Text) return std::nullopt;
    return r[0].text;
}

std::int64_t RedisStore::SubmitScore(const std::string& environment, const std::string& board,
                                     const std::string& playerId, std::int64_t score) {
    std::string key = BoardKey(environment, board);
    // One transaction: the score answered is the one the write left.
    auto r = Run({{"MULTI"},
                  {"ZADD", key, "GT", std::to_string(score), playerId},
                  {"ZSCORE", key, playerId},
                  {"EXEC"}});
    const Reply& results = r.back();
    if (results.type != Reply::Type::List || results.list.size() != 2 ||
        results.list[1].type != Reply::Type::Text) {
        throw StoreError("redis: the score write was not carried out");
    }
    return ScoreOf(results.list[1]);
}

std::optional<Entry> RedisStore::PlayerEntry(const std::string& environment,
                                             const std::string& board,
                                             const std::string& playerId) {
    std::string key = BoardKey(environment, board);
    auto r = Run({{"MULTI"}, {"ZSCORE", key, playerId}, {"ZREVRANK", key, playerId}, {"EXEC"}});
    const Reply& results = r.back();
    if (results.type != Reply::Type::List || results.list.size() != 2) {
        throw StoreError("redis: the entry could not be read");
    }
    return EntryFrom(playerId, results.list[0], results.list[1]);
}

std::vector<Entry> RedisStore::Top(const std::string& environment, const std::string& board,
                                   int limit) {
    if (limit <= 0) return {};
    auto r = Run({{"ZREVRANGE", BoardKey(environment, board), "0", std::to_string(limit - 1),
                   "WITHSCORES"}});
    std::vector<Entry> entries;
    const auto& list = r[0].list;
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        entries.push_back(
            {list[i].text, ScoreOf(list[i + 1]), static_cast<std::int64_t>(entries.size()) + 1});
    }
    return entries;
}

std::int64_t RedisStore::Count(const std::string& environment, const std::string& board) {
    return Run({{"ZCARD", BoardKey(environment, board)}})[0].integer;
}

bool RedisStore::Healthy() {
    try {
        auto r = Run({{"PING"}});
        return r[0].text == "PONG";
    } catch (const StoreError&) {
        return false;
    }
}

}  // namespace lb
