/*
 * Validates a PNG byte string without decoding its pixels. check_png tests the signature, the
 * header and the size caps, then walks the chunks from offset 8 to IEND, checking lengths and
 * CRCs; the first test that fails returns its reason. Each length check comes before the reads it
 * covers, so the order of the tests matters.
 */
#include "device_ops/png_header.h"

#include <fmt/format.h>
#include <zlib.h>

namespace velmaro::device_ops {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

// The caller makes sure that four bytes exist from `at` on. The bytes 00 00 04 38 give 1080.
// Without the unsigned cast, a byte of 0x80 or more could sign-extend and overwrite the higher
// bits.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

}  // namespace

bool has_png_signature(std::string_view bytes) { return bytes.size() >= 8 && bytes.substr(0, 8) == kSignature; }

Result<PngSize> check_png(std::string_view bytes) {
  if (!has_png_signature(bytes)) return AppError::message("not a PNG file");
  if (bytes.size() < 24 || big_endian(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR") {
    return AppError::message("the PNG has no image header");
  }
  const PngSize size{big_endian(bytes, 16), big_endian(bytes, 20)};
  if (size.width == 0 || size.height == 0) {
    return AppError::message(fmt::format("the PNG header gives an empty image ({} × {})", size.width, size.height));
  }
  // Both caps count: 16384 × 16384 passes the side test, but its 268435456 pixels exceed the
  // 67108864 allowed.
  if (size.width > kMaxScreenshotSide || size.height > kMaxScreenshotSide ||
      std::uint64_t{size.width} * size.height > kMaxScreenshotPixels) {
    return AppError::message(fmt::format("the image claims {} × {} pixels, more than any device screen has",
                                         size.width, size.height));
  }
  // IHDR data: width (4) | height (4) | bit depth (1) | colour type (1) | …
  if (bytes.size() >= 25 && static_cast<unsigned char>(bytes[24]) > kMaxScreenshotBitDepth) {
    return AppError::message(fmt::format("the PNG uses {} bits per sample; a device screenshot uses {}",
                                         static_cast<unsigned char>(bytes[24]), kMaxScreenshotBitDepth));
  }
  // Chunks: length (4) | type (4) | data | CRC of type and data (4).
  std::size_t at = 8;
  bool image_data = false;
  for (;;) {
    // An empty chunk still takes 12 bytes. `at` never passes the end, so the subtraction cannot
    // wrap.
    if (bytes.size() - at < 12) return AppError::message("the PNG file is truncated");
    const std::uint32_t length = big_endian(bytes, at);
    // Subtracting avoids a sum that a huge length could overflow. An input of just 24 bytes stops
    // here: its length of 13 exceeds 24 - 8 - 12 = 4.
    if (length > bytes.size() - at - 12) return AppError::message("the PNG file is truncated");
    const std::string_view typed = bytes.substr(at + 4, 4 + std::size_t{length});
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
    if (crc != big_endian(bytes, at + 8 + length)) {
      return AppError::message(fmt::format("the PNG chunk {} is damaged", typed.substr(0, 4)));
    }
    const std::string_view type = typed.substr(0, 4);
    if (type == "IDAT") image_data = true;
    // Bytes after IEND are not looked at.
    if (type == "IEND") break;
    at += 12 + std::size_t{length};
  }
  if (!image_data) return AppError::message("the PNG file has no image data");
  return size;
}

}  // namespace velmaro::device_ops
