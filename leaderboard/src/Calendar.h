#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lb {

// Times are milliseconds since 1970 in UTC, days are whole days since 1970-01-01 (UTC).
constexpr std::int64_t kMsPerDay = 86400000;

std::int64_t DayOf(std::int64_t ms);
// "2026-12-25"; nothing for any other text or a day outside 1970 to 9999.
std::string DayText(std::int64_t day);
std::optional<std::int64_t> ParseDay(std::string_view text);
// The ISO week a day is in, "2026-W52", and the Monday a week's text names.
std::string WeekText(std::int64_t day);
std::optional<std::int64_t> ParseWeek(std::string_view text);
std::int64_t MondayOf(std::int64_t day);

// "2026-12-25T10:00:00Z" (whole seconds), and its reading: YYYY-MM-DDTHH:MM:SS with an
// optional fraction and Z or an offset +HH:MM.
std::string TimeText(std::int64_t ms);
std::optional<std::int64_t> ParseTime(std::string_view text);

// One period of a board players see: a UTC day of `daily`, an ISO week of `weekly`, or all
// of `best`. Its key ("daily:2026-12-25") names it in the stores.
struct BoardPeriod {
    std::string board;   // daily, weekly or best
    std::string period;  // 2026-12-25, 2026-W52 or all
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;  // best: never ends
    std::string Key() const { return board + ":" + period; }
    // When a finished period's archive is dropped; 0 for best, which is never dropped.
    std::int64_t DropAtMs(int archiveDays) const;
};

BoardPeriod DailyPeriod(std::int64_t day);
BoardPeriod WeeklyPeriod(std::int64_t day);
BoardPeriod BestPeriod();
bool IsVerifiedBoard(std::string_view board);

// Every period whose board a store may still hold at `nowMs`: the days and weeks begun and not
// yet dropped, and best.
std::vector<BoardPeriod> KeptPeriods(std::int64_t nowMs, int archiveDays);

}  // namespace lb
