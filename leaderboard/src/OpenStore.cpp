/*
 * Picks the store from the prefix of its address and throws std::invalid_argument for one it
 * cannot use.
 */
#include <stdexcept>

#include "RedisStore.h"
#include "RedisUrl.h"
#include "SqliteStore.h"

namespace lb {

std::unique_ptr<Store> OpenStore(const std::string& address, const StoreOptions& options) {
    const std::string sqlite = "sqlite:";
    // "sqlite:" with no file after it falls through to the final throw.
    if (address.rfind(sqlite, 0) == 0 && address.size() > sqlite.size()) {
        return std::make_unique<SqliteStore>(address.substr(sqlite.size()),
                                             SqliteStore::Options{options.connections});
    }
    if (address.rfind("redis://", 0) == 0) {
        std::string why;
        auto url = RedisUrl::Parse(address, why);
        // The parser's own reason becomes the exception's text.
        if (!url) throw std::invalid_argument(why);
        return std::make_unique<RedisStore>(*url, options);
    }
    throw std::invalid_argument("--store needs sqlite:FILE or redis://HOST:PORT");
}

}  // namespace lb
