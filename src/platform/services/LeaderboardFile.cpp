#include "platform/services/LeaderboardFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace eng::services {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kVersion = 1;

std::optional<LeaderboardData::Board> ParseBoard(const json& board) {
    if (!board.is_object()) return std::nullopt;
    LeaderboardData::Board out;
    for (const auto& [player, score] : board.items()) {
        if (player.empty() || !score.is_number()) return std::nullopt;
        double value = score.get<double>();
        if (!std::isfinite(value)) return std::nullopt;
        out[player] = value;
    }
    return out;
}

bool WriteAll(int fd, const std::string& contents) {
    const char* p = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

LeaderboardFile::LeaderboardFile(fs::path dir) : dir_(std::move(dir)), file_(dir_ / kFileName) {}

std::optional<LeaderboardData> LeaderboardFile::Parse(const std::string& text) {
    json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto version = doc.find("version");
    auto player = doc.find("playerId");
    auto environments = doc.find("environments");
    if (version == doc.end() || !version->is_number_integer() || version->get<int>() != kVersion ||
        player == doc.end() || !player->is_string() || environments == doc.end() ||
        !environments->is_object()) {
        return std::nullopt;
    }
    LeaderboardData data;
    data.playerId = player->get<std::string>();
    for (const auto& [name, boards] : environments->items()) {
        if (!boards.is_object()) return std::nullopt;
        LeaderboardData::Environment& env = data.environments[name];
        for (const auto& [id, board] : boards.items()) {
            auto parsed = ParseBoard(board);
            if (!parsed) return std::nullopt;
            env[id] = std::move(*parsed);
        }
    }
    return data;
}

std::string LeaderboardFile::Serialize(const LeaderboardData& data) {
    json environments = json::object();
    for (const auto& [name, boards] : data.environments) {
        json env = json::object();
        for (const auto& [id, board] : boards) env[id] = board;
        environments[name] = std::move(env);
    }
    json doc = {{"version", kVersion}, {"playerId", data.playerId}, {"environments", environments}};
    // Player ids come from the services; one that is not UTF-8 must not stop the write.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string LeaderboardFile::MoveAside(const std::string& why) {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path aside = fs::path(file_).concat(std::string(".damaged-") + stamp);
    for (int n = 1; fs::exists(aside); ++n) {
        aside = fs::path(file_).concat(std::string(".damaged-") + stamp + "-" + std::to_string(n));
    }
    std::error_code ec;
    fs::rename(file_, aside, ec);
    if (ec) {
        return "Leaderboard file " + file_.string() + " " + why +
               "; it could not be moved aside (" + ec.message() + "); starting empty";
    }
    return "Leaderboard file " + file_.string() + " " + why + "; kept as " + aside.string() +
           "; starting empty";
}

LeaderboardData LeaderboardFile::Load(std::string& warning) {
    warning.clear();
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) {
        warning =
            "Cannot use data directory " + dir_.string() + " for the leaderboard: " + ec.message();
        return {};
    }
    fs::remove(fs::path(file_).concat(".tmp"), ec);  // a write cut short by a kill
    if (!fs::exists(file_, ec)) return {};
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) {
        warning = MoveAside("is unreadable");
        return {};
    }
    if (auto parsed = Parse(text.str())) return std::move(*parsed);
    warning = MoveAside("is damaged");
    return {};
}

bool LeaderboardFile::Save(const LeaderboardData& data, std::string& error) {
    fs::path tmp = fs::path(file_).concat(".tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + tmp.string();
        return false;
    }
    bool ok = WriteAll(fd, Serialize(data)) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), file_.c_str()) != 0) {
        error = "cannot write " + file_.string();
        return false;
    }
    int dirFd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace eng::services
