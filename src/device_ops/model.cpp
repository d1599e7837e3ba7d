/*
 * Turns capture settings into the values used when writing an image.
 */
#include "device_ops/model.h"

namespace velmaro::device_ops {

CaptureFormatInfo capture_format_info(CaptureFormat format) {
  switch (format) {
    case CaptureFormat::Jpeg: return {"jpg", "JPEG image"};
    case CaptureFormat::Webp: return {"webp", "WebP image"};
    case CaptureFormat::Png: return {"png", "PNG image"};
  }
  // Reached only by a value that matches none of the cases.
  return {"jpg", "JPEG image"};
}

// Relies on the enumerators' values: 0, 1 and 2 give 70, 80 and 90.
int capture_quality_number(CaptureQuality quality) { return 70 + 10 * static_cast<int>(quality); }

}  // namespace velmaro::device_ops
