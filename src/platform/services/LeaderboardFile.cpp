/*
 * Turns the embedded leaderboard's data into JSON text and back, and keeps it in a DurableStorage.
 * Load reads the text and passes it to Parse, which takes a document whole or not at all; one it
 * refuses is moved aside and the caller gets empty data with a warning. Save runs the other way,
 * through Serialize. No copy of the data is held here, so each Save must be given everything that
 * is to be kept.
 */
#include "platform/services/LeaderboardFile.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace eng::services {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Parse accepts this number only. Raising it without teaching Parse the old form would have
// existing files moved aside.
constexpr int kVersion = 1;

// One bad score or an empty player id refuses the board, and with it the whole document. An empty
// object is a valid board without scores.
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

}  // namespace

LeaderboardFile::LeaderboardFile(const fs::path& dir)
    : file_(std::make_unique<DurableFile>(dir / kFileName)) {}

LeaderboardFile::LeaderboardFile(std::unique_ptr<DurableStorage> storage)
    : file_(std::move(storage)) {}

std::optional<LeaderboardData> LeaderboardFile::Parse(const std::string& text) {
    json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto version = doc.find("version");
    auto player = doc.find("playerId");
    auto environments = doc.find("environments");
    // The integer test comes before get<int>, so a version given as text is refused instead of
    // throwing. An empty playerId is fine: it stands for no sign-in yet.
    if (version == doc.end() || !version->is_number_integer() || version->get<int>() != kVersion ||
        player == doc.end() || !player->is_string() || environments == doc.end() ||
        !environments->is_object()) {
        return std::nullopt;
    }
    LeaderboardData data;
    data.playerId = player->get<std::string>();
    for (const auto& [name, boards] : environments->items()) {
        if (!boards.is_object()) return std::nullopt;
        // Creates the environment even if it holds no leaderboards, so it survives the next Save.
        LeaderboardData::Environment& env = data.environments[name];
        for (const auto& [id, board] : boards.items()) {
            auto parsed = ParseBoard(board);
            if (!parsed) return std::nullopt;
            env[id] = std::move(*parsed);
        }
    }
    return data;
}

// Scores must be finite: JSON has no NaN or infinity, the library writes null for them, and
// ParseBoard would refuse the file at the next Load.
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

// Returns the text to log whether or not the move worked, since the caller starts empty either
// way.
std::string LeaderboardFile::MoveAside(const std::string& why) {
    std::string error;
    const std::string what = "Leaderboard file " + file_->name() + " " + why;
    if (auto aside = file_->MoveAside(error))
        return what + "; kept as " + *aside + "; starting empty";
    return what + "; it could not be moved aside (" + error + "); starting empty";
}

LeaderboardData LeaderboardFile::Load(std::string& warning) {
    // Cleared first, so that text left from an earlier call is not taken for a new warning. A
    // missing file leaves it empty.
    warning.clear();
    DurableStorage::ReadResult read = file_->Read();
    switch (read.status) {
        case DurableStorage::Status::Missing:
            return {};
        case DurableStorage::Status::Damaged:
            warning = MoveAside(read.why);
            return {};
        case DurableStorage::Status::Read:
            break;
    }
    if (auto parsed = Parse(read.text)) return std::move(*parsed);
    warning = MoveAside("is damaged");
    return {};
}

bool LeaderboardFile::Save(const LeaderboardData& data, std::string& error) {
    return file_->Write(Serialize(data), error);
}

}  // namespace eng::services
