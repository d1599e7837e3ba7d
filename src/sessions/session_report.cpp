/*
 * Turns a finished session's captured lines and its argument list into short readable text.
 * summarize_exit_output chooses one stream, drops blank lines, picks up to three and cuts the
 * joined result to length. debug_argument_list quotes arguments through the escaper below. Nothing
 * here keeps state or does input or output, so the functions can be called from any thread.
 */
#include "sessions/session_report.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "core/unicode.h"

namespace velmaro::inline sessions {

namespace {

constexpr std::size_t kSummaryLines = 3;
constexpr std::size_t kSummaryMaxChars = 800;

// Relies on next_code_point moving `pos` forward even when it fails; otherwise a bad byte would
// loop forever. Such a byte comes out as U+FFFD.
void append_utf8_escaped(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    char32_t c = 0;
    if (!next_code_point(text, pos, c)) {
      append_utf8(out, 0xFFFD);
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          out.append(text.substr(start, pos - start));
        }
    }
  }
}

}  // namespace

bool is_error_like_line(std::string_view line) {
  std::string lower(line);
  // Touches only the bytes A to Z, so UTF-8 sequences pass through unchanged and the locale plays
  // no part.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view word : {"error", "failed", "could not", "unable"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> summarize_exit_output(const std::vector<std::string>& stderr_lines,
                                                 const std::vector<std::string>& stdout_lines) {
  // Blank lines do not count as text, so a standard error of empty lines still falls back to
  // standard output.
  const bool stderr_has_text = std::any_of(stderr_lines.begin(), stderr_lines.end(),
                                           [](const std::string& l) { return !is_blank(l); });
  const std::vector<std::string>& source = stderr_has_text ? stderr_lines : stdout_lines;
  std::vector<std::string> lines;
  for (const auto& line : source) {
    std::string_view trimmed = trim_white_space(line);
    if (!trimmed.empty()) lines.emplace_back(trimmed);
  }
  if (lines.empty()) return std::nullopt;

  std::vector<std::string> picked;
  for (auto it = lines.rbegin(); it != lines.rend() && picked.size() < kSummaryLines; ++it) {
    if (is_error_like_line(*it)) picked.push_back(*it);
  }
  std::reverse(picked.begin(), picked.end());
  if (picked.empty()) {
    // With five lines `from` is 2 and the last three stay. The size test keeps the unsigned
    // subtraction from wrapping on shorter lists.
    const std::size_t from = lines.size() > kSummaryLines ? lines.size() - kSummaryLines : 0;
    picked.assign(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
  }
  std::string summary = join_lines(picked, " | ");

  // Counts code points, not bytes, so the cut never lands inside a UTF-8 character.
  std::size_t pos = 0;
  std::size_t chars = 0;
  while (pos < summary.size() && chars < kSummaryMaxChars) {
    char32_t c = 0;
    next_code_point(summary, pos, c);
    ++chars;
  }
  // Text is left over only when the limit stopped the loop; exactly 800 characters pass uncut, and
  // a cut text has 801 with the ellipsis.
  if (pos < summary.size()) {
    summary.resize(pos);
    summary += "\xE2\x80\xA6";  // …
  }
  return summary;
}

std::string debug_argument_list(const std::vector<std::string>& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    append_utf8_escaped(out, args[i]);
    out += '"';
  }
  out += ']';
  return out;
}

std::string join_lines(const std::vector<std::string>& lines, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += separator;
    out += lines[i];
  }
  return out;
}

}  // namespace velmaro::sessions
