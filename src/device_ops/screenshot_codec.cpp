#include "device_ops/screenshot_codec.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

#include <fmt/format.h>
#include <vips/vips8>

#include "device_ops/device_names.h"
#include "device_ops/model.h"
#include "device_ops/png_header.h"

namespace velmaro::device_ops {

namespace {

using vips::VImage;

void init_vips() {
  static std::once_flag once;
  std::call_once(once, [] {
    vips_init("velmaro");
    // The cache keys operations by their arguments, and our input blobs do
    // not own their bytes: a reused address must never find an old image.
    vips_cache_set_max(0);
    // Nothing but our own PNG loader is wanted; keep the untrusted loaders out.
    vips_block_untrusted_set(TRUE);
  });
}

AppError decode_error(std::string_view reason) {
  return AppError::message(fmt::format("Could not decode screenshot: {}", reason));
}

AppError encode_error(std::string_view reason) {
  return AppError::message(fmt::format("Could not encode screenshot: {}", reason));
}

std::string vips_reason(const vips::VError& e) {
  std::string text = e.what();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  vips_error_clear();
  return text.empty() ? std::string("unknown libvips error") : text;
}

// Decodes that run at once share a budget of pixels as large as the largest
// image allowed, so several images at the caps decode one after another
// instead of each taking its gigabyte together; ordinary screenshots still
// decode side by side. A decode waits (on the CPU pool) for its share.
class DecodeBudget {
 public:
  class Share {
   public:
    Share(DecodeBudget* budget, std::uint64_t pixels) : budget_(budget), pixels_(pixels) {}
    Share(Share&& other) noexcept : budget_(std::exchange(other.budget_, nullptr)), pixels_(other.pixels_) {}
    Share& operator=(Share&&) = delete;
    ~Share() {
      if (budget_) budget_->give_back(pixels_);
    }

   private:
    DecodeBudget* budget_;
    std::uint64_t pixels_;
  };

  Share take(std::uint64_t pixels) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return in_use_ == 0 || in_use_ + pixels <= kMaxScreenshotPixels; });
    in_use_ += pixels;
    return Share(this, pixels);
  }

 private:
  void give_back(std::uint64_t pixels) {
    {
      std::lock_guard lock(mutex_);
      in_use_ -= pixels;
    }
    freed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t in_use_ = 0;
};

DecodeBudget& decode_budget() {
  static DecodeBudget budget;
  return budget;
}

// The share of the budget for decoding `png`: its header's pixels (nothing
// for bytes the check refuses, which are never decoded).
DecodeBudget::Share budget_share(std::string_view png) {
  auto size = check_png(png);
  return decode_budget().take(size ? std::uint64_t{size->width} * size->height : 0);
}

// Decoded into memory once, so that a broken file fails here and not later,
// inside an encoder.
Result<VImage> load_png(std::string_view png) {
  init_vips();
  auto size = check_png(png);
  if (!size) return decode_error(size.error().text());
  try {
    VipsBlob* blob = vips_blob_new(nullptr, png.data(), png.size());
    VImage image;
    try {
      image = VImage::pngload_buffer(blob, VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR));
    } catch (...) {
      vips_area_unref(VIPS_AREA(blob));
      throw;
    }
    vips_area_unref(VIPS_AREA(blob));
    image = image.copy_memory();
    if (static_cast<std::uint32_t>(image.width()) != size->width ||
        static_cast<std::uint32_t>(image.height()) != size->height) {
      return decode_error("the decoded size differs from the PNG header");
    }
    return image;
  } catch (const vips::VError& e) {
    return decode_error(vips_reason(e));
  }
}

VImage to_8bit(VImage image) {
  if (image.format() == VIPS_FORMAT_UCHAR) return image;
  return image.cast(VIPS_FORMAT_UCHAR, VImage::option()->set("shift", true));
}

// 8-bit RGB: alpha dropped, grey spread to three bands.
VImage to_rgb8(VImage image) {
  image = to_8bit(image);
  const int bands = image.bands();
  if (bands == 2) image = image.extract_band(0);
  if (bands >= 4) image = image.extract_band(0, VImage::option()->set("n", 3));
  if (image.bands() == 1) image = VImage::bandjoin(std::vector<VImage>{image, image, image});
  return image;
}

VImage to_rgba8(VImage image) {
  image = to_8bit(image);
  const int bands = image.bands();
  if (bands == 1 || bands == 2) {
    VImage grey = image.extract_band(0);
    VImage rgb = VImage::bandjoin(std::vector<VImage>{grey, grey, grey});
    image = bands == 2 ? rgb.bandjoin(image.extract_band(1)) : rgb;
  }
  if (image.bands() == 3) image = image.bandjoin_const({255});
  if (image.bands() > 4) image = image.extract_band(0, VImage::option()->set("n", 4));
  return image;
}

VImage scale_to(VImage image, std::uint32_t width, std::uint32_t height) {
  const double hscale = static_cast<double>(width) / image.width();
  const double vscale = static_cast<double>(height) / image.height();
  VImage out = image.resize(hscale, VImage::option()
                                        ->set("vscale", vscale)
                                        ->set("kernel", VIPS_KERNEL_LANCZOS3)
                                        ->set("gap", 0.0));
  // The resize derives its size from the scales; make it exactly the one asked for.
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (out.width() > w || out.height() > h) {
    out = out.extract_area(0, 0, std::min(out.width(), w), std::min(out.height(), h));
  }
  if (out.width() < w || out.height() < h) {
    out = out.embed(0, 0, w, h, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  }
  return out;
}

std::string take_blob(VipsBlob* blob) {
  std::size_t length = 0;
  const void* data = vips_blob_get(blob, &length);
  std::string bytes(static_cast<const char*>(data), length);
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

}  // namespace

Result<std::string> reencode_screenshot(std::string_view png, const CaptureConfig& capture) {
  const auto share = budget_share(png);
  auto loaded = load_png(png);
  if (!loaded) return std::move(loaded).error();
  VImage image = std::move(*loaded);
  try {
    if (auto size = scaled_screenshot_size(static_cast<std::uint32_t>(image.width()),
                                           static_cast<std::uint32_t>(image.height()), capture.max_width)) {
      image = scale_to(image, size->first, size->second);
    }
    const int quality = capture_quality_number(capture.quality);
    switch (capture.format) {
      case CaptureFormat::Png:
        return take_blob(image.pngsave_buffer(VImage::option()
                                                  ->set("compression", 1)
                                                  ->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL)
                                                  ->set("strip", true)));
      case CaptureFormat::Jpeg:
        return take_blob(to_rgb8(image).jpegsave_buffer(VImage::option()->set("Q", quality)->set("strip", true)));
      case CaptureFormat::Webp:
        return take_blob(to_rgb8(image).webpsave_buffer(
            VImage::option()->set("Q", quality)->set("lossless", false)->set("strip", true)));
    }
    return encode_error("unknown format");
  } catch (const vips::VError& e) {
    return encode_error(vips_reason(e));
  }
}

Result<RgbaImage> decode_screenshot_rgba(std::string_view png) {
  const auto share = budget_share(png);
  auto loaded = load_png(png);
  if (!loaded) return std::move(loaded).error();
  try {
    VImage rgba = to_rgba8(*loaded);
    std::size_t length = 0;
    void* pixels = rgba.write_to_memory(&length);
    RgbaImage out;
    out.width = static_cast<std::uint32_t>(rgba.width());
    out.height = static_cast<std::uint32_t>(rgba.height());
    out.pixels.assign(static_cast<std::uint8_t*>(pixels), static_cast<std::uint8_t*>(pixels) + length);
    g_free(pixels);
    return out;
  } catch (const vips::VError& e) {
    return decode_error(vips_reason(e));
  }
}

}  // namespace velmaro::device_ops
