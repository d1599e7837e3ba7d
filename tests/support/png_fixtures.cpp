/*
 * Builds PNG images in memory without an image or compression library. Pixels from a callback
 * become rows, the rows are wrapped in an uncompressed zlib stream, and that stream goes into a
 * chunk between the header and the end mark. The checksums are computed here, so decoders that
 * verify them accept the result.
 */
#include "support/png_fixtures.h"

#include <array>
#include <vector>

namespace velmaro::testing {

namespace {

std::uint32_t crc32(const std::string& bytes) {
  // Built once, on the first call, with the reflected CRC-32 polynomial that PNG uses.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put32(std::string& out, std::uint32_t v) {
  // Highest byte first, as PNG and the zlib checksum want it: 258 becomes 00 00 01 02.
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

std::string chunk(const std::string& kind, const std::string& data) {
  std::string out;
  // The length counts the data alone, while the CRC covers the kind and the data. An empty IEND
  // chunk is therefore 12 bytes, with length 0.
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = kind + data;
  out += body;
  put32(out, crc32(body));
  return out;
}

std::string header(std::uint32_t width, std::uint32_t height, std::uint8_t colour) {
  std::string ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  // Bit depth 8, the colour type, then 0 for compression, filter method and no interlacing.
  ihdr += std::string{8, static_cast<char>(colour), 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr);
}

// zlib stream of stored blocks.
std::string zlib_stored(const std::string& raw) {
  std::string out{'\x78', '\x01'};
  std::size_t pos = 0;
  // A stored block holds at most 65535 bytes, so 70000 bytes make one block of 65535 and a last
  // one of 4465. The loop runs at least once, so empty input still gets its final block.
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    out.push_back(last ? 1 : 0);
    // The length goes low byte first, followed by its complement: 4465 (0x1171) is written as 71
    // 11 8E EE.
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(~n & 0xFF));
    out.push_back(static_cast<char>((~n >> 8) & 0xFF));
    out.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the raw bytes, not over the block headers.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, (b << 16) | a);
  return out;
}

}  // namespace

std::string make_png(std::uint32_t width, std::uint32_t height, PngColour colour,
                     const std::function<std::uint8_t(std::uint32_t, std::uint32_t, int)>& pixel) {
  const int channels = colour == PngColour::Grey ? 1 : colour == PngColour::Rgb ? 3 : 4;
  std::string raw;
  // Each row is one filter byte plus its samples; a 2 by 3 RGB image takes 3 * (1 + 6) = 21 bytes.
  raw.reserve(static_cast<std::size_t>(height) * (1 + width * channels));
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (std::uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) raw.push_back(static_cast<char>(pixel(x, y, c)));
    }
  }
  // The enum value itself is written as the PNG colour type, so its numbers have to match the
  // format's.
  return header(width, height, static_cast<std::uint8_t>(colour)) + chunk("IDAT", zlib_stored(raw)) +
         chunk("IEND", "");
}

std::string make_rgba_png(std::uint32_t width, std::uint32_t height) {
  return make_png(width, height, PngColour::Rgba, [width, height](std::uint32_t x, std::uint32_t y, int c) {
    switch (c) {
      // Red rises from 0 at the left to 255 at the right; for width 5 it is 0, 63, 127, 191, 255.
      // A width of 1 divides by 1 instead of 0. Green does the same from top to bottom.
      case 0: return static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      case 1: return static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      case 2: return std::uint8_t{200};
      default: return std::uint8_t{128};
    }
  });
}

// Just the signature and the IHDR chunk, 33 bytes with colour type 6 (RGBA), so a huge size can be
// declared without making any pixels.
std::string png_header_only(std::uint32_t width, std::uint32_t height) { return header(width, height, 6); }

}  // namespace velmaro::testing
