#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/services/OnlineServices.h"

namespace eng::services {

// Which services calls fail, for tests and for trying the offline flow by hand. Written as a
// comma-separated list of OP[:COUNT][:KIND]:
//   OP     init, signin, report (AddPlayerScore), fetch (GetScores and GetPlayerEntry),
//          ticket (RequestTicket), round (SubmitRound), board (GetBoard, GetBoardAround) or
//          name (SetName)
//   COUNT  the next COUNT calls fail; '*' or no count: every call
//   KIND   auth, request (the default) or other: the kind of error the failure carries
// For example "fetch:4" (the next four fetches fail) or "signin,report:2:other".
struct FaultPlan {
    enum class Op { Init, SignIn, Report, Fetch, Ticket, Round, Board, Name };
    static constexpr int kEvery = -1;

    struct Fault {
        Op op = Op::Fetch;
        int count = kEvery;
        ServiceError::Kind kind = ServiceError::Kind::Request;
    };
    std::vector<Fault> faults;

    // The plan, or none with `error` saying what is wrong.
    static std::optional<FaultPlan> Parse(const std::string& text, std::string& error);
    static const char* Name(Op op);
};

}  // namespace eng::services
