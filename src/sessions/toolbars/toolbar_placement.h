#pragma once

#include <cstdint>
#include <optional>

#include "core/shell.h"

namespace velmaro {

// Where a toolbar is put, physical pixels.
struct ToolbarGeometry {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const ToolbarGeometry&, const ToolbarGeometry&) = default;
};

// The toolbar's place beside a mirror frame: touching its right edge at its
// top; on its left side when the right would pass the work area; never left
// of, above or (when it fits) below the work area. `height` is logical
// pixels; `scale` physical pixels per logical pixel.
ToolbarGeometry toolbar_geometry(const WindowRect& frame, const std::optional<WindowRect>& work_area, double scale,
                                 double height);

}  // namespace velmaro
