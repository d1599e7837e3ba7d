#include "keymaps/model/keymap_profile.h"

namespace velmaro::keymaps {

KeymapProfile example_keymap_profile() {
  KeymapProfile p;
  p.id = "example-fps";
  p.name = "Example FPS Layout";
  p.coordinate_mode = CoordinateMode::Normalized;
  p.bindings = {
      TapBinding{"Space", 0.91f, 0.82f},
      JoystickBinding{{"KeyW", "KeyS", "KeyA", "KeyD"}, 0.18f, 0.78f, 0.12f},
      SwipeBinding{"KeyF", 0.78f, 0.55f, 0.78f, 0.35f, 180},
      AimBinding{"MouseRight", 1.0f, 0.5f, 0.5f},
  };
  p.notes = "Coordinates are normalized, so they scale across devices.";
  return p;
}

json::Parsed<KeymapProfile> keymap_profile_from_json(std::string_view text) {
  return json::from_text<KeymapProfile>(text);
}

json::Parsed<KeymapProfile> keymap_profile_from_value(const nlohmann::json& value) {
  return json::from_value<KeymapProfile>(value);
}

json::Parsed<CoordinateMode> coordinate_mode_from_name(std::string_view name) {
  return json::enum_from_name<CoordinateMode>(name);
}

std::string keymap_profile_to_pretty_json(const KeymapProfile& profile) { return json::to_pretty(profile); }
std::string keymap_profile_to_json(const KeymapProfile& profile) { return json::to_compact(profile); }

}  // namespace velmaro::keymaps
