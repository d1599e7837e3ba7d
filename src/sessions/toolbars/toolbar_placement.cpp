/*
 * Computes a toolbar's size and position from plain rectangles, touching no window. Sums are done
 * in 64 bits and narrowed at the end, so extreme coordinates cannot wrap.
 */
#include "sessions/toolbars/toolbar_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/window_kinds.h"

namespace velmaro {

namespace {

using Wide = std::int64_t;

std::int32_t saturate(Wide v) {
  return static_cast<std::int32_t>(
      std::clamp<Wide>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Rounded half away from zero, at least 1; a value that is not a number is 0.
std::int32_t scaled(double logical, double scale) {
  const double v = std::round(logical * scale);
  if (std::isnan(v)) return 0;
  // Checked before the cast, since converting a double beyond the integer range is undefined.
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(v));
}

}  // namespace

ToolbarGeometry toolbar_geometry(const WindowRect& frame, const std::optional<WindowRect>& work_area, double scale,
                                 double height) {
  ToolbarGeometry g;
  g.width = scaled(kToolbarWidth, scale);
  g.height = scaled(height, scale);
  const Wide left = frame.x;
  const Wide right = Wide(frame.x) + frame.width;
  const Wide top = frame.y;
  Wide x = right;
  Wide y = top;
  if (work_area) {
    const Wide work_left = work_area->x;
    const Wide work_top = work_area->y;
    const Wide work_right = Wide(work_area->x) + work_area->width;
    const Wide work_bottom = Wide(work_area->y) + work_area->height;
    // With a frame from 100 to 900, a toolbar 60 wide and a work area from 0 to 920, 960 passes
    // the edge, so x becomes 40.
    if (right + g.width > work_right) x = left - g.width;
    x = std::max(x, work_left);
    // A toolbar taller than the work area starts at its top and runs over the bottom.
    const Wide lowest_top = std::max(work_bottom - g.height, work_top);
    y = top < work_top ? work_top : std::min(top, lowest_top);
  }
  g.x = saturate(x);
  g.y = saturate(y);
  return g;
}

}  // namespace velmaro
