/*
 * Checks how version strings are compared with a minimum and how versions are picked out of the
 * text adb and scrcpy print.
 */
#include "engine/version_text.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

TEST(VersionAtLeast, ComparesMajorThenMinor) {
  struct Case {
    std::string version;
    std::uint32_t major, minor;
    bool expected;
  };
  // Parts compare as numbers, so 2.10 is above 2.9. A part that is missing, is not a plain number
  // or does not fit 32 bits counts as 0: "3.1x" compares as 3.0 and fails against 3.1, while ""
  // still meets 0.0.
  const Case cases[] = {
      {"3.1.2", 3, 0, true},   {"2.7", 3, 0, false},       {"10.0", 5, 0, true},
      {"3", 3, 0, true},       {"x.9", 2, 0, false},       {"3.0", 3, 1, false},
      {"+3.+1", 3, 1, true},   {"3.1x", 3, 1, false},      {"4294967296.0", 1, 0, false},
      {"4294967295.0", 5, 0, true}, {"", 0, 0, true},      {"2.10", 2, 9, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(version_at_least(c.version, c.major, c.minor), c.expected)
        << c.version << " >= " << c.major << "." << c.minor;
  }
}

TEST(ParseVersions, ReadsWhatTheProgramsPrint) {
  EXPECT_EQ(parse_adb_version("Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\nInstalled as /usr/bin/adb\n"),
            "29.0.6-debian");
  EXPECT_EQ(parse_adb_version("\nversion 34.0.5"), "34.0.5");  // case-insensitive, any line
  EXPECT_EQ(parse_adb_version("Android Debug Bridge version 1.0.41\n"), std::nullopt);  // not at a line start

  EXPECT_EQ(parse_scrcpy_version("scrcpy 2.7 <https://github.com/Genymobile/scrcpy>\n"), "2.7");
  EXPECT_EQ(parse_scrcpy_version("\nSCRCPY 3.1.2\n"), "3.1.2");
  EXPECT_EQ(parse_scrcpy_version("scrcpy v3\n"), std::nullopt);
  // At most three parts are taken, so the fourth is dropped; "v3" above gives nothing.
  EXPECT_EQ(parse_scrcpy_version("scrcpy 3.1.2.4"), "3.1.2");
}

}  // namespace
}  // namespace velmaro
