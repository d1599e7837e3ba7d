#include "core/paths.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/unicode.h"

namespace velmaro::inline core {

namespace fs = std::filesystem;

namespace {

bool is_separator(char c) { return c == '/'; }

// The names of a path, without empty ones, so doubled and trailing separators
// make no difference.
std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_separator(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !is_separator(text[pos])) ++pos;
    if (pos > start) out.push_back(text.substr(start, pos - start));
  }
  return out;
}

bool has_parent(const fs::path& p) { return !p.empty() && p.has_relative_path(); }

}  // namespace

fs::path strip_verbatim_prefix(const fs::path& path) {
  constexpr std::string_view prefix = "\\\\?\\";
  const std::string& native = path.native();
  if (!native.starts_with(prefix)) return path;
  const std::string text = decode_utf8_lossy(native);
  const std::string_view rest = std::string_view(text).substr(prefix.size());
  if (rest.size() >= 4 && (rest[0] == 'U' || rest[0] == 'u') && (rest[1] == 'N' || rest[1] == 'n') &&
      (rest[2] == 'C' || rest[2] == 'c') && rest[3] == '\\') {
    return fs::path("\\\\" + std::string(rest.substr(4)));
  }
  if (rest.size() >= 3 && rest[1] == ':' && rest[2] == '\\') return fs::path(std::string(rest));
  return path;
}

fs::path canonical_display_path(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  return strip_verbatim_prefix(ec ? path : resolved);
}

bool same_path(const fs::path& a, const fs::path& b) {
  if (!has_parent(a) || !has_parent(b)) return false;
  const fs::path pa = canonical_display_path(a.parent_path());
  const fs::path pb = canonical_display_path(b.parent_path());
  if (pa.is_absolute() != pb.is_absolute()) return false;
  return components(pa.native()) == components(pb.native());
}

std::vector<fs::path> search_path_folders() {
  std::vector<fs::path> folders;
  const char* path = std::getenv("PATH");
  if (!path) return folders;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    folders.emplace_back(std::string(rest.substr(0, colon)));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return folders;
}

std::optional<fs::path> find_in_search_path(const std::vector<fs::path>& folders, std::string_view name,
                                            const std::function<bool(const fs::path&)>& usable) {
  for (const auto& folder : folders) {
    if (folder.empty() || !folder.is_absolute()) continue;
    fs::path candidate = folder / name;
    if (usable(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace velmaro::core
