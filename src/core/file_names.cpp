#include "core/file_names.h"

#include <string>
#include <system_error>

#include <fmt/format.h>

namespace velmaro::inline core {

namespace fs = std::filesystem;

namespace {

bool name_taken(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

std::optional<fs::path> free_numbered_path(const fs::path& folder, std::string_view file_name, int limit) {
  fs::path first = folder / fs::path(std::string(file_name));
  if (!name_taken(first)) return first;
  const std::size_t dot = file_name.rfind('.');
  const std::string_view stem = file_name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : file_name.substr(dot);
  for (int n = 1; n <= limit; ++n) {
    fs::path candidate = folder / fmt::format("{}-{}{}", stem, n, extension);
    if (!name_taken(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace velmaro::core
