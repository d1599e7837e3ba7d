#include "keymaps/keymap_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "config/config_file.h"
#include "core/unicode.h"

namespace velmaro::keymaps {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

Result<void> write_whole(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return AppError::io(last_error());
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      auto error = last_error();
      ::close(fd);
      return AppError::io(error);
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return AppError::io(last_error());
  return ok_result();
}

}  // namespace

Result<KeymapProfile> read_keymap_file(const std::string& path) {
  auto read = config_file::read_whole_file(path);
  if (read.status == config_file::FileRead::Status::Missing) {
    return AppError::io(std::make_error_code(std::errc::no_such_file_or_directory));
  }
  if (read.status == config_file::FileRead::Status::Failed) return AppError::io(read.error);
  if (!is_valid_utf8(read.bytes)) return AppError::io("stream did not contain valid UTF-8");
  auto profile = keymap_profile_from_json(read.bytes);
  if (!profile) return AppError::json(profile.error());
  return std::move(profile).value();
}

Result<std::string> write_keymap_file(const KeymapProfile& profile, const std::string& path) {
  if (is_blank(path)) return AppError::message("Choose a destination file");
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return AppError::io(error);
  }
  if (auto written = write_whole(path, keymap_profile_to_pretty_json(profile)); !written) {
    return std::move(written).error();
  }
  return path;
}

}  // namespace velmaro::keymaps
