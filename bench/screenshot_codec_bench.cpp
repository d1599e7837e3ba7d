// A 1080 × 2400 RGBA screenshot decoded and written as JPEG q80 and as WebP,
// through our re-encoding and through libvips alone, in the same run.
// Goal: our overhead under 10 % of libvips' own time; JPEG at most 150 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vips/vips8>

#include "device_ops/screenshot_codec.h"
#include "support/png_fixtures.h"

namespace {

using vips::VImage;

// A deflated PNG as a device sends it: gradients with some texture, so that it
// neither compresses to nothing nor is pure noise.
const std::string& device_png() {
  static const std::string png = [] {
    const std::string stored = velmaro::testing::make_png(
        1080, 2400, velmaro::testing::PngColour::Rgba, [](std::uint32_t x, std::uint32_t y, int c) {
          if (c == 3) return std::uint8_t{255};
          const double v = 127 + 60 * std::sin(x / 37.0 + c) + 60 * std::cos(y / 53.0 - c) + ((x * 7 + y * 13) % 9);
          return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        });
    VImage image = VImage::pngload_buffer(vips_blob_new(nullptr, stored.data(), stored.size()));
    VipsBlob* blob = image.pngsave_buffer(VImage::option()->set("compression", 6));
    std::size_t n = 0;
    const void* data = vips_blob_get(blob, &n);
    std::string out(static_cast<const char*>(data), n);
    vips_area_unref(VIPS_AREA(blob));
    return out;
  }();
  return png;
}

void ours(benchmark::State& state, velmaro::CaptureFormat format) {
  const std::string& png = device_png();
  velmaro::CaptureConfig capture;
  capture.format = format;
  capture.quality = velmaro::CaptureQuality::Balanced;  // q80
  for (auto _ : state) {
    auto out = velmaro::device_ops::reencode_screenshot(png, capture);
    if (!out) state.SkipWithError(out.error().text().c_str());
    benchmark::DoNotOptimize(out);
  }
}

void vips_alone(benchmark::State& state, bool webp) {
  const std::string& png = device_png();
  for (auto _ : state) {
    VipsBlob* in = vips_blob_new(nullptr, png.data(), png.size());
    VImage image = VImage::pngload_buffer(in).copy_memory();
    vips_area_unref(VIPS_AREA(in));
    VImage rgb = image.extract_band(0, VImage::option()->set("n", 3));
    VipsBlob* out = webp ? rgb.webpsave_buffer(VImage::option()->set("Q", 80))
                         : rgb.jpegsave_buffer(VImage::option()->set("Q", 80));
    benchmark::DoNotOptimize(out);
    vips_area_unref(VIPS_AREA(out));
  }
}

BENCHMARK_CAPTURE(ours, jpeg_q80, velmaro::CaptureFormat::Jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(vips_alone, jpeg_q80, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, webp_q80, velmaro::CaptureFormat::Webp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(vips_alone, webp_q80, true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
