/*
 * Decodes, checks, repairs and trims UTF-8 without using a locale. One strict decoder settles what
 * is well formed, and the prefix check, the lossy repair and the trimming rest on it. The repair
 * alternates between replacing a broken sequence and copying the next valid stretch.
 */
#include "core/unicode.h"

#include <cstdint>
#include <cstring>

namespace velmaro::inline core {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool next_code_point(std::string_view s, std::size_t& pos, char32_t& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Read without a bounds check, so callers must pass pos < s.size().
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    out = b0;
    ++pos;
    return true;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // C0 and C1 could only start overlong forms of ASCII, so they fall to the last branch, as do
  // stray continuation bytes and F5 and above.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2; cp = b0 & 0x1F; min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3; cp = b0 & 0x0F; min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4; cp = b0 & 0x07; min = 0x10000;
  } else {
    ++pos;
    return false;
  }
  if (pos + len > s.size()) {
    ++pos;
    return false;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return false;
    }
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, values past U+10FFFF and surrogates: E0 80 80 yields 0, below the
  // minimum of 0x800 for three bytes.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return false;
  }
  pos += len;
  out = cp;
  return true;
}

// Does not check c, which must be a Unicode scalar value for the output to be valid UTF-8.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t valid_utf8_prefix(std::string_view bytes) {
  const std::size_t size = bytes.size();
  std::size_t pos = 0;
  while (pos < size) {
    // Tool output is mostly ASCII: skip it eight bytes at a time.
    while (pos + 8 <= size) {
      std::uint64_t word;
      // Copied because the position may not be aligned for a 64-bit read.
      std::memcpy(&word, bytes.data() + pos, 8);
      // A set top bit marks a non-ASCII byte, whatever the byte order; the code below then finds
      // its exact place.
      if (word & 0x8080808080808080ULL) break;
      pos += 8;
    }
    if (pos == size) break;
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t next = pos;
    char32_t cp = 0;
    if (!next_code_point(bytes, next, cp)) return pos;
    pos = next;
  }
  return size;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::size_t pos = valid_utf8_prefix(bytes);
  if (pos == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  out.append(bytes.substr(0, pos));
  while (pos < bytes.size()) {
    // `pos` starts an invalid sequence. One U+FFFD per maximal invalid
    // prefix: swallow continuation bytes that belonged to the broken sequence.
    const std::size_t start = pos++;
    // E2 82 41 gives one U+FFFD and then "A", while in 82 82 each stray byte gets its own.
    while (pos < bytes.size() && pos - start < 4 &&
           (static_cast<unsigned char>(bytes[pos]) & 0xC0) == 0x80 &&
           static_cast<unsigned char>(bytes[start]) >= 0xC2) {
      ++pos;
    }
    append_utf8(out, 0xFFFD);
    // May be 0 when another broken sequence follows; the loop still advances through the increment
    // above.
    const std::size_t valid = valid_utf8_prefix(bytes.substr(pos));
    out.append(bytes.substr(pos, valid));
    pos += valid;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    char32_t cp = 0;
    if (!next_code_point(text, next, cp) || !is_white_space(cp)) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the previous code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    char32_t cp = 0;
    // next != end catches a stray continuation byte after a blank: for 20 82 the step back lands
    // on the blank, which decodes to one byte, so trimming stops and both bytes stay.
    if (!next_code_point(text, next, cp) || next != end || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte characters lie outside A..Z, so valid UTF-8 stays valid and the length
    // is unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace velmaro::core
