#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json/codec.h"

// Reply records whose members the command layer sets out (the subsystems that
// fill them give their meaning). Written through their descriptions, in the
// order given here. Replies that hold another subsystem's record are
// described beside that record.

namespace velmaro::inline core {

// `validate_keymap`: `valid` is true exactly when `errors` is empty.
struct KeymapValidation {
  bool valid = true;
  std::vector<std::string> errors;  // in the order the validation found them
};

inline KeymapValidation keymap_validation(std::vector<std::string> errors) {
  return KeymapValidation{errors.empty(), std::move(errors)};
}

// `relay_health`.
struct RelayHealth {
  bool ok = false;
  std::uint32_t agents_online = 0;
};

struct CameraInfo {
  std::optional<std::string> id;  // null, never "", for a camera without one
  std::optional<std::string> facing;
  std::string label;
};

// `scan_cameras`.
struct CameraScanResult {
  std::string raw;
  std::vector<CameraInfo> cameras;
  std::string command;
};

struct CameraSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string label;
};

// `scan_camera_sizes`.
struct CameraSizeScanResult {
  std::string raw;
  std::vector<CameraSize> sizes;
  std::string command;
};

}  // namespace velmaro::core

namespace velmaro {

template <>
struct json::Record<KeymapValidation> {
  static constexpr std::string_view name = "KeymapValidation";
  static constexpr auto fields =
      std::tuple{field("valid", &KeymapValidation::valid), field("errors", &KeymapValidation::errors)};
};

template <>
struct json::Record<RelayHealth> {
  static constexpr std::string_view name = "RelayHealth";
  static constexpr auto fields =
      std::tuple{required("ok", &RelayHealth::ok), required("agentsOnline", &RelayHealth::agents_online)};
};

template <>
struct json::Record<CameraInfo> {
  static constexpr std::string_view name = "CameraInfo";
  static constexpr auto fields = std::tuple{field("id", &CameraInfo::id), field("facing", &CameraInfo::facing),
                                            field("label", &CameraInfo::label)};
};

template <>
struct json::Record<CameraScanResult> {
  static constexpr std::string_view name = "CameraScanResult";
  static constexpr auto fields =
      std::tuple{field("raw", &CameraScanResult::raw), field("cameras", &CameraScanResult::cameras),
                 field("command", &CameraScanResult::command)};
};

template <>
struct json::Record<CameraSize> {
  static constexpr std::string_view name = "CameraSize";
  static constexpr auto fields = std::tuple{field("width", &CameraSize::width), field("height", &CameraSize::height),
                                            field("label", &CameraSize::label)};
};

template <>
struct json::Record<CameraSizeScanResult> {
  static constexpr std::string_view name = "CameraSizeScanResult";
  static constexpr auto fields =
      std::tuple{field("raw", &CameraSizeScanResult::raw), field("sizes", &CameraSizeScanResult::sizes),
                 field("command", &CameraSizeScanResult::command)};
};

}  // namespace velmaro
