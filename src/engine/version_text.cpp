#include "engine/version_text.h"

#include <limits>

#include <re2/re2.h>

namespace velmaro::inline engine {

namespace {

// One dot-separated part as an unsigned 32-bit number; anything else is 0.
std::uint32_t read_version_part(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::string> first_group(std::string_view text, const RE2& pattern) {
  std::string group;
  if (!RE2::PartialMatch(text, pattern, &group)) return std::nullopt;
  return group;
}

}  // namespace

bool version_at_least(std::string_view version, std::uint32_t major, std::uint32_t minor) {
  const std::size_t first_dot = version.find('.');
  const std::string_view major_text = version.substr(0, first_dot);
  std::string_view minor_text;
  if (first_dot != std::string_view::npos) {
    const std::string_view rest = version.substr(first_dot + 1);
    minor_text = rest.substr(0, rest.find('.'));
  }
  const std::uint32_t have_major = read_version_part(major_text);
  const std::uint32_t have_minor = read_version_part(minor_text);
  if (have_major == major) return have_minor >= minor;
  return have_major > major;
}

std::optional<std::string> parse_adb_version(std::string_view output) {
  static const RE2 pattern(R"((?im)^Version\s+([^\s]+))");
  return first_group(output, pattern);
}

std::optional<std::string> parse_scrcpy_version(std::string_view output) {
  static const RE2 pattern(R"((?i)scrcpy\s+([0-9]+\.[0-9]+(?:\.[0-9]+)?))");
  return first_group(output, pattern);
}

}  // namespace velmaro::engine
