#pragma once
#include <cstdint>
#include <string>

// Player ids and their secret tokens. A token is 256 random bits in hex; the server keeps only
// its SHA-256 hash (a random secret that long needs no slow hash) and compares hashes in
// constant time.
namespace lb::credentials {

std::string NewPlayerId();                   // "p" and 32 hex digits (128 random bits)
std::string NewTicketId();                   // "t" and 32 hex digits
std::string NewToken();                      // 64 hex digits
std::string Hash(const std::string& token);  // 64 hex digits
// Whether the token matches the stored hash; the time taken does not depend on where the two
// differ.
bool Matches(const std::string& token, const std::string& storedHash);
// Whether two hashes are the same, in the same constant time.
bool SameHash(const std::string& hash, const std::string& storedHash);

// A round's seed: 64 random bits.
std::uint64_t RandomSeed();
// The day's seed, the same for every server holding the secret: the first 64 bits of
// HMAC-SHA-256(secret, "daily" NUL environment NUL day).
std::uint64_t DailySeed(const std::string& secret, const std::string& environment,
                        const std::string& day);

}  // namespace lb::credentials
