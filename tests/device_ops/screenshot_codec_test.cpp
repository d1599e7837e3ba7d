// Decoding the device's PNG and writing the configured format, with the
// checks made before anything is allocated.

#include <gtest/gtest.h>
#include <zlib.h>

#include "device_ops/png_header.h"
#include "device_ops/screenshot_codec.h"
#include "support/png_fixtures.h"

namespace velmaro::device_ops {
namespace {

using testing::PngColour;

// Reads the big-endian numbers PNG uses: the bytes 00 00 00 28 give 40. Each char is first cast to
// uint8_t because a signed char such as 0xFF would otherwise spread its sign over the upper bits.
std::uint32_t be32(const std::string& b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

struct PngFacts {
  std::uint32_t width, height;
  int colour_type;
};
PngFacts facts(const std::string& png) {
  EXPECT_TRUE(has_png_signature(png));
  // The header's data starts at 16, after the 8-byte signature, a 4-byte length and the 4-byte
  // chunk type. Width is at 16, height at 20, bit depth at 24 and colour type at 25.
  return {be32(png, 16), be32(png, 20), std::uint8_t(png[25])};
}

// Leaves the other capture settings at their defaults. Without max_width the image keeps its size.
CaptureConfig capture(CaptureFormat format, std::optional<std::uint32_t> max_width = std::nullopt) {
  CaptureConfig c;
  c.format = format;
  c.max_width = max_width;
  return c;
}

TEST(ReencodeScreenshot, PngKeepsTheColourTypeAndScalesByMaxWidth) {
  const std::string rgba = testing::make_rgba_png(40, 20);
  auto same = reencode_screenshot(rgba, capture(CaptureFormat::Png));
  ASSERT_TRUE(same) << same.error().display();
  EXPECT_NE(*same, rgba);  // a fresh encoding, not the device's bytes
  auto f = facts(*same);
  EXPECT_EQ(f.width, 40u);
  EXPECT_EQ(f.height, 20u);
  EXPECT_EQ(f.colour_type, 6);  // RGBA keeps its alpha

  auto scaled = reencode_screenshot(rgba, capture(CaptureFormat::Png, 15));
  ASSERT_TRUE(scaled) << scaled.error().display();
  f = facts(*scaled);
  EXPECT_EQ(f.width, 15u);
  EXPECT_EQ(f.height, 8u);  // 7.5 rounds away from zero

  auto wide = reencode_screenshot(testing::make_rgba_png(300, 1), capture(CaptureFormat::Png, 100));
  ASSERT_TRUE(wide) << wide.error().display();
  // The exact height would be 100/300 of a pixel and would round to 0, which is no valid image, so
  // it is held at 1.
  EXPECT_EQ(facts(*wide).height, 1u);

  const std::string grey =
      testing::make_png(8, 4, PngColour::Grey, [](std::uint32_t x, std::uint32_t, int) { return std::uint8_t(x * 30); });
  auto g = reencode_screenshot(grey, capture(CaptureFormat::Png));
  ASSERT_TRUE(g) << g.error().display();
  // Colour type 0 is greyscale: the image was not widened to RGB on the way.
  EXPECT_EQ(facts(*g).colour_type, 0);
}

TEST(ReencodeScreenshot, JpegAndWebpAreWrittenFromRgb) {
  // One source has alpha and the other a single channel, so both kinds of conversion to RGB are
  // run for each format.
  for (const std::string& png : {testing::make_rgba_png(64, 48),
                                 testing::make_png(16, 16, PngColour::Grey,
                                                   [](std::uint32_t, std::uint32_t y, int) { return std::uint8_t(y); })}) {
    auto jpeg = reencode_screenshot(png, capture(CaptureFormat::Jpeg));
    ASSERT_TRUE(jpeg) << jpeg.error().display();
    EXPECT_EQ(jpeg->substr(0, 3), std::string("\xFF\xD8\xFF", 3));
    auto webp = reencode_screenshot(png, capture(CaptureFormat::Webp, 32));
    ASSERT_TRUE(webp) << webp.error().display();
    EXPECT_EQ(webp->substr(0, 4), "RIFF");
    // A WebP file is a RIFF container: bytes 4 to 7 hold its size, which is why the second tag is
    // read at 8.
    EXPECT_EQ(webp->substr(8, 4), "WEBP");
  }
}

TEST(ReencodeScreenshot, RefusesWhatIsNotASoundPng) {
  const std::string good = testing::make_rgba_png(32, 32);
  std::string wrong_signature = good;
  wrong_signature[1] = 'Q';
  // The same image claiming 16 bits per sample (its CRC made to match).
  std::string deep = good;
  // Offset 24 is the bit depth in the header.
  deep[24] = 16;
  // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12. It is
  // stored right behind them at 29, high byte first. If it were not recomputed, the file could be
  // refused for its checksum and the depth check would go untested.
  const auto crc = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(deep.data() + 12), 17));
  for (int i = 0; i < 4; ++i) deep[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  std::string bad_crc = good;
  // XOR with a non-zero mask changes the byte whatever it held.
  bad_crc[60] ^= 0x55;  // inside the image data
  struct Case {
    const char* why;
    std::string bytes;
    std::string reason;  // part of the message after the prefix
  };
  // The sizes pick out separate checks. 16384 × 16384 passes the limit per side but makes
  // 268435456 pixels, so the total must be capped as well. 1080 × 2400 passes both caps, so the
  // missing image data is what gets reported.
  const Case cases[] = {
      {"nothing", "", "not a PNG file"},
      {"text instead of a PNG", "error: closed\n", "not a PNG file"},
      {"a wrong signature", wrong_signature, "not a PNG file"},
      {"a header claiming 100000 x 100000", testing::png_header_only(100000, 100000),
       "the image claims 100000 × 100000 pixels, more than any device screen has"},
      {"a header within the side cap but too many pixels", testing::png_header_only(16384, 16384),
       "more than any device screen has"},
      {"an empty image", testing::png_header_only(0, 10), "empty image"},
      {"16 bits per sample", deep, "the PNG uses 16 bits per sample; a device screenshot uses 8"},
      {"a truncated file", good.substr(0, good.size() / 2), "truncated"},
      {"a header and nothing else", testing::png_header_only(1080, 2400), "truncated"},
      {"damaged image data", bad_crc, "IDAT is damaged"},
  };
  for (const auto& c : cases) {
    auto out = reencode_screenshot(c.bytes, capture(CaptureFormat::Jpeg));
    ASSERT_FALSE(out) << c.why;
    EXPECT_EQ(out.error().kind(), AppError::Kind::Message) << c.why;
    EXPECT_EQ(out.error().text().rfind("Could not decode screenshot: ", 0), 0u) << c.why << ": " << out.error().text();
    EXPECT_NE(out.error().text().find(c.reason), std::string::npos) << c.why << ": " << out.error().text();
    // The RGBA decoder must refuse the same inputs, as it is a second way in for device bytes.
    EXPECT_FALSE(decode_screenshot_rgba(c.bytes)) << c.why;
  }
}

TEST(DecodeScreenshotRgba, GivesFullSizeRgbaWhateverTheColourType) {
  auto rgba = decode_screenshot_rgba(testing::make_rgba_png(3, 2));
  ASSERT_TRUE(rgba) << rgba.error().display();
  EXPECT_EQ(rgba->width, 3u);
  EXPECT_EQ(rgba->height, 2u);
  ASSERT_EQ(rgba->pixels.size(), 3u * 2u * 4u);
  // Pixels lie row by row with 4 bytes each, so 4 * 2 is the red byte of the third and last pixel
  // in the first row.
  EXPECT_EQ(rgba->pixels[4 * 2 + 0], 255);  // red at the right edge
  EXPECT_EQ(rgba->pixels[3], 128);          // alpha kept

  auto grey = decode_screenshot_rgba(
      testing::make_png(2, 1, PngColour::Grey, [](std::uint32_t x, std::uint32_t, int) { return std::uint8_t(x ? 90 : 10); }));
  ASSERT_TRUE(grey) << grey.error().display();
  // Each grey value is repeated for red, green and blue, and alpha is filled with 255: 10 becomes
  // 10, 10, 10, 255.
  EXPECT_EQ(grey->pixels, (std::vector<std::uint8_t>{10, 10, 10, 255, 90, 90, 90, 255}));
}

}  // namespace
}  // namespace velmaro::device_ops
