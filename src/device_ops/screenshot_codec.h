#pragma once

// Screenshot decoding and encoding: the one place that uses libvips. CPU-heavy
// (a 1080 × 2400 PNG takes about 100 ms to decode): call from the CPU pool.

#include <string>
#include <string_view>

#include "config/app_config.h"
#include "core/result.h"
#include "core/shell.h"

namespace velmaro::device_ops {

// Decodes the device's PNG (the PNG loader only, after the header's size is
// checked against the caps), scales it down to `maxWidth` with Lanczos3, and
// encodes it as the configured format. Errors are Message cases:
// "Could not decode screenshot: {}" or "Could not encode screenshot: {}".
Result<std::string> reencode_screenshot(std::string_view png, const CaptureConfig& capture);

// The PNG as 8-bit RGBA at its full size, for the PC clipboard.
// "Could not decode screenshot: {}" on failure.
Result<RgbaImage> decode_screenshot_rgba(std::string_view png);

}  // namespace velmaro::device_ops
