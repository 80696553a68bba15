#include <charconv>

#include "RedisStore.h"
#include "SqliteStore.h"

namespace lb {

std::unique_ptr<Store> OpenStore(const std::string& spec, int connections) {
    const std::string sqlite = "sqlite:";
    const std::string redis = "redis://";
    if (spec.rfind(sqlite, 0) == 0 && spec.size() > sqlite.size()) {
        return std::make_unique<SqliteStore>(spec.substr(sqlite.size()), connections);
    }
    if (spec.rfind(redis, 0) == 0) {
        std::string address = spec.substr(redis.size());
        if (!address.empty() && address.back() == '/') address.pop_back();
        size_t colon = address.rfind(':');
        int port = 0;
        if (colon != std::string::npos && colon > 0) {
            const char* first = address.data() + colon + 1;
            const char* last = address.data() + address.size();
            auto [end, failure] = std::from_chars(first, last, port);
            if (first != last && failure == std::errc() && end == last && port > 0 &&
                port <= 65535) {
                return std::make_unique<RedisStore>(address.substr(0, colon), port, connections);
            }
        }
    }
    throw std::invalid_argument("--store needs sqlite:FILE or redis://HOST:PORT, not '" + spec +
                                "'");
}

}  // namespace lb
