#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/xdg_dirs.h"

namespace velmaro::platform {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Result<int> open_private_file(const std::filesystem::path& path, PrivateOpen mode, bool* created) {
  // Without waiting: a FIFO planted at the path would block the open until a
  // reader came, for good. The flag is cleared once the file is known to be
  // ours; only then is it emptied (O_TRUNC would empty another's file first).
  const int flags = O_WRONLY | (mode == PrivateOpen::Append ? O_APPEND : 0) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                    O_NOCTTY;
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
  if (created) *created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    const auto ec = last_error();
    return AppError::io(path.string() + ": " + ec.message(), ec);
  }
  auto fail = [&](std::string what, std::error_code ec) -> Result<int> {
    ::close(fd);
    return AppError::io(path.string() + ": " + what, ec);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(last_error().message(), last_error());
  if (!S_ISREG(st.st_mode)) return fail("not a regular file", std::make_error_code(std::errc::invalid_argument));
  if (st.st_uid != ::geteuid()) {
    return fail("owned by another user", std::make_error_code(std::errc::permission_denied));
  }
  const int status_flags = ::fcntl(fd, F_GETFL);
  if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    return fail(last_error().message(), last_error());
  }
  if (mode == PrivateOpen::Replace) {
    // A file left by an older version may have a wider mode.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0) return fail(last_error().message(), last_error());
  }
  return fd;
}

Result<int> open_private_append(const std::filesystem::path& path) {
  return open_private_file(path, PrivateOpen::Append);
}

std::string log_line(std::string_view text, SystemTime at) {
  std::string line = "[" + timestamp_for_log(at) + "] ";
  line += text;
  line += '\n';
  return line;
}

bool append_log_line(const std::filesystem::path& path, std::string_view text) {
  const std::string line = log_line(text, std::chrono::system_clock::now());
  auto fd = open_private_append(path);
  if (!fd) return false;
  const bool written = write_all(*fd, line);
  ::close(*fd);
  return written;
}

AppendLog::AppendLog(std::string file_name)
    : locate_([name = std::move(file_name)] {
        // No private folder: an empty path, which no open takes; the line is dropped.
        auto dir = user_temp_dir();
        return dir ? *dir / name : std::filesystem::path();
      }) {}

AppendLog::AppendLog(std::function<std::filesystem::path()> locate) : locate_(std::move(locate)) {}

AppendLog::~AppendLog() {
  if (fd_ >= 0) ::close(fd_);
}

void AppendLog::write(std::string_view text) {
  const std::string line = log_line(text, std::chrono::system_clock::now());
  std::lock_guard lock(mutex_);
  if (fd_ < 0) {
    auto fd = open_private_append(locate_());
    if (!fd) return;
    fd_ = *fd;
  }
  write_all(fd_, line);
}

}  // namespace velmaro::platform
