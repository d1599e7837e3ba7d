#pragma once

// A device's cameras and their capture sizes, as scrcpy lists them.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "core/commands/reply_types.h"
#include "core/result.h"

namespace velmaro::adb {
class DeviceManager;
}

namespace velmaro::device_ops {

namespace asio = boost::asio;

inline constexpr std::chrono::seconds kCameraScanLimit{35};

// `scrcpy -s S --list-cameras` with ADB set; fails only when scrcpy failed and
// printed nothing.
asio::awaitable<Result<CameraScanResult>> scan_cameras(adb::DeviceManager& devices, std::string serial);

// `scrcpy -s S --list-camera-sizes [--camera-id=ID]`; never fails on scrcpy's exit.
asio::awaitable<Result<CameraSizeScanResult>> scan_camera_sizes(adb::DeviceManager& devices, std::string serial,
                                                                std::optional<std::string> camera_id);

}  // namespace velmaro::device_ops
