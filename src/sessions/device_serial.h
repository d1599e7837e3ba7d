#pragma once

#include <string>
#include <string_view>

namespace velmaro::inline sessions {

// A device serial as the user pasted or typed it, made fit for adb and scrcpy:
// white space, control characters, U+200B and U+FEFF removed, then one
// leading "adb://", "tcp://" or "usb://" (lower case only) cut off.
//   " adb://emulator-5554 " -> "emulator-5554";  "tcp://adb://x" -> "adb://x"
std::string sanitize_device_serial(std::string_view serial);

}  // namespace velmaro::sessions
