#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lb {

// Readers of what requests carry besides scores: pure functions, each checking its input
// whole where it enters.

// The body a request may send: a round's record is tens of KiB at most, everything else a
// few bytes.
constexpr std::size_t kMaxBodyBytes = 1024;
constexpr std::size_t kMaxRecordBytes = 256 * 1024;
std::size_t BodyLimit(std::string_view method, std::string_view target);

// The value of `name` in a query ("limit=10&around=me"), the first if it is repeated; no
// decoding: every value taken is plain.
std::optional<std::string_view> QueryValue(std::string_view query, std::string_view name);

// ?limit=N (1 to 1000, default 100), or ?around=me&n=N (0 to 50, default 5), with &date=DAY
// or &week=WEEK for an archive.
struct BoardQuery {
    int limit = 100;
    std::optional<int> around;         // the rows on each side of the player's own
    std::optional<std::int64_t> day;   // date=YYYY-MM-DD
    std::optional<std::int64_t> week;  // week=YYYY-Www, as its Monday
};
// Why the query is refused, or an empty text.
std::string ReadBoardQuery(std::string_view query, BoardQuery& out);

// The body of a ticket request: {"kind": "normal"} or {"kind": "daily"}; empty means normal.
std::string ReadTicketKind(const std::string& body, bool& daily);

// A display name: 3 to 16 of A-Z a-z 0-9, space, '-' and '_', not starting or ending with a
// space.
bool ValidDisplayName(std::string_view name);
// The body {"name": "..."}.
std::string ReadDisplayName(const std::string& body, std::string& name);
// "Player NNNN": the FNV-1a hash (32 bits) of the id's bytes, modulo 10000, in four digits.
std::string DefaultName(std::string_view playerId);

// The token of "Bearer TOKEN" when it is 64 lower-case hex digits.
std::optional<std::string_view> BearerToken(std::string_view authorization);

// "t" and 32 lower-case hex digits.
bool ValidTicketId(std::string_view id);

}  // namespace lb
