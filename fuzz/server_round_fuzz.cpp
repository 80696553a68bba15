// What the leaderboard server reads of rounds: a record checked against a ticket and played
// again, and the small parsers of board queries, ticket and name bodies, dates and times.
// Nothing may crash, and what is taken must hold what its reader promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Calendar.h"
#include "Requests.h"
#include "Verify.h"
#include "rules/Record.h"

namespace {

void CheckTimes(const std::string& text) {
    if (auto ms = lb::ParseTime(text)) {
        if (lb::ParseTime(lb::TimeText(*ms)) != *ms - *ms % 1000) std::abort();
    }
    if (auto day = lb::ParseDay(text)) {
        if (lb::DayText(*day) != text) std::abort();
    }
    if (auto monday = lb::ParseWeek(text)) {
        if (lb::WeekText(*monday) != text || lb::MondayOf(*monday) != *monday) std::abort();
    }
}

void CheckRequests(const std::string& text) {
    lb::BoardQuery query;
    if (lb::ReadBoardQuery(text, query).empty()) {
        if (query.limit < 1 || query.limit > 1000) std::abort();
        if (query.around && (*query.around < 0 || *query.around > 50)) std::abort();
    }
    std::string name;
    if (lb::ReadDisplayName(text, name).empty() && !lb::ValidDisplayName(name)) std::abort();
    bool daily = false;
    lb::ReadTicketKind(text, daily);
    if (lb::BodyLimit("PUT", text) > lb::kMaxRecordBytes) std::abort();
    if (auto token = lb::BearerToken(text); token && token->size() != 64) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckTimes(text);
    CheckRequests(text);
    // The seeds' records are dealt from seed 7; the first byte picks the ticket's kind.
    const bool daily = size > 0 && (data[0] & 1) != 0;
    const lb::Verdict verdict = lb::VerifyRound(text, {7, daily, daily ? 4 : 0, 1000});
    if (verdict.ok()) {
        if (verdict.score < 0 || verdict.moves > rules::Record::kMaxMoves) std::abort();
    } else if (verdict.refusal.empty()) {
        std::abort();
    }
    return 0;
}
