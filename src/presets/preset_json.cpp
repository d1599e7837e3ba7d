#include "presets/preset_json.h"

#include <cassert>

namespace velmaro::inline presets {

bool preset_from_json(json::TextReader& in, Preset& out) { return json::Codec<Preset>::read(in, out); }

bool preset_list_from_json(json::TextReader& in, std::vector<Preset>& out) {
  return json::Codec<std::vector<Preset>>::read(in, out);
}

json::Parsed<Preset> preset_from_value_map(const nlohmann::json& object) {
  assert(object.is_object());
  return json::from_value<Preset>(object);
}

json::Parsed<Preset> preset_from_value_seq(const nlohmann::json& array) {
  assert(array.is_array());
  return json::from_value<Preset>(array);
}

json::Parsed<Preset> preset_from_value(const nlohmann::json& value) { return json::from_value<Preset>(value); }

json::Parsed<Preset> preset_from_json_text(std::string_view text) { return json::from_text<Preset>(text); }

void preset_to_json(json::Writer& out, const Preset& preset) { json::write(out, preset); }

void preset_mode_field_to_json(json::Writer& out, PresetMode mode) {
  out.key("mode");
  json::write(out, mode);
}

std::string preset_to_json_string(const Preset& preset) { return json::to_compact(preset); }

std::string preset_to_pretty_json_string(const Preset& preset) { return json::to_pretty(preset); }

std::string to_reply_json(const Preset& preset) { return preset_to_json_string(preset); }

}  // namespace velmaro::presets
