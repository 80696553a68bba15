#pragma once
#include <optional>
#include <string>
#include <vector>

namespace eng {

// The grammar both fault switches (--ads-fault, --services-fault) share: one or more items
// separated by commas, each one or more fields separated by colons, no item and no field
// empty. Answers each item's fields, or nothing with `error` saying what is wrong.
std::optional<std::vector<std::vector<std::string>>> SplitFaultList(const std::string& text,
                                                                    std::string& error);

}  // namespace eng
