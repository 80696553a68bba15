#pragma once
#include <filesystem>
#include <optional>
#include <string>

// Files that survive a killed process: written whole or not at all, and a damaged one kept
// beside its place rather than lost. Blocking: the stores call these off the main thread or
// at start-up.
namespace eng::durable {

enum class ReadResult { Missing, Unreadable, Read };

// Reads the whole file into `text`, after removing the temporary file a write cut short by a
// kill may have left.
ReadResult ReadWhole(const std::filesystem::path& file, std::string& text);

// Writes to "<file>.tmp", syncs it, renames it over the file and syncs the directory. On
// failure answers false and names the path that could not be written in `failed`.
bool WriteAtomically(const std::filesystem::path& file, const std::string& contents,
                     std::filesystem::path& failed);

// Renames the file to "<file>.damaged-<local time>[-n]". Answers the new path, or nothing
// with the reason in `error`.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& file,
                                               std::string& error);

}  // namespace eng::durable
