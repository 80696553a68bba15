/*
 * Turns the text of a fault plan into a list of faults. SplitFaultList cuts the text into items
 * and fields, ParseFault reads each item against the two name tables, and the first bad item ends
 * the parse with its message in `error`.
 */
#include "platform/services/FaultPlan.h"

#include <array>
#include <utility>

#include "platform/FaultList.h"

namespace eng::services {

namespace {

// Read both ways, by ParseFault from name to Op and by Name from Op to name, so a new Op needs an
// entry here.
constexpr std::array<std::pair<const char*, FaultPlan::Op>, 8> kOps{{
    {"init", FaultPlan::Op::Init},
    {"signin", FaultPlan::Op::SignIn},
    {"report", FaultPlan::Op::Report},
    {"fetch", FaultPlan::Op::Fetch},
    {"ticket", FaultPlan::Op::Ticket},
    {"round", FaultPlan::Op::Round},
    {"board", FaultPlan::Op::Board},
    {"name", FaultPlan::Op::Name},
}};

constexpr std::array<std::pair<const char*, ServiceError::Kind>, 3> kKinds{{
    {"auth", ServiceError::Kind::Authentication},
    {"request", ServiceError::Kind::Request},
    {"other", ServiceError::Kind::Other},
}};

// A count of 1 to 999999999.
std::optional<int> Count(const std::string& text) {
    // Nine digits at most keep `n` within an int; barring a leading 0 refuses "0" as well as
    // "007".
    if (text.empty() || text.size() > 9 || text[0] == '0') return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<FaultPlan::Fault> ParseFault(const std::vector<std::string>& fields,
                                           std::string& error) {
    // The item is joined again only to be quoted in messages. `fields` must hold at least one
    // entry.
    std::string text = fields[0];
    for (size_t i = 1; i < fields.size(); ++i) text += ":" + fields[i];
    FaultPlan::Fault fault;
    bool known = false;
    for (const auto& [name, op] : kOps) {
        if (fields[0] == name) {
            fault.op = op;
            known = true;
        }
    }
    if (!known) {
        error = "unknown services call '" + fields[0] +
                "' (init, signin, report, fetch, ticket, round, board or name)";
        return std::nullopt;
    }
    if (fields.size() > 3) {
        error = "'" + text + "' has too many fields (OP[:COUNT][:KIND])";
        return std::nullopt;
    }
    // Count and kind are both optional. A field that is no count is left for the kind check, so
    // "signin:auth" keeps the default count, kEvery.
    size_t next = 1;
    if (next < fields.size() && fields[next] == "*") {
        ++next;
    } else if (next < fields.size()) {
        if (auto n = Count(fields[next])) {
            fault.count = *n;
            ++next;
        }
    }
    if (next < fields.size()) {
        bool kind = false;
        for (const auto& [name, k] : kKinds) {
            if (fields[next] == name) {
                fault.kind = k;
                kind = true;
            }
        }
        if (!kind) {
            error = "'" + fields[next] + "' in '" + text +
                    "' is neither a count from 1 nor an error kind (auth, request, other)";
            return std::nullopt;
        }
        ++next;
    }
    // Catches a count after the kind: in "fetch:auth:4" the kind takes the second field and "4" is
    // left over.
    if (next < fields.size()) {
        error = "'" + text + "' has too many fields (OP[:COUNT][:KIND])";
        return std::nullopt;
    }
    return fault;
}

}  // namespace

const char* FaultPlan::Name(Op op) {
    for (const auto& [name, o] : kOps) {
        if (o == op) return name;
    }
    return "?";
}

std::optional<FaultPlan> FaultPlan::Parse(const std::string& text, std::string& error) {
    FaultPlan plan;
    auto items = SplitFaultList(text, error);
    if (!items) return std::nullopt;
    for (const auto& fields : *items) {
        auto fault = ParseFault(fields, error);
        if (!fault) return std::nullopt;
        // The order is kept, and it matters when two faults name the same call.
        plan.faults.push_back(*fault);
    }
    return plan;
}

}  // namespace eng::services
