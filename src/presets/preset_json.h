#pragma once

// The JSON form of a launch preset and its option groups, described once for
// both readers (the configuration file's text and parsed command arguments)
// and the writers (compact for replies and events, indented for the file).
//
// Field defaults of a group come from the group's own initialisers; group
// defaults (a group missing from the preset) from Record<Preset>::defaults().

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/codec.h"
#include "presets/preset.h"

namespace velmaro::json {

template <>
struct Enum<PresetMode> {
  static constexpr auto names = kPresetModeNames;
};
template <>
struct Enum<VideoResolution> {
  static constexpr auto names = kVideoResolutionNames;
};
template <>
struct Enum<VideoCodec> {
  static constexpr auto names = kVideoCodecNames;
};
template <>
struct Enum<AudioCodec> {
  static constexpr auto names = kAudioCodecNames;
};
template <>
struct Enum<AudioSource> {
  static constexpr auto names = kAudioSourceNames;
};
template <>
struct Enum<RenderFit> {
  static constexpr auto names = kRenderFitNames;
};
template <>
struct Enum<KeyboardMouseMode> {
  static constexpr auto names = kKeyboardMouseModeNames;
};
template <>
struct Enum<GamepadMode> {
  static constexpr auto names = kGamepadModeNames;
};
template <>
struct Enum<CameraFacing> {
  static constexpr auto names = kCameraFacingNames;
};
template <>
struct Enum<RecordingFormat> {
  static constexpr auto names = kRecordingFormatNames;
};

template <>
struct Record<VideoConfig> {
  static constexpr std::string_view name = "VideoConfig";
  static constexpr auto fields = std::tuple{
      field("resolution", &VideoConfig::resolution),
      field("maxFps", &VideoConfig::max_fps),
      field("bitrateMbps", &VideoConfig::bitrate_mbps),
      field("codec", &VideoConfig::codec),
      field("ignoreEncoderConstraints", &VideoConfig::ignore_encoder_constraints),
      field("noVideo", &VideoConfig::no_video),
  };
};

template <>
struct Record<AudioConfig> {
  static constexpr std::string_view name = "AudioConfig";
  static constexpr auto fields = std::tuple{
      field("enabled", &AudioConfig::enabled),
      field("codec", &AudioConfig::codec),
      field("source", &AudioConfig::source),
      field("noAudioPlayback", &AudioConfig::no_audio_playback),
  };
};

template <>
struct Record<WindowConfig> {
  static constexpr std::string_view name = "WindowConfig";
  static constexpr auto fields = std::tuple{
      field("turnScreenOff", &WindowConfig::turn_screen_off),
      field("stayAwake", &WindowConfig::stay_awake),
      field("keepActive", &WindowConfig::keep_active),
      field("alwaysOnTop", &WindowConfig::always_on_top),
      field("borderless", &WindowConfig::borderless),
      field("noAspectRatioLock", &WindowConfig::no_aspect_ratio_lock),
      field("fullscreen", &WindowConfig::fullscreen),
      field("noWindow", &WindowConfig::no_window),
      field("backgroundColor", &WindowConfig::background_color),
      field("renderFit", &WindowConfig::render_fit),
  };
};

template <>
struct Record<InputConfig> {
  static constexpr std::string_view name = "InputConfig";
  static constexpr auto fields = std::tuple{
      field("keyboard", &InputConfig::keyboard),
      field("mouse", &InputConfig::mouse),
      field("gamepad", &InputConfig::gamepad),
      field("otg", &InputConfig::otg),
      field("pureHid", &InputConfig::pure_hid),
      field("noControl", &InputConfig::no_control),
      field("noClipboardAutosync", &InputConfig::no_clipboard_autosync),
      field("preferText", &InputConfig::prefer_text),
      field("rawKeyEvents", &InputConfig::raw_key_events),
      field("shortcutMod", &InputConfig::shortcut_mod),
  };
};

template <>
struct Record<CameraConfig> {
  static constexpr std::string_view name = "CameraConfig";
  static constexpr auto fields = std::tuple{
      field("cameraId", &CameraConfig::camera_id),
      field("facing", &CameraConfig::facing),
      field("size", &CameraConfig::size),
      field("fps", &CameraConfig::fps),
      field("highSpeed", &CameraConfig::high_speed),
      field("torch", &CameraConfig::torch),
      field("zoom", &CameraConfig::zoom),
      field("aspectRatio", &CameraConfig::aspect_ratio),
  };
};

template <>
struct Record<VirtualDisplayConfig> {
  static constexpr std::string_view name = "VirtualDisplayConfig";
  static constexpr auto fields = std::tuple{
      field("width", &VirtualDisplayConfig::width),
      field("height", &VirtualDisplayConfig::height),
      field("dpi", &VirtualDisplayConfig::dpi),
      field("startApp", &VirtualDisplayConfig::start_app),
      field("destroyContent", &VirtualDisplayConfig::destroy_content),
      field("flexDisplay", &VirtualDisplayConfig::flex_display),
      field("noSystemDecorations", &VirtualDisplayConfig::no_system_decorations),
  };
};

template <>
struct Record<RecordingConfig> {
  static constexpr std::string_view name = "RecordingConfig";
  static constexpr auto fields = std::tuple{
      field("enabled", &RecordingConfig::enabled),
      field("format", &RecordingConfig::format),
      field("directory", &RecordingConfig::directory),
      field("filename", &RecordingConfig::filename),
      field("path", &RecordingConfig::path),
  };
};

template <>
struct Record<Preset> {
  static constexpr std::string_view name = "Preset";
  static constexpr auto fields = std::tuple{
      required("id", &Preset::id),
      required("name", &Preset::name),
      field("mode", &Preset::mode),
      field("video", &Preset::video),
      field("audio", &Preset::audio),
      field("window", &Preset::window),
      field("input", &Preset::input),
      field("camera", &Preset::camera),
      field("virtualDisplay", &Preset::virtual_display),
      field("recording", &Preset::recording),
      field("extraArgs", &Preset::extra_args),
      field("updatedAt", &Preset::updated_at),
  };
  // A group missing from the preset takes its group default.
  static Preset defaults() { return preset_with_group_defaults({}, {}); }
};

}  // namespace velmaro::json

namespace velmaro::inline presets {

// One preset from the text reader, positioned before its value; false with
// the error (and its place) in `in`.
bool preset_from_json(json::TextReader& in, Preset& out);
// The `presets` list of the configuration file: every element, object or
// array form; the first failing element fails the list.
bool preset_list_from_json(json::TextReader& in, std::vector<Preset>& out);

// A parsed value: an object in the object form, an array in the array form;
// messages carry no place.
json::Parsed<Preset> preset_from_value_map(const nlohmann::json& object);
json::Parsed<Preset> preset_from_value_seq(const nlohmann::json& array);
// Either form, or "invalid type: {}, expected struct Preset" for any other value.
json::Parsed<Preset> preset_from_value(const nlohmann::json& value);

// A whole JSON text holding one preset (messages end with the place).
json::Parsed<Preset> preset_from_json_text(std::string_view text);

// Appends the preset as one object: every key in declaration order, absent
// values as null. Compact or indented as the writer is.
void preset_to_json(json::Writer& out, const Preset& preset);
// The member `mode` with the mode's name (also written into session records).
void preset_mode_field_to_json(json::Writer& out, PresetMode mode);

std::string preset_to_json_string(const Preset& preset);
std::string preset_to_pretty_json_string(const Preset& preset);

// The reply of a command that answers one preset.
std::string to_reply_json(const Preset& preset);

}  // namespace velmaro::presets
