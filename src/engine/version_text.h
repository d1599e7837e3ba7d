#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmaro::inline engine {

// Whether a version text such as "3.1.2" is at least major.minor. Parts after
// the second are ignored; a missing or unreadable part counts as 0, so "3"
// is 3.0 and "x.9" is 0.9.
bool version_at_least(std::string_view version, std::uint32_t major, std::uint32_t minor);

// The version in the output of `adb version` (stdout, a line feed, stderr):
//   Android Debug Bridge version 1.0.41
//   Version 29.0.6-debian            -> "29.0.6-debian"
std::optional<std::string> parse_adb_version(std::string_view output);

// The version in the output of `scrcpy --version`:
//   scrcpy 2.7 <https://github.com/Genymobile/scrcpy>   -> "2.7"
std::optional<std::string> parse_scrcpy_version(std::string_view output);

}  // namespace velmaro::engine
