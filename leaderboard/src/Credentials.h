#pragma once
#include <string>

// Player ids and their secret tokens. A token is 256 random bits in hex; the server keeps only
// its SHA-256 hash (a random secret that long needs no slow hash) and compares hashes in
// constant time.
namespace lb::credentials {

std::string NewPlayerId();                   // "p" and 32 hex digits (128 random bits)
std::string NewToken();                      // 64 hex digits
std::string Hash(const std::string& token);  // 64 hex digits
// Whether the token matches the stored hash; the time taken does not depend on where the two
// differ.
bool Matches(const std::string& token, const std::string& storedHash);

}  // namespace lb::credentials
