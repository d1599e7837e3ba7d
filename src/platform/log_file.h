#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/time_stamps.h"

namespace velmaro::platform {

// Writes all of `bytes`, going on after a short write or an interrupted one.
// False on any other write error.
bool write_all(int fd, std::string_view bytes);

// The one safe open of a file we write: creates it with mode 0600, never
// follows a symbolic link at the last component, never waits (a FIFO), and
// refuses anything but a regular file owned by this user, so nobody can plant
// a link, a FIFO or a file in a shared folder and have our bytes land in it
// or hang us. Replace empties the file (after the checks) and makes it 0600;
// Append writes at its end. Returns the descriptor (close-on-exec, blocking);
// the caller closes it. Errors name the path. `created`, when given, says
// whether this call made the file.
enum class PrivateOpen { Append, Replace };
Result<int> open_private_file(const std::filesystem::path& path, PrivateOpen mode, bool* created = nullptr);

// open_private_file(path, Append).
Result<int> open_private_append(const std::filesystem::path& path);

// "[%Y-%m-%d %H:%M:%S.mmm] text\n" in local time; a text with line feeds
// spreads over several lines under one stamp.
std::string log_line(std::string_view text, SystemTime at);

// Appends one line to `path`, opening and closing it. Returns false when the
// file could not be opened or written.
bool append_log_line(const std::filesystem::path& path, std::string_view text);

// One plain-text log file kept open for the process: the adb, relay and bridge
// logs. The file is opened at the first line (and tried again at every later
// line while opening fails); a line whose file cannot be opened or written is
// dropped, and the caller never hears of it. One lock per log lets one line
// through at a time; the stamp is read before it.
class AppendLog {
 public:
  // The file `file_name` in `user_temp_dir()`, looked up when it is opened.
  explicit AppendLog(std::string file_name);
  // The file at whatever `locate` gives when it is opened.
  explicit AppendLog(std::function<std::filesystem::path()> locate);
  ~AppendLog();

  AppendLog(const AppendLog&) = delete;
  AppendLog& operator=(const AppendLog&) = delete;

  void write(std::string_view text);

 private:
  std::function<std::filesystem::path()> locate_;
  std::mutex mutex_;
  int fd_ = -1;
};

}  // namespace velmaro::platform
