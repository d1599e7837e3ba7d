#pragma once

// Readers of what `scrcpy --list-cameras` and `--list-camera-sizes` print.
// Pure functions of the text.

#include <string_view>
#include <vector>

#include "core/commands/reply_types.h"

namespace velmaro::device_ops {

// One camera per line that names an id; a later line with only a facing gives
// it to the camera before. Repeated (id, facing) pairs are dropped.
//   [server] INFO: List of cameras:
//       --camera-id=0    (back, 4000x3000, fps=[15, 24, 30])
std::vector<CameraInfo> parse_camera_list(std::string_view text);

// Every "WxH" with both sides in 240..7680, each pair once, largest area first
// (equal areas in the order printed).
//       - 1920x1080
std::vector<CameraSize> parse_camera_sizes(std::string_view text);

}  // namespace velmaro::device_ops
