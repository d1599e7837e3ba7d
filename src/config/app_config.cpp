#include "config/app_config.h"

#include "platform/xdg_dirs.h"

namespace velmaro::inline config {

namespace {

constexpr std::string_view kProductFolder = "Velmaro";

// A host from one element of the list: a plain string is its address.
bool tailscale_host_from_value(const nlohmann::json& element, SavedTailscaleHost& out, std::string& error) {
  if (element.is_string()) {
    out = SavedTailscaleHost{std::nullopt, element.get<std::string>()};
    return true;
  }
  return json::Codec<SavedTailscaleHost>::read(element, out, error);
}

}  // namespace

std::string default_screenshot_dir() { return (platform::pictures_dir() / kProductFolder).string(); }
std::string default_recording_dir() { return (platform::videos_dir() / kProductFolder).string(); }
std::string default_record_path() { return platform::videos_dir().string(); }
std::string default_language() { return "en"; }
std::string default_workspace_style() { return "advance"; }
std::vector<std::string> default_hidden_menu_items() { return {"relay"}; }

PathConfig default_path_config() { return PathConfig{}; }
UiConfig default_ui_config() { return UiConfig{}; }

AppConfig default_app_config() {
  AppConfig config;
  config.accent = AccentColor::Default;
  config.presets.push_back(default_preset());
  config.active_preset_id = config.presets.front().id;
  config.keymaps.push_back(keymaps::example_keymap_profile());
  return config;
}

json::Parsed<AppConfig> app_config_from_json(std::string_view text) { return json::from_text<AppConfig>(text); }

json::Parsed<AppConfig> app_config_from_value(const nlohmann::json& value) {
  return json::from_value<AppConfig>(value);
}

std::string app_config_to_json(const AppConfig& config) { return json::to_compact(config); }
std::string app_config_to_pretty_json(const AppConfig& config) { return json::to_pretty(config); }

namespace config_json {

bool TailscaleHostList::read(json::TextReader& in, std::vector<SavedTailscaleHost>& out) {
  if (!in.begin_array("a sequence")) return false;
  std::vector<nlohmann::json> elements;
  for (;;) {
    bool has = false;
    if (!in.next_element(has)) return false;
    if (!has) break;
    nlohmann::json element;
    if (!in.read_dom(element)) return false;
    elements.push_back(std::move(element));
  }
  if (!in.end_array()) return false;
  // Element errors are placed where the reader stands after the whole list.
  std::string error;
  if (!read(nlohmann::json(std::move(elements)), out, error)) {
    in.fail(std::move(error));
    return in.fix_position();
  }
  return true;
}

bool TailscaleHostList::read(const nlohmann::json& in, std::vector<SavedTailscaleHost>& out, std::string& error) {
  if (!in.is_array()) {
    error = json::invalid_type(json::found_value(in), "a sequence");
    return false;
  }
  out.clear();
  out.reserve(in.size());
  for (const auto& element : in) {
    SavedTailscaleHost host;
    if (!tailscale_host_from_value(element, host, error)) return false;
    out.push_back(std::move(host));
  }
  return true;
}

void TailscaleHostList::write(json::Writer& out, const std::vector<SavedTailscaleHost>& value) {
  json::Codec<std::vector<SavedTailscaleHost>>::write(out, value);
}

}  // namespace config_json

}  // namespace velmaro::config
