/*
 * Rewrites free text for URLs, window labels, serials, device shells and file names. The filters
 * that judge whole characters share one decoding loop, while percent-encoding, input escaping and
 * quoting go byte by byte. No state is kept between calls, and each result is a new string.
 */
#include "core/text_sanitizers.h"

#include "core/unicode.h"

namespace velmaro::inline core {

namespace {

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_ascii_alnum(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Calls `fn(code_point, raw_bytes)` for each character; a malformed byte comes
// as U+FFFD with its one raw byte.
template <class Fn>
void for_each_char(std::string_view text, Fn&& fn) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    char32_t c = 0;
    // On failure c stays 0, so without the substitute a malformed byte would pass for a control
    // character. The decoder still moves pos by one, which keeps the loop going forward.
    if (!next_code_point(text, pos, c)) c = 0xFFFD;
    fn(c, text.substr(start, pos - start));
  }
}

std::string_view trim_dots(std::string_view text) {
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that the shift below gives an index of 0 to 15: byte 0xC3 becomes "%C3".
    const auto b = static_cast<unsigned char>(ch);
    if (is_ascii_alnum(b) || b == '-' || b == '.' || b == '_' || b == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

std::string sanitize_window_label(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_char(text, [&](char32_t c, std::string_view) {
    // Different texts can end up with the same label: "a.b" and "a b" both give "a-b".
    const bool keep = is_ascii_alnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    out += keep ? static_cast<char>(c) : '-';
  });
  return out;
}

std::string strip_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_char(text, [&](char32_t c, std::string_view raw) {
    // Appending the raw bytes keeps a malformed byte as it was instead of turning it into U+FFFD.
    if (!is_control(c)) out += raw;
  });
  return out;
}

std::string strip_space_and_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_char(text, [&](char32_t c, std::string_view raw) {
    // U+200B and U+FEFF lack the White_Space property, so they need tests of their own.
    if (!is_control(c) && !is_white_space(c) && c != 0x200B && c != 0xFEFF) out += raw;
  });
  return out;
}

Result<std::string> escape_input_text(std::string_view text) {
  if (text.empty()) return AppError::message("Clipboard is empty");
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      return AppError::message(
          "Android 'input text' only supports ASCII. Use scrcpy's clipboard shortcut for Unicode text.");
    }
  }
  // The device's shell splits words and expands patterns, so everything it
  // would act on is escaped, tab and the glob/brace/history characters included.
  static constexpr std::string_view kShellSpecial = "\"$&'();<>\\`|*?[]#~{}!\t";
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) {
    if (ch == ' ') {
      out += "%s";
    } else if (ch == '\n' || ch == '\r') {
      out += " %s ";
    } else if (kShellSpecial.find(ch) != std::string_view::npos) {
      out += '\\';
      out += ch;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string safe_file_stem(std::string_view text) {
  std::string replaced;
  replaced.reserve(text.size());
  for_each_char(text, [&](char32_t c, std::string_view raw) {
    const bool bad = is_control(c) || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' ||
                     c == '?' || c == '\\' || c == '|';
    if (bad) {
      replaced += '_';
    } else {
      // Re-encoding turns a malformed byte into a real U+FFFD, so the cutting loop below can
      // ignore the decoder's result.
      append_utf8(replaced, c);
    }
  });
  // Dots can hide behind white space and white space behind dots, hence the second trim: ". a"
  // ends as "a".
  const std::string_view trimmed = trim_white_space(trim_dots(trim_white_space(replaced)));
  if (trimmed.empty()) return "device";

  std::size_t pos = 0;
  std::size_t end = 0;
  for (int count = 0; count < 96 && pos < trimmed.size(); ++count) {
    char32_t c = 0;
    next_code_point(trimmed, pos, c);
    // end trails pos, so a character that would cross the limit is left out whole: of 3-byte
    // characters 66 fit (198 bytes), and the 67th would reach 201.
    if (pos > kMaxFileStemBytes) break;
    end = pos;
  }
  return std::string(trimmed.substr(0, end));
}

std::string quote_device_shell_arg(std::string_view text) {
  std::string out = "'";
  for (char ch : text) {
    if (ch == '\'') {
      // Nothing can be escaped inside single quotes, so this closes the run, adds an escaped quote
      // and opens a new run.
      out += "'\\''";
    } else {
      out += ch;
    }
  }
  out += '\'';
  return out;
}

}  // namespace velmaro::core
