#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// Far beyond any real configuration (a large one is a few hundred kB): a
// file this big is not read at start but moved aside.
inline constexpr std::uint64_t kConfigFileLimit = 64ull << 20;

struct FileRead {
  enum class Status { Read, Missing, Failed, TooLarge };
  Status status = Status::Failed;
  std::string bytes;
  std::error_code error;   // set for Failed; invalid_argument for what is not a regular file
  std::uint64_t size = 0;  // set for TooLarge: the bytes found, at least `limit` + 1
};

// The whole file as bytes, up to `limit` bytes: a longer file is TooLarge and
// not read beyond. Missing is only the not-found case; every other failure (a
// folder in its place, no permission) is Failed.
FileRead read_whole_file(const std::filesystem::path& path, std::uint64_t limit = UINT64_MAX);

// Moves the file at `path` aside as "config.corrupt-{stamp}.json" in the same
// folder, never over an existing file ("-1", "-2", … are added on a clash).
// Returns the new path.
Result<std::filesystem::path> quarantine_file(const std::filesystem::path& path, std::string_view stamp);

// Where `quarantine_file` would try first; used in messages when the move fails.
std::filesystem::path quarantine_path(const std::filesystem::path& path, std::string_view stamp);

// The one writer of one configuration file. Saves are serialised, and each
// carries the generation of the configuration it writes: a save of an older
// generation than the last one written is dropped, so a snapshot that reaches
// the disk late never replaces a newer one.
class ConfigFileWriter {
 public:
  explicit ConfigFileWriter(std::filesystem::path path);
  ConfigFileWriter(const ConfigFileWriter&) = delete;
  ConfigFileWriter& operator=(const ConfigFileWriter&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Creates the file's folder (0700) when missing and replaces the file with
  // `text` (`replace_file_atomically`). Answers success without writing when a
  // newer generation was written already.
  Result<void> write(std::uint64_t generation, std::string_view text);

  // The file now at `path()` was not used at start (it could not be read, or
  // it could not be moved aside). The first write moves it aside first, and
  // fails rather than replace it when it still cannot be moved.
  void set_aside_before_next_write();

 private:
  const std::filesystem::path path_;
  std::mutex mutex_;
  std::uint64_t written_generation_ = 0;  // under mutex_
  bool set_aside_ = false;                // under mutex_
};

// Reads configuration text: an error text, or nothing when `text` was taken
// (the parser keeps what it read). It must take all or nothing.
using ConfigTextParser = std::function<std::optional<std::string>(std::string_view text)>;

struct ConfigFileLoad {
  // The parser took the text of the file or of a copy that stood in for it;
  // otherwise the caller starts from the defaults.
  bool parsed = false;
  std::vector<std::string> warnings;  // in the order met
  // The file is still in place but was not used; pass to the writer.
  bool set_aside_before_save = false;
};

// Reads the configuration file at start:
// - missing: the temporary copy, then the backup, stands in when it parses
//   (a warning names it); else nothing is parsed, without a warning;
// - unreadable: "Could not read config: {}" with the reason, the path and that
//   the defaults are in use; the file stays where it is;
// - a UTF-8 byte-order mark at the start is not part of the text;
// - larger than `kConfigFileLimit`, not UTF-8, or refused by the parser: the
//   file is moved aside as
//   "config.corrupt-{stamp}.json" with the reader's error in the warning; when
//   the move fails the warning says so and the file is left in place.
ConfigFileLoad load_config_file(const std::filesystem::path& path, const ConfigTextParser& parse,
                                std::string_view stamp);

// The error for text that is not UTF-8, placed like the reader's errors:
// "stream did not contain valid UTF-8 at line {} column {}" (column in bytes).
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace velmaro::config_file
