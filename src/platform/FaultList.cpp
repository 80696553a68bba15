/*
 * Cuts a text into items at commas and each item into fields at colons. It stops at the first
 * empty piece, so the caller gets either the whole list or an error, not a partial result.
 */
#include "platform/FaultList.h"

namespace eng {

namespace {

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and a trailing separator adds a last empty
// piece. SplitFaultList relies on this to reject them.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

std::optional<std::vector<std::vector<std::string>>> SplitFaultList(const std::string& text,
                                                                    std::string& error) {
    if (text.empty()) {
        error = "an empty fault list";
        return std::nullopt;
    }
    std::vector<std::vector<std::string>> items;
    for (const std::string& item : Split(text, ',')) {
        if (item.empty()) {
            error = "an empty item in '" + text + "'";
            return std::nullopt;
        }
        std::vector<std::string> fields = Split(item, ':');
        for (const std::string& field : fields) {
            if (field.empty()) {
                error = "an empty field in '" + item + "'";
                return std::nullopt;
            }
        }
        items.push_back(std::move(fields));
    }
    return items;
}

}  // namespace eng
