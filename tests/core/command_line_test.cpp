#include "core/command_line.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

TEST(QuoteDisplayArg, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain", "plain"},
      {"--max-size=1024", "--max-size=1024"},
      {"it's mine", "\"it's mine\""},
      {"don't", "\"don't\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\Program Files\\scrcpy\\adb.exe", "\"C:\\Program Files\\scrcpy\\adb.exe\""},
      {"back\\slash", "back\\slash"},
      {"tab\there", "\"tab\there\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"no\u00a0break", "\"no\u00a0break\""},
      {"ideo\u3000space", "\"ideo\u3000space\""},
      {"caf\u00e9", "caf\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_display_arg(c.in), c.out) << c.in;
}

TEST(DisplayCommandLine, JoinsQuotedPieces) {
  std::vector<std::string> args{"-s", "192.168.1.5:5555", "shell", "echo hi"};
  EXPECT_EQ(display_command_line("/usr/bin/adb", args), "/usr/bin/adb -s 192.168.1.5:5555 shell \"echo hi\"");
  EXPECT_EQ(display_command_line("/opt/my tools/adb", std::vector<std::string>{}), "\"/opt/my tools/adb\"");
  EXPECT_EQ(display_command_line("adb", {"push", ""}), "adb push \"\"");
}

}  // namespace
}  // namespace velmaro
