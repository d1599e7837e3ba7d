#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.h"
#include "keymaps/model/keymap_profile.h"
#include "presets/preset_json.h"

// The whole persisted configuration and its records, with their JSON form.
//
// Two levels of defaults: the member initialisers are the values of keys
// missing from a JSON text (what every reader fills in); default_app_config()
// is a brand-new configuration. They differ in `accent` ("teal" against
// "default"), `presets`, `active_preset_id` and `keymaps`.

namespace velmaro::inline config {

enum class Theme : std::uint8_t { Dark, Light, System, Medium };
enum class AccentColor : std::uint8_t { Default, Teal, Blue, Indigo, Amber, Emerald };
enum class AppMode : std::uint8_t { Admin, User };
enum class HwDecoder : std::uint8_t { Auto, Disabled, D3d11va, Vaapi, Videotoolbox };
enum class RendererKind : std::uint8_t { Auto, Opengl, Direct3d, Metal, Software };
enum class Verbosity : std::uint8_t { Info, Debug, Verbose };
enum class CaptureFormat : std::uint8_t { Jpeg, Webp, Png };
enum class CaptureQuality : std::uint8_t { Compact, Balanced, High };
enum class SessionAudioCodec : std::uint8_t { Automatic, Opus, Aac, Flac, Raw };

// Folder defaults, computed afresh at every call (the user's folders may change).
std::string default_screenshot_dir();  // Pictures/Velmaro
std::string default_recording_dir();   // Videos/Velmaro
std::string default_record_path();     // the Videos folder itself
std::string default_language();        // "en"
std::string default_workspace_style();  // "advance"
std::vector<std::string> default_hidden_menu_items();  // {"relay"}

struct EngineConfig {
  std::optional<std::string> adb_path;     // an executable or a folder holding it; absent: searched
  std::optional<std::string> scrcpy_path;
  HwDecoder hwdec = HwDecoder::Auto;
  RendererKind renderer = RendererKind::Auto;
  Verbosity verbosity = Verbosity::Info;
  bool prefer_noconsole = true;  // no effect on Linux; kept and handed back
  bool kill_adb_on_exit = false;

  friend bool operator==(const EngineConfig&, const EngineConfig&) = default;
};

struct PathConfig {
  std::string screenshot_dir = default_screenshot_dir();
  std::string recording_dir = default_recording_dir();

  friend bool operator==(const PathConfig&, const PathConfig&) = default;
};
PathConfig default_path_config();

struct CaptureConfig {
  CaptureFormat format = CaptureFormat::Jpeg;
  CaptureQuality quality = CaptureQuality::Balanced;
  std::optional<std::uint32_t> max_width;  // absent or 0: no limit

  friend bool operator==(const CaptureConfig&, const CaptureConfig&) = default;
};

struct SessionBehavior {
  bool stay_awake = true;
  bool keep_active = false;
  bool turn_screen_off = false;
  bool forward_audio = true;
  SessionAudioCodec audio_codec = SessionAudioCodec::Automatic;
  bool always_on_top = false;
  bool fullscreen = false;
  bool borderless = false;
  bool remember_window_position = false;
  bool show_side_toolbar = true;
  bool record_feed = false;
  std::string record_path = default_record_path();

  friend bool operator==(const SessionBehavior&, const SessionBehavior&) = default;
};

struct GroupConfig {
  std::vector<std::string> serials;
  std::optional<std::string> master;
  bool sync_input = false;

  friend bool operator==(const GroupConfig&, const GroupConfig&) = default;
};

struct UiConfig {
  bool console_open = false;
  std::optional<std::string> last_view;
  std::string workspace_style = default_workspace_style();
  bool show_serials_and_ips = false;

  friend bool operator==(const UiConfig&, const UiConfig&) = default;
};
UiConfig default_ui_config();

struct SavedWirelessDevice {
  std::string id;       // required
  std::string address;  // required
  std::optional<std::string> alias;
  std::optional<std::string> hardware_serial;
  std::optional<std::string> last_connected_at;  // RFC 3339, kept as text
  bool auto_connect = true;

  friend bool operator==(const SavedWirelessDevice&, const SavedWirelessDevice&) = default;
};

struct SavedTailscaleHost {
  std::optional<std::string> name;  // left out of written text when absent
  std::string address;              // required

  friend bool operator==(const SavedTailscaleHost&, const SavedTailscaleHost&) = default;
};

struct WindowGeometry {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

struct AppConfig {
  std::uint32_t version = 1;
  Theme theme = Theme::Dark;
  AccentColor accent = AccentColor::Teal;
  std::string language = default_language();
  EngineConfig engine;
  PathConfig paths;
  CaptureConfig capture;
  std::vector<Preset> presets;
  std::optional<std::string> active_preset_id;
  std::vector<SavedWirelessDevice> saved_devices;
  std::map<std::string, std::string> aliases;  // device serial -> alias
  std::vector<keymaps::KeymapProfile> keymaps;
  std::optional<std::string> active_keymap_id;
  GroupConfig group;
  UiConfig ui;
  SessionBehavior session_behavior;
  std::map<std::string, WindowGeometry> window_positions;  // device serial -> last mirror rectangle
  bool ask_save_location = false;
  bool open_capture_preview_in_window = false;
  bool auto_enable_wifi_on_usb = true;
  std::vector<SavedTailscaleHost> saved_tailscale_hosts;
  std::uint16_t tailscale_bridge_port = 5555;
  bool tailscale_wan_preset = true;
  AppMode mode = AppMode::User;
  std::string admin_password_hash;
  std::string admin_password_salt;
  std::vector<std::string> hidden_menu_items = default_hidden_menu_items();

  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

// A brand-new configuration: the built-in preset, active, and the example
// keymap profile.
AppConfig default_app_config();

// The configuration file's text; errors end with " at line {} column {}".
json::Parsed<AppConfig> app_config_from_json(std::string_view text);
// A whole configuration sent by a command (already parsed); errors have no place.
json::Parsed<AppConfig> app_config_from_value(const nlohmann::json& value);

// Compact: replies and "config-updated". Indented by two spaces: config.json.
std::string app_config_to_json(const AppConfig& config);
std::string app_config_to_pretty_json(const AppConfig& config);

namespace config_json {

// `savedTailscaleHosts`: each element is taken whole first (in text too, so a
// repeated key inside one is no error), then a plain string is a host with
// that address and an object or array is the record.
struct TailscaleHostList {
  static bool read(json::TextReader& in, std::vector<SavedTailscaleHost>& out);
  static bool read(const nlohmann::json& in, std::vector<SavedTailscaleHost>& out, std::string& error);
  static void write(json::Writer& out, const std::vector<SavedTailscaleHost>& value);
};


}  // namespace config_json

}  // namespace velmaro::config

namespace velmaro {

// ---------------------------------------------------------------------------
// JSON descriptions (key order = declaration order = written order).

template <>
struct json::Enum<Theme> {
  static constexpr std::array<std::string_view, 4> names{"dark", "light", "system", "medium"};
};
template <>
struct json::Enum<AccentColor> {
  static constexpr std::array<std::string_view, 6> names{"default", "teal", "blue", "indigo", "amber", "emerald"};
};
template <>
struct json::Enum<AppMode> {
  static constexpr std::array<std::string_view, 2> names{"admin", "user"};
};
template <>
struct json::Enum<HwDecoder> {
  static constexpr std::array<std::string_view, 5> names{"auto", "disabled", "d3d11va", "vaapi", "videotoolbox"};
};
template <>
struct json::Enum<RendererKind> {
  static constexpr std::array<std::string_view, 5> names{"auto", "opengl", "direct3d", "metal", "software"};
};
template <>
struct json::Enum<Verbosity> {
  static constexpr std::array<std::string_view, 3> names{"info", "debug", "verbose"};
};
template <>
struct json::Enum<CaptureFormat> {
  static constexpr std::array<std::string_view, 3> names{"jpeg", "webp", "png"};
};
template <>
struct json::Enum<CaptureQuality> {
  static constexpr std::array<std::string_view, 3> names{"compact", "balanced", "high"};
};
template <>
struct json::Enum<SessionAudioCodec> {
  static constexpr std::array<std::string_view, 5> names{"automatic", "opus", "aac", "flac", "raw"};
};

template <>
struct json::Record<EngineConfig> {
  static constexpr std::string_view name = "EngineConfig";
  static constexpr auto fields = std::tuple{
      json::field("adbPath", &EngineConfig::adb_path),
      json::field("scrcpyPath", &EngineConfig::scrcpy_path),
      json::field("hwdec", &EngineConfig::hwdec),
      json::field("renderer", &EngineConfig::renderer),
      json::field("verbosity", &EngineConfig::verbosity),
      json::field("preferNoconsole", &EngineConfig::prefer_noconsole),
      json::field("killAdbOnExit", &EngineConfig::kill_adb_on_exit),
  };
};

template <>
struct json::Record<PathConfig> {
  static constexpr std::string_view name = "PathConfig";
  static constexpr auto fields = std::tuple{
      json::field("screenshotDir", &PathConfig::screenshot_dir),
      json::field("recordingDir", &PathConfig::recording_dir),
  };
};

template <>
struct json::Record<CaptureConfig> {
  static constexpr std::string_view name = "CaptureConfig";
  static constexpr auto fields = std::tuple{
      json::field("format", &CaptureConfig::format),
      json::field("quality", &CaptureConfig::quality),
      json::field("maxWidth", &CaptureConfig::max_width),
  };
};

template <>
struct json::Record<SessionBehavior> {
  static constexpr std::string_view name = "SessionBehavior";
  static constexpr auto fields = std::tuple{
      json::field("stayAwake", &SessionBehavior::stay_awake),
      json::field("keepActive", &SessionBehavior::keep_active),
      json::field("turnScreenOff", &SessionBehavior::turn_screen_off),
      json::field("forwardAudio", &SessionBehavior::forward_audio),
      json::field("audioCodec", &SessionBehavior::audio_codec),
      json::field("alwaysOnTop", &SessionBehavior::always_on_top),
      json::field("fullscreen", &SessionBehavior::fullscreen),
      json::field("borderless", &SessionBehavior::borderless),
      json::field("rememberWindowPosition", &SessionBehavior::remember_window_position),
      json::field("showSideToolbar", &SessionBehavior::show_side_toolbar),
      json::field("recordFeed", &SessionBehavior::record_feed),
      json::field("recordPath", &SessionBehavior::record_path),
  };
};

template <>
struct json::Record<GroupConfig> {
  static constexpr std::string_view name = "GroupConfig";
  static constexpr auto fields = std::tuple{
      json::field("serials", &GroupConfig::serials),
      json::field("master", &GroupConfig::master),
      json::field("syncInput", &GroupConfig::sync_input),
  };
};

template <>
struct json::Record<UiConfig> {
  static constexpr std::string_view name = "UiConfig";
  static constexpr auto fields = std::tuple{
      json::field("consoleOpen", &UiConfig::console_open),
      json::field("lastView", &UiConfig::last_view),
      json::field("workspaceStyle", &UiConfig::workspace_style),
      json::field("showSerialsAndIps", &UiConfig::show_serials_and_ips),
  };
};

template <>
struct json::Record<SavedWirelessDevice> {
  static constexpr std::string_view name = "SavedWirelessDevice";
  static constexpr auto fields = std::tuple{
      json::required("id", &SavedWirelessDevice::id),
      json::required("address", &SavedWirelessDevice::address),
      json::field("alias", &SavedWirelessDevice::alias),
      json::field("hardwareSerial", &SavedWirelessDevice::hardware_serial),
      json::field("lastConnectedAt", &SavedWirelessDevice::last_connected_at),
      json::field("autoConnect", &SavedWirelessDevice::auto_connect),
  };
};

template <>
struct json::Record<SavedTailscaleHost> {
  static constexpr std::string_view name = "SavedTailscaleHost";
  static constexpr auto fields = std::tuple{
      json::field("name", &SavedTailscaleHost::name).omitted_when_absent(),
      json::required("address", &SavedTailscaleHost::address),
  };
};

template <>
struct json::Record<WindowGeometry> {
  static constexpr std::string_view name = "WindowGeometry";
  static constexpr auto fields = std::tuple{
      json::required("x", &WindowGeometry::x),
      json::required("y", &WindowGeometry::y),
      json::required("width", &WindowGeometry::width),
      json::required("height", &WindowGeometry::height),
  };
};

template <>
struct json::Record<AppConfig> {
  static constexpr std::string_view name = "AppConfig";
  static constexpr auto fields = std::tuple{
      json::field("version", &AppConfig::version),
      json::field("theme", &AppConfig::theme),
      json::field("accent", &AppConfig::accent),
      json::field("language", &AppConfig::language),
      json::field("engine", &AppConfig::engine),
      json::field("paths", &AppConfig::paths),
      json::field("capture", &AppConfig::capture),
      json::field("presets", &AppConfig::presets),
      json::field("activePresetId", &AppConfig::active_preset_id),
      json::field("savedDevices", &AppConfig::saved_devices),
      json::field("aliases", &AppConfig::aliases),
      json::field("keymaps", &AppConfig::keymaps),
      json::field("activeKeymapId", &AppConfig::active_keymap_id),
      json::field("group", &AppConfig::group),
      json::field("ui", &AppConfig::ui),
      json::field("sessionBehavior", &AppConfig::session_behavior),
      json::field("windowPositions", &AppConfig::window_positions),
      json::field("askSaveLocation", &AppConfig::ask_save_location),
      json::field("openCapturePreviewInWindow", &AppConfig::open_capture_preview_in_window),
      json::field("autoEnableWifiOnUsb", &AppConfig::auto_enable_wifi_on_usb),
      json::field_with<config_json::TailscaleHostList>("savedTailscaleHosts", &AppConfig::saved_tailscale_hosts),
      json::field("tailscaleBridgePort", &AppConfig::tailscale_bridge_port),
      json::field("tailscaleWanPreset", &AppConfig::tailscale_wan_preset),
      json::field("mode", &AppConfig::mode),
      json::field("adminPasswordHash", &AppConfig::admin_password_hash),
      json::field("adminPasswordSalt", &AppConfig::admin_password_salt),
      json::field("hiddenMenuItems", &AppConfig::hidden_menu_items),
  };
};

}  // namespace velmaro
