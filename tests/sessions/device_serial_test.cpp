/*
 * Checks that pasted device serials lose surrounding blanks, invisible characters and one leading
 * scheme prefix, while other text stays unchanged.
 */
#include "sessions/device_serial.h"

#include <string>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

TEST(SanitizeDeviceSerial, CleansPastedSerials) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Some literals are split after an escape because a hex escape would otherwise swallow following
  // digits, as in "\x8B" before "192".
  const Case cases[] = {
      {" adb://emulator-5554 ", "emulator-5554"},
      {"ADB://x", "ADB://x"},  // only the lower-case prefixes are cut
      {"usb://", ""},
      {"tcp://adb://x", "adb://x"},  // one prefix at most
      {"\xE2\x80\x8B" "192.168.1.20:5555\r\n", "192.168.1.20:5555"},
      {"R5C\tT20\xEF\xBB\xBF" "X", "R5CT20X"},
      {"adb:/x", "adb:/x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_device_serial(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace velmaro
