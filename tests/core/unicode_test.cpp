#include "core/unicode.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(DecodeUtf8Lossy, KeepsValidTextAndReplacesEachBrokenSequenceOnce) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const std::string ascii16 = "0123456789abcdef";
  const Case cases[] = {
      {"", ""},
      {ascii16 + ascii16 + "!", ascii16 + ascii16 + "!"},
      {"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {ascii16 + "\xFF" + ascii16, ascii16 + kFffd + ascii16},  // after a run of whole words
      {"abcdefg\xE2\x82\xAC" "abcdefgh", "abcdefg\xE2\x82\xAC" "abcdefgh"},  // across a word's end
      {"abcdefg\xE2\x82", "abcdefg" + kFffd},     // cut short at the end
      {"\xE2\x82" "abc", kFffd + "abc"},           // cut short before ASCII
      {"\x80\x80", kFffd + kFffd},                 // lone continuation bytes
      {"\xC0\xAF", kFffd + kFffd},                 // overlong: no sequence starts at C0
      {"\xE0\x80\xAF", kFffd},                      // overlong three-byte form
      {"\xED\xA0\x80", kFffd},                      // a surrogate
      {"\xF4\x90\x80\x80", kFffd},                  // above U+10FFFF
      {"\xF5\x80\x80", kFffd},                      // F5 starts none, but takes its continuation bytes
      {"\xF0\x9F\x98\x80\x80", "\xF0\x9F\x98\x80" + kFffd},
      {"a\xFF" "b\xFE" "c", "a" + kFffd + "b" + kFffd + "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.expected);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.expected);
    EXPECT_TRUE(is_valid_utf8(decode_utf8_lossy(c.bytes)));
  }
}

// The decoder one code point at a time, as it was before the word-wise fast
// path: every input must come out the same.
std::string decode_by_code_points(std::string_view bytes) {
  std::string out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    char32_t cp = 0;
    if (next_code_point(bytes, pos, cp)) {
      out.append(bytes.substr(start, pos - start));
      continue;
    }
    while (pos < bytes.size() && pos - start < 4 && (static_cast<unsigned char>(bytes[pos]) & 0xC0) == 0x80 &&
           static_cast<unsigned char>(bytes[start]) >= 0xC2) {
      ++pos;
    }
    append_utf8(out, 0xFFFD);
  }
  return out;
}

TEST(DecodeUtf8Lossy, TheFastPathAgreesWithDecodingCodePointByCodePoint) {
  // Mostly ASCII with UTF-8 pieces and stray bytes, at every offset in a word.
  const std::vector<std::string> pieces = {"a", "bcdefgh", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80",
                                           "\xC3", "\xE2\x82", "\xFF", "\xED\xA0\x80", "\n"};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int count = round % 24;
    for (int i = 0; i < count; ++i) bytes += pieces[pick(random)];
    ASSERT_EQ(decode_utf8_lossy(bytes), decode_by_code_points(bytes)) << ::testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace velmaro
