#include "core/text_sanitizers.h"

#include <string>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

struct Case {
  std::string in;
  std::string out;
};

TEST(PercentEncodeComponent, Table) {
  const Case cases[] = {
      {"", ""},
      {"192.168.1.5:5555", "192.168.1.5%3A5555"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b/c?d#e%", "a%20b%2Fc%3Fd%23e%25"},
      {"\u00e9", "%C3%A9"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode_component(c.in), c.out) << c.in;
}

TEST(SanitizeWindowLabel, Table) {
  const Case cases[] = {
      {"192.168.1.5:5555", "192-168-1-5:5555"},
      {"emulator-5554", "emulator-5554"},
      {"a/b_c", "a/b_c"},
      {"caf\u00e9", "caf-"},
      {"x\xF0\x9F\x98\x80y", "x-y"},
      {"a b\tc", "a-b-c"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_window_label(c.in), c.out) << c.in;
}

TEST(StripControlChars, Table) {
  const Case cases[] = {
      {"plain text", "plain text"},
      {"a\tb\nc\rd", "abcd"},
      {std::string("a\0b", 3), "ab"},
      {"esc\x1b[0m", "esc[0m"},
      {"del\x7f", "del"},
      {"c1\u0085\u009f|", "c1|"},
      {"no\u00a0break", "no\u00a0break"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_control_chars(c.in), c.out) << c.in;
}

TEST(StripSpaceAndControlChars, CleansAPastedSerial) {
  const Case cases[] = {
      {"\u00a0R58M\t12\nAB\u200bC ", "R58M12ABC"},
      {"\ufeff192.168.1.5:5555\u3000", "192.168.1.5:5555"},
      {"caf\u00e9-\u2028x\u205f", "caf\u00e9-x"},
      {"emulator-5554", "emulator-5554"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_space_and_control_chars(c.in), c.out) << c.in;
}

TEST(EscapeInputText, Table) {
  const Case cases[] = {
      {" ", "%s"},
      {"hello world", "hello%sworld"},
      {"don't", "don\\'t"},
      {"a\nb", "a %s b"},
      {"a\r\nb", "a %s  %s b"},
      {"a\tb", "a\\\tb"},
      {"\"$&'();<>\\`|", "\\\"\\$\\&\\'\\(\\)\\;\\<\\>\\\\\\`\\|"},
      {"*?[]#~{}!", "\\*\\?\\[\\]\\#\\~\\{\\}\\!"},
      {"a=b,c.d/e:f@g+h%i^j-k_l", "a=b,c.d/e:f@g+h%i^j-k_l"},
      {"bell\x07", "bell\x07"},
  };
  for (const auto& c : cases) {
    auto r = escape_input_text(c.in);
    ASSERT_TRUE(r.ok()) << c.in;
    EXPECT_EQ(*r, c.out) << c.in;
  }
}

TEST(EscapeInputText, RefusesEmptyAndNonAscii) {
  auto empty = escape_input_text("");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), AppError::message("Clipboard is empty"));

  for (const char* text : {"caf\u00e9", "\x80", "ok \xF0\x9F\x98\x80"}) {
    auto r = escape_input_text(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), AppError::message("Android 'input text' only supports ASCII. Use scrcpy's clipboard "
                                           "shortcut for Unicode text."));
  }
}

TEST(SafeFileStem, Table) {
  const Case cases[] = {
      {"..", "device"},
      {"", "device"},
      {" \u00a0 ", "device"},
      {" \t ", "_"},
      {"192.168.1.5:5555", "192.168.1.5_5555"},
      {" ..My Phone.. ", "My Phone"},
      {"name. .", "name."},
      {"a\"b*c/d:e<f>g?h\\i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"tab\there\x7f", "tab_here_"},
      {"Pixel 8 caf\u00e9", "Pixel 8 caf\u00e9"},
      {std::string(200, 'x'), std::string(96, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_stem(c.in), c.out) << c.in;
}

TEST(SafeFileStem, CapsBytesAtACharacterBoundary) {
  std::string wide;
  for (int i = 0; i < 96; ++i) wide += "\xF0\x9F\x98\x80";  // 4 bytes each
  const std::string stem = safe_file_stem(wide);
  EXPECT_LE(stem.size(), kMaxFileStemBytes);
  EXPECT_EQ(stem.size() % 4, 0u);
  EXPECT_EQ(stem, wide.substr(0, stem.size()));
  EXPECT_GT(stem.size(), kMaxFileStemBytes - 4);

  std::string mixed = "a";
  for (int i = 0; i < 95; ++i) mixed += "\u00e9";  // 2 bytes each: 191 bytes, under the cap
  EXPECT_EQ(safe_file_stem(mixed + "zzz"), mixed);
}

TEST(QuoteDeviceShellArg, Table) {
  const Case cases[] = {
      {"", "''"},
      {"/sdcard/Download/My File.txt", "'/sdcard/Download/My File.txt'"},
      {"it's.txt", "'it'\\''s.txt'"},
      {"$HOME `x` \"q\"", "'$HOME `x` \"q\"'"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_device_shell_arg(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace velmaro
