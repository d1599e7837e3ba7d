/*
 * Checks how a program's captured output is reduced to a short exit explanation, and how arguments
 * are rendered as one quoted list. The summary tests feed stderr and stdout lines in together; the
 * last two pin the error-word matching and the escaping on their own.
 */
#include "sessions/session_report.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

using Lines = std::vector<std::string>;

TEST(SummarizeExitOutput, PicksTheLinesThatExplainTheExit) {
  struct Case {
    std::string name;
    Lines stderr_lines;
    Lines stdout_lines;
    std::optional<std::string> expected;
  };
  // In the first case four lines look like errors and only the last three are kept, so "ERROR:
  // two" drops out. Stdout counts only when stderr has nothing but blanks.
  const Case cases[] = {
      {"error-like lines nearest the end, in their order",
       {"one", "ERROR: two", "three", "unable to four", "Could not five", "six failed", "seven"},
       {},
       "unable to four | Could not five | six failed"},
      {"no error-like line: the last three",
       {"a", "b", "  c  ", "d"},
       {"ignored"},
       "b | c | d"},
      {"blank stderr falls back to stdout",
       {"  ", "\t"},
       {"s1", "s2", "s3", "s4", "s5"},
       "s3 | s4 | s5"},
      {"nothing printed", {}, {}, std::nullopt},
      {"only blanks everywhere", {" "}, {"", "  "}, std::nullopt},
      {"fewer than three", {"only"}, {}, "only"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summarize_exit_output(c.stderr_lines, c.stdout_lines), c.expected) << c.name;
  }
}

TEST(SummarizeExitOutput, CutsAt800CharactersNotBytes) {
  const std::string line(900, 'x');
  EXPECT_EQ(summarize_exit_output({line}, {}), std::string(800, 'x') + "\xE2\x80\xA6");
  std::string wide;
  for (int i = 0; i < 801; ++i) wide += "\xC3\xA9";  // é, two bytes each
  // 801 characters are cut to 800, which is 1600 bytes; the ellipsis comes on top of the limit.
  auto cut = summarize_exit_output({wide}, {});
  ASSERT_TRUE(cut);
  EXPECT_EQ(*cut, wide.substr(0, 1600) + "\xE2\x80\xA6");
  EXPECT_EQ(summarize_exit_output({std::string(800, 'y')}, {}), std::string(800, 'y'));
}

TEST(IsErrorLikeLine, Words) {
  EXPECT_TRUE(is_error_like_line("ERROR: x"));
  EXPECT_TRUE(is_error_like_line("Server connection FAILED"));
  EXPECT_TRUE(is_error_like_line("could NOT connect"));
  EXPECT_TRUE(is_error_like_line("Unable"));
  EXPECT_FALSE(is_error_like_line("WARN: slow"));
  // Two spaces break the phrase.
  EXPECT_FALSE(is_error_like_line("could  not"));
}

TEST(DebugArgumentList, QuotesAndEscapes) {
  EXPECT_EQ(debug_argument_list({}), "[]");
  // A lone 0xFF is not valid UTF-8 and becomes the replacement character.
  EXPECT_EQ(debug_argument_list({"--serial", "a \"b\"", "c\\d", "e\nf\t\x01", "\xC3\xA9", "\xFF"}),
            "[\"--serial\", \"a \\\"b\\\"\", \"c\\\\d\", \"e\\nf\\t\\u{1}\", \"\xC3\xA9\", \"\xEF\xBF\xBD\"]");
}

}  // namespace
}  // namespace velmaro
