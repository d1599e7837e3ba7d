#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmaro::inline core {

// True for every code point with the Unicode White_Space property.
bool is_white_space(char32_t c);

// Decodes one UTF-8 sequence at `pos`; returns false (and advances one byte)
// on a malformed sequence.
bool next_code_point(std::string_view text, std::size_t& pos, char32_t& out);

void append_utf8(std::string& out, char32_t c);

// Bytes as UTF-8, every malformed sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);
// The length of the longest prefix that is valid UTF-8.
std::size_t valid_utf8_prefix(std::string_view bytes);

// Strips White_Space code points from both ends (the text is UTF-8).
std::string_view trim_white_space(std::string_view text);

// Empty or only White_Space code points.
inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// A..Z to a..z, every other byte as it is: for matching the ASCII phrases tools print.
std::string ascii_lower(std::string_view text);

}  // namespace velmaro::core
