#include "core/command_line.h"

#include "core/unicode.h"

namespace velmaro::inline core {

namespace {

bool needs_quotes(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = 0;
    if (!next_code_point(text, pos, c)) continue;
    if (c == U'"' || c == U'\'' || is_white_space(c)) return true;
  }
  return false;
}

template <class Range>
std::string join_display(std::string_view program, const Range& args) {
  std::string out = quote_display_arg(program);
  for (const auto& arg : args) {
    out += ' ';
    out += quote_display_arg(arg);
  }
  return out;
}

}  // namespace

std::string quote_display_arg(std::string_view arg) {
  if (arg.empty()) return "\"\"";
  if (!needs_quotes(arg)) return std::string(arg);
  std::string out;
  out.reserve(arg.size() + 2);
  out += '"';
  for (char ch : arg) {
    if (ch == '"') out += '\\';
    out += ch;
  }
  out += '"';
  return out;
}

std::string display_command_line(std::string_view program, std::span<const std::string> args) {
  return join_display(program, args);
}

std::string display_command_line(std::string_view program, std::initializer_list<std::string_view> args) {
  return join_display(program, args);
}

}  // namespace velmaro::core
