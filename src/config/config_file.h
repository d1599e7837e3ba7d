#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/result.h"

namespace velmaro::config_file {

// "config.json" -> "config.json.tmp" and "config.json.bak", beside it.
std::filesystem::path temporary_path(const std::filesystem::path& path);
std::filesystem::path backup_path(const std::filesystem::path& path);

// Creates `dir` with its missing ancestors; the folders made here are private
// to the user (0700). A folder that already exists keeps its mode.
Result<void> create_private_dirs(const std::filesystem::path& dir);

// Replaces the file at `path` with `text` so that a crash at any moment leaves
// either the old or the new file in place, never none or a half one: the text
// goes to the temporary file (0600) and is synced, the old file is copied to
// the backup (best effort), the temporary file is renamed over `path` and the
// folder is synced.
Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view text);

struct FileRead {
  enum class Status { Read, Missing, Failed };
  Status status = Status::Failed;
  std::string bytes;
  std::error_code error;  // set for Failed
};

// The whole file as bytes. Missing is only the not-found case; every other
// failure (a folder in its place, no permission) is Failed.
FileRead read_whole_file(const std::filesystem::path& path);

// Moves the file at `path` aside as "config.corrupt-{stamp}.json" in the same
// folder, never over an existing file ("-1", "-2", … are added on a clash).
// Returns the new path.
Result<std::filesystem::path> quarantine_file(const std::filesystem::path& path, std::string_view stamp);

// Where `quarantine_file` would try first; used in messages when the move fails.
std::filesystem::path quarantine_path(const std::filesystem::path& path, std::string_view stamp);

}  // namespace velmaro::config_file
