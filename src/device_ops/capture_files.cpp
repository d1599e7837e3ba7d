#include "device_ops/capture_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "core/file_names.h"
#include "core/unicode.h"
#include "platform/log_file.h"

namespace velmaro::device_ops {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxNumberedNames = 999;

std::error_code last_error() { return {errno, std::generic_category()}; }

fs::path temporary_beside(const fs::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return target.parent_path() / fmt::format(".{}.{:016x}.part", target.filename().string(), random());
}

// The bytes in a new temporary file beside `target`, synced to the disk.
Result<fs::path> write_temporary(const fs::path& target, std::string_view bytes) {
  const fs::path tmp = temporary_beside(target);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return AppError::io(last_error());
  bool ok = platform::write_all(fd, bytes);
  std::error_code failure = ok ? std::error_code{} : last_error();
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    failure = last_error();
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = last_error();
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return AppError::io(failure);
  }
  return tmp;
}

// Moves `tmp` to `target` only when nothing is there. False when taken.
Result<bool> move_if_free(const fs::path& tmp, const fs::path& target) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) return AppError::io(last_error());
  // A file system without the exclusive rename: a hard link is exclusive too.
  if (::link(tmp.c_str(), target.c_str()) == 0) {
    ::unlink(tmp.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  return AppError::io(last_error());
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<fs::path> write_capture_to_free_name(const fs::path& first_choice, std::string_view bytes) {
  auto tmp = write_temporary(first_choice, bytes);
  if (!tmp) return std::move(tmp).error();
  const fs::path folder = first_choice.parent_path();
  const std::string name = first_choice.filename().string();
  // The free name found may be taken by another capture before the rename;
  // the exclusive rename notices, and the next free name is looked for.
  for (int attempt = 0; attempt <= kMaxNumberedNames; ++attempt) {
    auto candidate = free_numbered_path(folder, name, kMaxNumberedNames);
    if (!candidate) break;
    auto moved = move_if_free(*tmp, *candidate);
    if (!moved) {
      ::unlink(tmp->c_str());
      return std::move(moved).error();
    }
    if (*moved) {
      sync_folder(folder);
      return std::move(*candidate);
    }
  }
  ::unlink(tmp->c_str());
  return AppError::io(fmt::format("Every file name like {} is taken in {}", name, decode_utf8_lossy(folder.native())));
}

Result<void> write_capture_replacing(const fs::path& path, std::string_view bytes) {
  auto tmp = write_temporary(path, bytes);
  if (!tmp) return std::move(tmp).error();
  if (::rename(tmp->c_str(), path.c_str()) != 0) {
    const std::error_code failure = last_error();
    ::unlink(tmp->c_str());
    return AppError::io(failure);
  }
  sync_folder(path.parent_path());
  return {};
}

}  // namespace velmaro::device_ops
