#pragma once

// One input step for a device as the interface sends it, and its conversion
// to the one Android "input" command that performs it on a screen of a given
// size. The conversion is pure: all clamping, rounding and limit checks.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "core/json/json.h"
#include "core/json/tagged_union.h"
#include "core/result.h"
#include "keymaps/model/keymap_profile.h"

namespace velmaro::keymaps {

struct TapAction {
  float x = 0;
  float y = 0;
};
struct SwipeAction {
  float x1 = 0;
  float y1 = 0;
  float x2 = 0;
  float y2 = 0;
  std::uint64_t duration_ms = 0;
};
struct KeyAction {
  std::int32_t keycode = 0;
};
struct TextAction {
  std::string text;
};
// The direction's length, up to 1, is the push's strength.
struct JoystickAction {
  float center_x = 0;
  float center_y = 0;
  float radius = 0;
  float direction_x = 0;
  float direction_y = 0;
};
struct AimAction {
  float center_x = 0;
  float center_y = 0;
  float delta_x = 0;
  float delta_y = 0;
  float sensitivity = 0;
};

// Told apart by "type": "tap", "swipe", "key", "text", "joystick", "aim".
using InputAction = std::variant<TapAction, SwipeAction, KeyAction, TextAction, JoystickAction, AimAction>;

// The argument of relay_input: one action for every serial, in order.
struct RelayRequest {
  std::vector<std::string> serials;
  InputAction action;
  CoordinateMode coordinate_mode = CoordinateMode::Normalized;
};

// One device input step in screen pixels.
struct TapCommand {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(const TapCommand&, const TapCommand&) = default;
};
struct SwipeCommand {
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;
  std::uint32_t x2 = 0;
  std::uint32_t y2 = 0;
  std::uint64_t duration_ms = 0;
  friend bool operator==(const SwipeCommand&, const SwipeCommand&) = default;
};
struct KeyEventCommand {
  std::int32_t keycode = 0;
  friend bool operator==(const KeyEventCommand&, const KeyEventCommand&) = default;
};
struct TextCommand {
  std::string escaped;  // already escaped for the device shell
  friend bool operator==(const TextCommand&, const TextCommand&) = default;
};
using DeviceInputCommand = std::variant<TapCommand, SwipeCommand, KeyEventCommand, TextCommand>;

// "input tap 540 1200", "input swipe …", "input keyevent 4", "input text a%sb".
std::string device_shell_command(const DeviceInputCommand& command);

// One coordinate on an axis of `dim` pixels: normalized fractions are clamped
// to 0..1 and scaled, absolute pixels rounded (half away from zero) and kept
// on the screen, from 0 to dim - 1.
std::uint32_t coordinate_to_pixel(float v, CoordinateMode mode, std::uint32_t dim);

// Always one command, or the Message error of the action's limit check.
Result<std::vector<DeviceInputCommand>> input_action_to_device_commands(const InputAction& action,
                                                                        CoordinateMode mode, std::uint32_t width,
                                                                        std::uint32_t height);

json::Parsed<InputAction> input_action_from_value(const nlohmann::json& value);
json::Parsed<RelayRequest> relay_request_from_value(const nlohmann::json& value);

}  // namespace velmaro::keymaps

namespace velmaro::json {

template <>
struct Record<keymaps::TapAction> {
  using T = keymaps::TapAction;
  static constexpr std::string_view name = "Tap";
  static constexpr std::string_view description = "struct variant InputAction::Tap";
  static constexpr auto fields = std::tuple{required("x", &T::x), required("y", &T::y)};
};
template <>
struct Record<keymaps::SwipeAction> {
  using T = keymaps::SwipeAction;
  static constexpr std::string_view name = "Swipe";
  static constexpr std::string_view description = "struct variant InputAction::Swipe";
  static constexpr auto fields = std::tuple{required("x1", &T::x1), required("y1", &T::y1), required("x2", &T::x2),
                                            required("y2", &T::y2), required("durationMs", &T::duration_ms)};
};
template <>
struct Record<keymaps::KeyAction> {
  using T = keymaps::KeyAction;
  static constexpr std::string_view name = "Key";
  static constexpr std::string_view description = "struct variant InputAction::Key";
  static constexpr auto fields = std::tuple{required("keycode", &T::keycode)};
};
template <>
struct Record<keymaps::TextAction> {
  using T = keymaps::TextAction;
  static constexpr std::string_view name = "Text";
  static constexpr std::string_view description = "struct variant InputAction::Text";
  static constexpr auto fields = std::tuple{required("text", &T::text)};
};
template <>
struct Record<keymaps::JoystickAction> {
  using T = keymaps::JoystickAction;
  static constexpr std::string_view name = "Joystick";
  static constexpr std::string_view description = "struct variant InputAction::Joystick";
  static constexpr auto fields =
      std::tuple{required("centerX", &T::center_x), required("centerY", &T::center_y),
                 required("radius", &T::radius), required("directionX", &T::direction_x),
                 required("directionY", &T::direction_y)};
};
template <>
struct Record<keymaps::AimAction> {
  using T = keymaps::AimAction;
  static constexpr std::string_view name = "Aim";
  static constexpr std::string_view description = "struct variant InputAction::Aim";
  static constexpr auto fields =
      std::tuple{required("centerX", &T::center_x), required("centerY", &T::center_y),
                 required("deltaX", &T::delta_x), required("deltaY", &T::delta_y),
                 required("sensitivity", &T::sensitivity)};
};
template <>
struct Tagged<keymaps::InputAction> {
  static constexpr std::string_view description = "internally tagged enum InputAction";
  static constexpr std::array<std::string_view, 6> tags{"tap", "swipe", "key", "text", "joystick", "aim"};
};
template <>
struct Record<keymaps::RelayRequest> {
  using T = keymaps::RelayRequest;
  static constexpr std::string_view name = "RelayRequest";
  static constexpr auto fields = std::tuple{required("serials", &T::serials), required("action", &T::action),
                                            field("coordinateMode", &T::coordinate_mode)};
};

}  // namespace velmaro::json
