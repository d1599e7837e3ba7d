#pragma once

// PNG files made in the test, byte by byte, so that no image library is
// needed to build the fixtures of the one that decodes them.

#include <cstdint>
#include <functional>
#include <string>

namespace velmaro::testing {

enum class PngColour : std::uint8_t { Grey = 0, Rgb = 2, Rgba = 6 };

// A valid 8-bit PNG; `pixel(x, y, channel)` gives each sample. The image data
// is stored uncompressed (deflate "stored" blocks).
std::string make_png(std::uint32_t width, std::uint32_t height, PngColour colour,
                     const std::function<std::uint8_t(std::uint32_t, std::uint32_t, int)>& pixel);

// An RGBA test picture: red rising left to right, green top to bottom, blue
// constant, alpha half.
std::string make_rgba_png(std::uint32_t width, std::uint32_t height);

// Signature and header chunk only, claiming `width` × `height`: a file that
// lies about its size.
std::string png_header_only(std::uint32_t width, std::uint32_t height);

}  // namespace velmaro::testing
