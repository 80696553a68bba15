/*
 * Makes random ids, tokens and seeds, hashes tokens, and derives the daily seed from a shared
 * secret, all with OpenSSL. Random bytes and digests leave as lowercase hex or as a 64-bit number
 * read from the first byte down. A failing OpenSSL call throws, so no caller gets a half-filled
 * value.
 */
#include "Credentials.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace lb::credentials {

namespace {

std::string Hex(const unsigned char* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("the random source failed");
    }
    return Hex(buffer.data(), bytes);
}

// Fetched once: OpenSSL 3 otherwise looks the algorithm up, under a lock, on every digest.
const EVP_MD* Sha256() {
    // A local static is initialised once even when several threads arrive together. If the fetch
    // fails, the built-in EVP_sha256 is used instead.
    static const std::unique_ptr<EVP_MD, void (*)(EVP_MD*)> fetched(
        EVP_MD_fetch(nullptr, "SHA256", nullptr), EVP_MD_free);
    return fetched ? fetched.get() : EVP_sha256();
}

}  // namespace

std::string NewPlayerId() {
    return "p" + RandomHex(16);
}

std::string NewTicketId() {
    return "t" + RandomHex(16);
}

std::string NewToken() {
    return RandomHex(32);
}

std::string Hash(const std::string& token) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(token.data(), token.size(), digest, &size, Sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return Hex(digest, size);
}

// The token is hashed first, so the comparison works on two digests whatever the token's length.
bool Matches(const std::string& token, const std::string& storedHash) {
    return SameHash(Hash(token), storedHash);
}

bool SameHash(const std::string& hash, const std::string& storedHash) {
    // Both are 64 hex digits when the stored hash is sound; a damaged one never matches.
    if (storedHash.size() != hash.size()) return false;
    return CRYPTO_memcmp(hash.data(), storedHash.data(), hash.size()) == 0;
}

std::uint64_t RandomSeed() {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("the random source failed");
    std::uint64_t seed = 0;
    // The first byte ends up highest; DailySeed reads its digest the same way, so the number does
    // not depend on the machine's byte order.
    for (unsigned char b : bytes) seed = seed << 8 | b;
    return seed;
}

std::uint64_t DailySeed(const std::string& secret, const std::string& environment,
                        const std::string& day) {
    std::string message = "daily";
    // The NUL bytes keep the fields apart: without them, "a" with "bc" and "ab" with "c" would
    // give the same message. They are added as characters because a string literal appended with
    // += ends at its first NUL.
    message += '\0';
    message += environment;
    message += '\0';
    message += day;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
              &size) ||
        size < 8) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
    std::uint64_t seed = 0;
    for (unsigned int i = 0; i < 8; ++i) seed = seed << 8 | digest[i];
    return seed;
}

}  // namespace lb::credentials
