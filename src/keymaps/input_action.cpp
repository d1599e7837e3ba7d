#include "keymaps/input_action.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/text_sanitizers.h"

namespace velmaro::keymaps {

namespace {

// The largest 32-bit float below 2^32.
constexpr float kLargestBelowTwoTo32 = 4294967040.0f;

std::uint32_t saturate_u32(float v) {
  if (!(v > 0.0f)) return 0;  // negative or not a number
  if (v > kLargestBelowTwoTo32) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

struct Converter {
  CoordinateMode mode;
  std::uint32_t width;
  std::uint32_t height;

  std::uint32_t x(float v) const { return coordinate_to_pixel(v, mode, width); }
  std::uint32_t y(float v) const { return coordinate_to_pixel(v, mode, height); }

  SwipeCommand swipe(float x1, float y1, float x2, float y2, std::uint64_t ms) const {
    return SwipeCommand{x(x1), y(y1), x(x2), y(y2), ms};
  }

  Result<DeviceInputCommand> operator()(const TapAction& a) const { return DeviceInputCommand{TapCommand{x(a.x), y(a.y)}}; }

  Result<DeviceInputCommand> operator()(const SwipeAction& a) const {
    if (a.duration_ms < 10 || a.duration_ms > 10000) {
      return AppError::message("Swipe duration must be between 10 and 10000 ms");
    }
    return DeviceInputCommand{swipe(a.x1, a.y1, a.x2, a.y2, a.duration_ms)};
  }

  Result<DeviceInputCommand> operator()(const KeyAction& a) const {
    if (a.keycode < 0 || a.keycode > 1000) return AppError::message("Invalid Android keycode");
    return DeviceInputCommand{KeyEventCommand{a.keycode}};
  }

  Result<DeviceInputCommand> operator()(const TextAction& a) const {
    auto escaped = escape_input_text(a.text);
    if (!escaped) return std::move(escaped).error();
    return DeviceInputCommand{TextCommand{std::move(escaped).value()}};
  }

  Result<DeviceInputCommand> operator()(const JoystickAction& a) const {
    if (!(a.radius > 0.0f)) return AppError::message("Joystick radius must be positive");
    const float m = std::sqrt(a.direction_x * a.direction_x + a.direction_y * a.direction_y);
    if (m < 0.05f) return DeviceInputCommand{TapCommand{x(a.center_x), y(a.center_y)}};
    const float k = a.radius / std::max(m, 1.0f);
    return DeviceInputCommand{
        swipe(a.center_x, a.center_y, a.center_x + a.direction_x * k, a.center_y + a.direction_y * k, 260)};
  }

  Result<DeviceInputCommand> operator()(const AimAction& a) const {
    if (!(a.sensitivity > 0.0f)) return AppError::message("Aim sensitivity must be positive");
    return DeviceInputCommand{swipe(a.center_x, a.center_y, a.center_x + a.delta_x * a.sensitivity,
                                    a.center_y + a.delta_y * a.sensitivity, 80)};
  }
};

struct ShellText {
  std::string operator()(const TapCommand& c) const { return fmt::format("input tap {} {}", c.x, c.y); }
  std::string operator()(const SwipeCommand& c) const {
    return fmt::format("input swipe {} {} {} {} {}", c.x1, c.y1, c.x2, c.y2, c.duration_ms);
  }
  std::string operator()(const KeyEventCommand& c) const { return fmt::format("input keyevent {}", c.keycode); }
  std::string operator()(const TextCommand& c) const { return "input text " + c.escaped; }
};

}  // namespace

std::uint32_t coordinate_to_pixel(float v, CoordinateMode mode, std::uint32_t dim) {
  const std::uint32_t max = dim == 0 ? 0 : dim - 1;
  float scaled = 0.0f;
  if (mode == CoordinateMode::Normalized) {
    scaled = std::round(std::clamp(v, 0.0f, 1.0f) * static_cast<float>(dim));
  } else {
    scaled = std::max(std::round(v), 0.0f);
  }
  return std::min(saturate_u32(scaled), max);
}

std::string device_shell_command(const DeviceInputCommand& command) { return std::visit(ShellText{}, command); }

Result<std::vector<DeviceInputCommand>> input_action_to_device_commands(const InputAction& action,
                                                                        CoordinateMode mode, std::uint32_t width,
                                                                        std::uint32_t height) {
  auto command = std::visit(Converter{mode, width, height}, action);
  if (!command) return std::move(command).error();
  return std::vector<DeviceInputCommand>{std::move(command).value()};
}

json::Parsed<InputAction> input_action_from_value(const nlohmann::json& value) {
  return json::from_value<InputAction>(value);
}

json::Parsed<RelayRequest> relay_request_from_value(const nlohmann::json& value) {
  return json::from_value<RelayRequest>(value);
}

}  // namespace velmaro::keymaps
