#pragma once

// Keymap profiles: which PC key or mouse button makes which touch gesture,
// and their JSON form (the configuration file, command arguments, keymap
// files). Key names are opaque texts here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.h"
#include "core/json/tagged_union.h"

namespace velmaro::keymaps {

// Fractions of the screen (0.0 to 1.0) or device pixels.
enum class CoordinateMode : std::uint8_t { Normalized, Absolute };

struct TapBinding {
  std::string key;
  float x = 0;
  float y = 0;
  friend bool operator==(const TapBinding&, const TapBinding&) = default;
};

struct SwipeBinding {
  std::string key;
  float x1 = 0;
  float y1 = 0;
  float x2 = 0;
  float y2 = 0;
  std::uint64_t duration_ms = 0;
  friend bool operator==(const SwipeBinding&, const SwipeBinding&) = default;
};

struct JoystickKeys {
  std::string up;
  std::string down;
  std::string left;
  std::string right;
  friend bool operator==(const JoystickKeys&, const JoystickKeys&) = default;
};

struct JoystickBinding {
  JoystickKeys keys;
  float center_x = 0;
  float center_y = 0;
  float radius = 0;
  friend bool operator==(const JoystickBinding&, const JoystickBinding&) = default;
};

struct AimBinding {
  std::string key;
  float sensitivity = 0;
  float center_x = 0;
  float center_y = 0;
  friend bool operator==(const AimBinding&, const AimBinding&) = default;
};

// Told apart by the member "type": "tap", "swipe", "joystick", "aim".
using KeymapBinding = std::variant<TapBinding, SwipeBinding, JoystickBinding, AimBinding>;

struct KeymapProfile {
  std::string id;    // required; compared exactly
  std::string name;  // required
  std::optional<std::string> device_serial;
  CoordinateMode coordinate_mode = CoordinateMode::Normalized;
  std::vector<KeymapBinding> bindings;
  std::optional<std::string> notes;
  friend bool operator==(const KeymapProfile&, const KeymapProfile&) = default;
};

// The built-in "Example FPS Layout" (id "example-fps"), a fresh copy.
KeymapProfile example_keymap_profile();

// A whole JSON text holding one profile (a keymap file): only blanks may
// follow it. Errors end with " at line {} column {}".
json::Parsed<KeymapProfile> keymap_profile_from_json(std::string_view text);
// A parsed value (a command argument, an element of a whole configuration).
json::Parsed<KeymapProfile> keymap_profile_from_value(const nlohmann::json& value);
json::Parsed<CoordinateMode> coordinate_mode_from_name(std::string_view name);

// Indented by two blanks, no final line break (keymap files); compact (replies).
std::string keymap_profile_to_pretty_json(const KeymapProfile& profile);
std::string keymap_profile_to_json(const KeymapProfile& profile);

}  // namespace velmaro::keymaps

namespace velmaro::json {

template <>
struct Enum<keymaps::CoordinateMode> {
  static constexpr std::array<std::string_view, 2> names{"normalized", "absolute"};
};

template <>
struct Record<keymaps::TapBinding> {
  using T = keymaps::TapBinding;
  static constexpr std::string_view name = "Tap";
  static constexpr std::string_view description = "struct variant KeymapBinding::Tap";
  static constexpr auto fields = std::tuple{required("key", &T::key), required("x", &T::x), required("y", &T::y)};
};

template <>
struct Record<keymaps::SwipeBinding> {
  using T = keymaps::SwipeBinding;
  static constexpr std::string_view name = "Swipe";
  static constexpr std::string_view description = "struct variant KeymapBinding::Swipe";
  static constexpr auto fields =
      std::tuple{required("key", &T::key), required("x1", &T::x1),  required("y1", &T::y1),
                 required("x2", &T::x2),   required("y2", &T::y2), required("durationMs", &T::duration_ms)};
};

template <>
struct Record<keymaps::JoystickKeys> {
  using T = keymaps::JoystickKeys;
  static constexpr std::string_view name = "JoystickKeys";
  static constexpr auto fields = std::tuple{required("up", &T::up), required("down", &T::down),
                                            required("left", &T::left), required("right", &T::right)};
};

template <>
struct Record<keymaps::JoystickBinding> {
  using T = keymaps::JoystickBinding;
  static constexpr std::string_view name = "Joystick";
  static constexpr std::string_view description = "struct variant KeymapBinding::Joystick";
  static constexpr auto fields = std::tuple{required("keys", &T::keys), required("centerX", &T::center_x),
                                            required("centerY", &T::center_y), required("radius", &T::radius)};
};

template <>
struct Record<keymaps::AimBinding> {
  using T = keymaps::AimBinding;
  static constexpr std::string_view name = "Aim";
  static constexpr std::string_view description = "struct variant KeymapBinding::Aim";
  static constexpr auto fields =
      std::tuple{required("key", &T::key), required("sensitivity", &T::sensitivity),
                 required("centerX", &T::center_x), required("centerY", &T::center_y)};
};

template <>
struct Tagged<keymaps::KeymapBinding> {
  static constexpr std::string_view description = "internally tagged enum KeymapBinding";
  static constexpr std::array<std::string_view, 4> tags{"tap", "swipe", "joystick", "aim"};
};

template <>
struct Record<keymaps::KeymapProfile> {
  using T = keymaps::KeymapProfile;
  static constexpr std::string_view name = "KeymapProfile";
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("name", &T::name),
      field("deviceSerial", &T::device_serial),
      field("coordinateMode", &T::coordinate_mode),
      field("bindings", &T::bindings),
      field("notes", &T::notes),
  };
};

}  // namespace velmaro::json
