#include "platform/Analytics.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/Log.h"

namespace eng {

int RecordingAnalytics::Count(const std::string& name) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const Event& e) { return e.name == name; }));
}

FileAnalytics::FileAnalytics(const std::filesystem::path& dataDir) : file_(dataDir / kFileName) {}

FileAnalytics::~FileAnalytics() = default;

std::string FileAnalytics::Line(const std::string& name,
                                const std::map<std::string, std::string>& values) {
    nlohmann::json event = {{"name", name}, {"values", nlohmann::json::object()}};
    for (const auto& [key, value] : values) event["values"][key] = value;
    // Texts that are not valid UTF-8 are written with replacement characters rather than
    // making the dump throw.
    return event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void FileAnalytics::Send(const std::string& name,
                         const std::map<std::string, std::string>& values) {
    if (!out_) {
        if (failureReported_) return;
        std::error_code ec;
        std::filesystem::create_directories(file_.parent_path(), ec);
        out_.reset(std::fopen(file_.c_str(), "a"));
        if (!out_) {
            ReportFailure("cannot open");
            return;
        }
    }
    const std::string line = Line(name, values) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), out_.get()) != line.size() ||
        std::fflush(out_.get()) != 0) {
        out_.reset();
        ReportFailure("cannot write");
    }
}

void FileAnalytics::ReportFailure(const std::string& what) {
    if (failureReported_) return;
    failureReported_ = true;
    Log::Warning("analytics: " + what + " " + file_.string() + "; events are dropped");
}

}  // namespace eng
