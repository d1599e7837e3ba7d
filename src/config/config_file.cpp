#include "config/config_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/time_stamps.h"
#include "core/unicode.h"
#include "platform/log_file.h"

namespace velmaro::config_file {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now so that a failing close (a full disk on some filesystems) is seen.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes `bytes` to `path` (created 0600 or emptied), synced to disk. What
// stands at `path` and is not a regular file of ours is named in the error, so
// the user can remove it; a failed write removes the file again, so a full
// disk is not kept full by a half-written copy.
Result<void> write_private_file(const fs::path& path, std::string_view bytes) {
  auto opened = platform::open_private_file(path, platform::PrivateOpen::Replace);
  if (!opened) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
      return AppError::io(fmt::format("{} is not a regular file of yours ({}); remove it so the configuration "
                                      "can be saved",
                                      path.string(), opened.error().source().message()),
                          opened.error().source());
    }
    return opened.error();
  }
  Fd fd(*opened);
  auto failed = [&]() -> Result<void> {
    std::error_code ec = last_error();
    fd.close();
    ::unlink(path.c_str());
    return AppError::io(ec);
  };
  if (!write_all(fd.get(), bytes)) return failed();
  if (::fsync(fd.get()) != 0) return failed();
  if (!fd.close()) {
    std::error_code ec = last_error();
    ::unlink(path.c_str());
    return AppError::io(ec);
  }
  return ok_result();
}

void sync_folder(const fs::path& dir) {
  Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.ok()) ::fsync(fd.get());
}

fs::path with_suffix(const fs::path& path, std::string_view stamp, int clash) {
  std::string name = clash == 0 ? fmt::format("config.corrupt-{}.json", stamp)
                                : fmt::format("config.corrupt-{}-{}.json", stamp, clash);
  return path.parent_path() / name;
}

}  // namespace

fs::path temporary_path(const fs::path& path) { return fs::path(path).replace_extension("json.tmp"); }

fs::path backup_path(const fs::path& path) { return fs::path(path).replace_extension("json.bak"); }

Result<void> create_private_dirs(const fs::path& dir) {
  if (dir.empty()) return ok_result();
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return ok_result();
  fs::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) {
    if (!fs::is_directory(parent, ec)) {
      fs::create_directories(parent, ec);
      if (ec) return AppError::io(ec);
    }
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return AppError::io(last_error());
  if (!fs::is_directory(dir, ec)) return AppError::io(std::make_error_code(std::errc::not_a_directory));
  return ok_result();
}

Result<void> replace_file_atomically(const fs::path& path, std::string_view text) {
  fs::path tmp = temporary_path(path);
  if (auto written = write_private_file(tmp, text); !written) return written;

  // The backup is a convenience for people; a failure here must not stop the
  // save. It is written whole under its own temporary name first, so a full
  // disk never leaves a cut backup in place of the last good one.
  FileRead old = read_whole_file(path, kConfigFileLimit);
  if (old.status == FileRead::Status::Read) {
    const fs::path backup_tmp = fs::path(backup_path(path)).concat(".tmp");
    if (write_private_file(backup_tmp, old.bytes)) {
      if (::rename(backup_tmp.c_str(), backup_path(path).c_str()) != 0) ::unlink(backup_tmp.c_str());
    }
  }

  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::error_code ec = last_error();
    ::unlink(tmp.c_str());
    return AppError::io(ec);
  }
  sync_folder(path.parent_path());
  return ok_result();
}

FileRead read_whole_file(const fs::path& path, std::uint64_t limit) {
  FileRead out;
  // Without waiting, and only a regular file: a FIFO would hang the start.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) {
    out.error = last_error();
    out.status = errno == ENOENT ? FileRead::Status::Missing : FileRead::Status::Failed;
    return out;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    out.error = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                    : std::make_error_code(std::errc::invalid_argument);
    out.status = FileRead::Status::Failed;
    return out;
  }
  auto too_large = [&](std::uint64_t size) {
    out.bytes.clear();
    out.bytes.shrink_to_fit();
    out.size = size;
    out.status = FileRead::Status::TooLarge;
    return out;
  };
  if (static_cast<std::uint64_t>(st.st_size) > limit) return too_large(static_cast<std::uint64_t>(st.st_size));
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.error = last_error();
      out.status = FileRead::Status::Failed;
      out.bytes.clear();
      return out;
    }
    if (n == 0) break;
    out.bytes.append(buffer, static_cast<std::size_t>(n));
    // A file that grows while it is read is bounded all the same.
    if (out.bytes.size() > limit) return too_large(out.bytes.size());
  }
  out.status = FileRead::Status::Read;
  return out;
}

fs::path quarantine_path(const fs::path& path, std::string_view stamp) { return with_suffix(path, stamp, 0); }

Result<fs::path> quarantine_file(const fs::path& path, std::string_view stamp) {
  // rename(2) would silently replace an earlier quarantined file of the same second.
  for (int clash = 0; clash < 100; ++clash) {
    fs::path target = with_suffix(path, stamp, clash);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      sync_folder(path.parent_path());
      return target;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return AppError::io(last_error());
    // The filesystem cannot refuse to replace: link, then unlink, does the same.
    if (::link(path.c_str(), target.c_str()) == 0) {
      ::unlink(path.c_str());
      sync_folder(path.parent_path());
      return target;
    }
    if (errno == EEXIST) continue;
    return AppError::io(last_error());
  }
  return AppError::io(std::make_error_code(std::errc::file_exists));
}

ConfigFileWriter::ConfigFileWriter(fs::path path) : path_(std::move(path)) {}

void ConfigFileWriter::set_aside_before_next_write() {
  std::lock_guard lock(mutex_);
  set_aside_ = true;
}

Result<void> ConfigFileWriter::write(std::uint64_t generation, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (generation < written_generation_) return ok_result();

  if (auto made = create_private_dirs(path_.parent_path()); !made) return made;

  if (set_aside_) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path_, ec))) {
      const std::string stamp = timestamp_for_file();
      auto moved = quarantine_file(path_, stamp);
      if (!moved) {
        return AppError::io(fmt::format("The unreadable config file could not be moved to {} and was not replaced: {}",
                                        quarantine_path(path_, stamp).string(), moved.error().text()),
                            moved.error().source());
      }
    }
    set_aside_ = false;
  }

  if (auto replaced = replace_file_atomically(path_, text); !replaced) return replaced;
  written_generation_ = generation;
  return ok_result();
}

std::optional<std::string> utf8_error(std::string_view bytes) {
  std::size_t line = 1, line_start = 0, pos = 0;
  while (pos < bytes.size()) {
    const std::size_t at = pos;
    char32_t c = 0;
    if (!next_code_point(bytes, pos, c)) {
      return fmt::format("stream did not contain valid UTF-8 at line {} column {}", line, at - line_start + 1);
    }
    if (c == U'\n') {
      ++line;
      line_start = pos;
    }
  }
  return std::nullopt;
}

ConfigFileLoad load_config_file(const fs::path& path, const ConfigTextParser& parse, std::string_view stamp) {
  ConfigFileLoad load;

  // Takes the text, or answers why it cannot be taken. Some editors begin a
  // UTF-8 file with a byte-order mark; it is not part of the text.
  auto take = [&](std::string_view bytes) -> std::optional<std::string> {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (auto bad = utf8_error(bytes)) return bad;
    return parse(bytes);
  };

  FileRead read = read_whole_file(path, kConfigFileLimit);
  switch (read.status) {
    case FileRead::Status::Missing:
      // Only the side copies are left after a crash of a save that removed the
      // file before renaming the new one (older versions did), or a deletion
      // by hand. The temporary copy is the newer; a half-written one does not parse.
      for (const fs::path& copy : {temporary_path(path), backup_path(path)}) {
        FileRead side = read_whole_file(copy, kConfigFileLimit);
        if (side.status != FileRead::Status::Read || take(side.bytes)) continue;
        load.parsed = true;
        load.warnings.push_back(fmt::format("Config was missing; it was recovered from {}.", copy.string()));
        break;
      }
      break;

    case FileRead::Status::Failed: {
      const std::string reason = read.error == std::errc::invalid_argument ? std::string("not a regular file")
                                                                           : read.error.message();
      load.warnings.push_back(fmt::format(
          "Could not read config: {} ({}); defaults are in use, and the next saved change moves the file aside.",
          reason, path.string()));
      load.set_aside_before_save = true;
      break;
    }

    case FileRead::Status::TooLarge:
    case FileRead::Status::Read: {
      std::optional<std::string> error;
      if (read.status == FileRead::Status::TooLarge) {
        error = fmt::format("the file holds {} bytes, more than the {} a configuration may", read.size,
                            kConfigFileLimit);
      } else {
        error = take(read.bytes);
      }
      if (!error) {
        load.parsed = true;
        break;
      }
      auto moved = quarantine_file(path, stamp);
      if (moved) {
        load.warnings.push_back(fmt::format(
            "Config could not be parsed ({}); it was moved to {} and defaults were restored.", *error, moved->string()));
      } else {
        load.warnings.push_back(fmt::format(
            "Config could not be parsed ({}); it could not be moved to {} ({}), so it was left in place, unchanged, "
            "and defaults were restored.",
            *error, quarantine_path(path, stamp).string(), moved.error().text()));
        load.set_aside_before_save = true;
      }
      break;
    }
  }
  return load;
}

}  // namespace velmaro::config_file
