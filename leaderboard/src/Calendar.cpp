/*
 * Converts between UTC milliseconds, whole days, calendar dates and ISO weeks, and works out which
 * leaderboard periods exist at a given time. Day numbers are the common currency: the text readers
 * and writers go through DaysFromCivil and CivilFromDays, which undo each other, and weeks are
 * handled as the day number of their Monday. Readers answer nothing for text they do not take, and
 * check a number's range before using it. The period builders turn a day into a key text and a
 * half-open span of milliseconds, which KeptPeriods filters by drop time. Nothing here keeps
 * state.
 */
#include "Calendar.h"

#include <cstdio>

namespace lb {

namespace {

constexpr std::int64_t kFirstDay = 0;       // 1970-01-01
constexpr std::int64_t kLastDay = 2932896;  // 9999-12-31
constexpr std::int64_t kThursday = 3;       // 1970-01-01 was a Thursday: Monday is 0 below

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

// Howard Hinnant's days_from_civil and civil_from_days (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, so that the leap day is the last day of a year and the month
    // lengths before it are fixed. January and February therefore belong to the year before:
    // 1970-01-01 has y = 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 -
    // 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Takes the day number apart in the reverse order: 400-year era, year of the era, day of the March
// year, month. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, which is January, so the
// year goes up by one to 1970.
Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

// The month must already be 1 to 12, as it indexes the table; DayAt tests it before calling.
int DaysInMonth(std::int64_t year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Exactly `count` decimal digits at `at`.
std::optional<int> Digits(std::string_view text, size_t at, size_t count) {
    // Text that is too short is refused here, so callers may ask for digits before they have
    // checked the length.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::optional<std::int64_t> DayAt(std::string_view text) {
    auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    // The length is tested before the dashes are indexed. Text after the tenth character is not
    // looked at: ParseDay and ParseTime pass exactly ten.
    if (!year || !month || !day || text.size() < 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    if (*year < 1970 || *month < 1 || *month > 12 || *day < 1 ||
        *day > DaysInMonth(*year, *month)) {
        return std::nullopt;
    }
    return DaysFromCivil(*year, *month, *day);
}

// The offset of "Z" or "+HH:MM" / "-HH:MM" in minutes; nothing for anything else.
std::optional<int> Offset(std::string_view zone) {
    if (zone == "Z" || zone == "z") return 0;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
        return std::nullopt;
    }
    auto hours = Digits(zone, 1, 2), minutes = Digits(zone, 4, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    // "+05:30" gives 330 and "-05:30" gives -330; ParseTime subtracts it to get from local time to
    // UTC.
    int offset = *hours * 60 + *minutes;
    return zone[0] == '-' ? -offset : offset;
}

}  // namespace

// Rounds down for negative times too, where plain division would round towards zero: -1 ms is day
// -1, and so is -86400000.
std::int64_t DayOf(std::int64_t ms) {
    return ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
}

std::string DayText(std::int64_t day) {
    Civil c = CivilFromDays(day);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month,
                  c.day);
    return text;
}

std::optional<std::int64_t> ParseDay(std::string_view text) {
    if (text.size() != 10) return std::nullopt;
    return DayAt(text);
}

std::int64_t MondayOf(std::int64_t day) {
    // The second modulo keeps the remainder at 0 to 6 for negative days. Day 0 gives 3, so its
    // Monday is day -3.
    const std::int64_t sinceMonday = ((day + kThursday) % 7 + 7) % 7;
    return day - sinceMonday;
}

// The ISO week's year is the year of its Thursday.
std::string WeekText(std::int64_t day) {
    // Days around New Year can belong to the other year's week: 2027-01-01 is a Friday, its week's
    // Thursday is 2026-12-31, 364 days after 1 January, so 364 / 7 + 1 makes it 2026-W53.
    const std::int64_t thursday = MondayOf(day) + 3;
    const std::int64_t year = CivilFromDays(thursday).year;
    const std::int64_t week = (thursday - DaysFromCivil(year, 1, 1)) / 7 + 1;
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-W%02lld", static_cast<long long>(year),
                  static_cast<long long>(week));
    return text;
}

std::optional<std::int64_t> ParseWeek(std::string_view text) {
    auto year = Digits(text, 0, 4), week = Digits(text, 6, 2);
    if (text.size() != 8 || text[4] != '-' || text[5] != 'W' || !year || !week || *year < 1970 ||
        *week < 1) {
        return std::nullopt;
    }
    // Week 1 holds 4 January.
    const std::int64_t monday = MondayOf(DaysFromCivil(*year, 1, 4)) + (*week - 1) * 7;
    // Writing the week back catches numbers past the year's end: 2025-W53 leads to Monday
    // 2025-12-29, whose own text is 2026-W01.
    if (WeekText(monday) != text) return std::nullopt;  // no week 53 that year
    return monday;
}

std::string TimeText(std::int64_t ms) {
    const std::int64_t day = DayOf(ms);
    // DayOf rounds down, so the rest of the day is never negative; a fraction of a second is cut
    // off.
    const std::int64_t seconds = (ms - day * kMsPerDay) / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%sT%02lld:%02lld:%02lldZ", DayText(day).c_str(),
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

std::optional<std::int64_t> ParseTime(std::string_view text) {
    // Twenty characters are the shortest form, nineteen for date and time and one for Z, so the
    // fixed positions read below exist.
    if (text.size() < 20 || text.size() > 40 || (text[10] != 'T' && text[10] != 't')) {
        return std::nullopt;
    }
    auto day = DayAt(text.substr(0, 10));
    auto hours = Digits(text, 11, 2), minutes = Digits(text, 14, 2), seconds = Digits(text, 17, 2);
    if (!day || !hours || !minutes || !seconds || text[13] != ':' || text[16] != ':' ||
        *hours > 23 || *minutes > 59 || *seconds > 59) {
        return std::nullopt;
    }
    size_t at = 19;
    std::int64_t ms = 0;
    if (text[at] == '.') {
        size_t digits = 0;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
            // Digits after the third are read but dropped, and the loop below fills up short
            // fractions: ".5" becomes 500 ms.
            if (digits < 3) ms = ms * 10 + (text[at] - '0');
        }
        if (digits == 0) return std::nullopt;
        for (; digits < 3; ++digits) ms *= 10;
    }
    // If the text ends after the fraction, this is an empty view, which Offset refuses: a time
    // without a zone is not taken.
    auto offset = Offset(text.substr(at));
    if (!offset) return std::nullopt;
    std::int64_t total = *day * kMsPerDay +
                         ((*hours * 60 + *minutes - *offset) * 60 + *seconds) * std::int64_t{1000} +
                         ms;
    // Tested after the offset is applied, because the offset can move a valid date out of range:
    // 1970-01-01T00:00:00+01:00 is an hour before day 0.
    if (total < kFirstDay * kMsPerDay || total >= (kLastDay + 1) * kMsPerDay) return std::nullopt;
    return total;
}

std::int64_t BoardPeriod::DropAtMs(int archiveDays) const {
    if (board == "best") return 0;
    return endMs + archiveDays * kMsPerDay;
}

// The end is the next day's start and belongs to that next day, so neighbouring periods neither
// overlap nor leave a gap.
BoardPeriod DailyPeriod(std::int64_t day) {
    return {"daily", DayText(day), day * kMsPerDay, (day + 1) * kMsPerDay};
}

BoardPeriod WeeklyPeriod(std::int64_t day) {
    const std::int64_t monday = MondayOf(day);
    return {"weekly", WeekText(monday), monday * kMsPerDay, (monday + 7) * kMsPerDay};
}

BoardPeriod BestPeriod() {
    return {"best", "all", 0, 0};
}

bool IsVerifiedBoard(std::string_view board) {
    return board == "daily" || board == "weekly" || board == "best";
}

// The loops reach one step further back than needed and DropAtMs decides. With archiveDays 7,
// today and the seven days before it are kept; the eighth day back was dropped at today's
// midnight. The result runs from the newest day back, then the newest week back, then best.
std::vector<BoardPeriod> KeptPeriods(std::int64_t nowMs, int archiveDays) {
    std::vector<BoardPeriod> kept;
    const std::int64_t today = DayOf(nowMs);
    for (std::int64_t day = today; day >= today - archiveDays - 1; --day) {
        BoardPeriod daily = DailyPeriod(day);
        if (daily.DropAtMs(archiveDays) > nowMs) kept.push_back(daily);
    }
    for (std::int64_t monday = MondayOf(today); monday >= today - archiveDays - 8; monday -= 7) {
        BoardPeriod weekly = WeeklyPeriod(monday);
        if (weekly.DropAtMs(archiveDays) > nowMs) kept.push_back(weekly);
    }
    // Added without the test, which its drop time of 0 would fail.
    kept.push_back(BestPeriod());
    return kept;
}

}  // namespace lb
