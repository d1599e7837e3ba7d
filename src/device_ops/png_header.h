#pragma once

// Checks on the PNG bytes a device hands over, made before anything is
// decoded or allocated.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velmaro::device_ops {

// At least 8 bytes, beginning with 89 50 4E 47 0D 0A 1A 0A.
bool has_png_signature(std::string_view bytes);

// The largest screenshot accepted: far beyond any device screen, far below
// what a forged header could make the decoder allocate.
inline constexpr std::uint32_t kMaxScreenshotSide = 16384;
inline constexpr std::uint64_t kMaxScreenshotPixels = 64ull * 1024 * 1024;
// Samples of at most 8 bits (screencap writes 8-bit RGBA), so a pixel takes
// at most 4 bytes.
inline constexpr int kMaxScreenshotBitDepth = 8;
// The largest PNG those caps allow: every pixel stored uncompressed, with a
// filter byte per row, deflate and zlib framing, IDAT chunks of 8 KiB and
// other chunks, all within the 2 MiB above the pixels. Device output beyond
// it is refused unread.
inline constexpr std::size_t kMaxScreenshotBytes = kMaxScreenshotPixels * 4 + 2 * 1024 * 1024;

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The width and height of the header chunk, when it is there and within the
// caps (sides, pixels, bit depth), and every chunk after it is whole, with a matching CRC, up to IEND
// (the decoder does not reliably report a truncated stream by itself). The
// error text is the reason alone, for "Could not decode screenshot: {}".
//   89 50 4E 47 0D 0A 1A 0A | 00 00 00 0D "IHDR" | width (4, big-endian) | height (4) | …
Result<PngSize> check_png(std::string_view bytes);

}  // namespace velmaro::device_ops
