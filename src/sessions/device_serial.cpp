/*
 * Removes stray characters before it looks for a scheme, so a prefix broken up by a space or
 * control character is whole again when it is compared.
 */
#include "sessions/device_serial.h"

#include <array>

#include "core/text_sanitizers.h"

namespace velmaro::inline sessions {

std::string sanitize_device_serial(std::string_view serial) {
  std::string out = strip_space_and_control_chars(serial);
  static constexpr std::array<std::string_view, 3> kPrefixes = {"adb://", "tcp://", "usb://"};
  for (std::string_view prefix : kPrefixes) {
    if (out.starts_with(prefix)) {
      out.erase(0, prefix.size());
      break;
    }
  }
  return out;
}

}  // namespace velmaro::sessions
