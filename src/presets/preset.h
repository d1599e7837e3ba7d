#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::inline presets {

// A launch preset: a named scrcpy launch profile with seven option groups.
//
// Each group has two sets of defaults. The member initialisers below are the
// field defaults (a key missing inside a given group); default_*_config() give
// the group defaults (the whole group missing from the preset). They differ
// only in VideoConfig::max_fps, WindowConfig::stay_awake, CameraConfig::size
// and CameraConfig::fps.

enum class PresetMode : std::uint8_t { Mirror, Camera, Virtual };
enum class VideoResolution : std::uint8_t { Native, P1080, P720, P480 };
enum class VideoCodec : std::uint8_t { H264, H265, Av1, Vp8, Vp9 };
enum class AudioCodec : std::uint8_t { Opus, Aac, Flac, Raw };
enum class AudioSource : std::uint8_t {
  Output,
  Playback,
  Mic,
  MicUnprocessed,
  MicCamcorder,
  MicVoiceRecognition,
  MicVoiceCommunication,
  VoiceCall,
  VoiceCallUplink,
  VoiceCallDownlink,
  VoicePerformance,
};
enum class RenderFit : std::uint8_t { Letterbox, Stretched, Unscaled };
enum class KeyboardMouseMode : std::uint8_t { Disabled, Sdk, Uhid, Aoa };
enum class GamepadMode : std::uint8_t { Disabled, Uhid, Aoa };
enum class CameraFacing : std::uint8_t { Any, Front, Back, External };
enum class RecordingFormat : std::uint8_t { Mp4, Mkv, M4a, Mka, Opus, Aac, Flac, Wav };

// JSON names in ordinal order; the position of a name is its enumerator.
inline constexpr std::array<std::string_view, 3> kPresetModeNames = {"mirror", "camera", "virtual"};
inline constexpr std::array<std::string_view, 4> kVideoResolutionNames = {"native", "1080p", "720p", "480p"};
inline constexpr std::array<std::string_view, 5> kVideoCodecNames = {"h264", "h265", "av1", "vp8", "vp9"};
inline constexpr std::array<std::string_view, 4> kAudioCodecNames = {"opus", "aac", "flac", "raw"};
inline constexpr std::array<std::string_view, 11> kAudioSourceNames = {
    "output",
    "playback",
    "mic",
    "mic-unprocessed",
    "mic-camcorder",
    "mic-voice-recognition",
    "mic-voice-communication",
    "voice-call",
    "voice-call-uplink",
    "voice-call-downlink",
    "voice-performance",
};
inline constexpr std::array<std::string_view, 3> kRenderFitNames = {"letterbox", "stretched", "unscaled"};
inline constexpr std::array<std::string_view, 4> kKeyboardMouseModeNames = {"disabled", "sdk", "uhid", "aoa"};
inline constexpr std::array<std::string_view, 3> kGamepadModeNames = {"disabled", "uhid", "aoa"};
inline constexpr std::array<std::string_view, 4> kCameraFacingNames = {"any", "front", "back", "external"};
inline constexpr std::array<std::string_view, 8> kRecordingFormatNames = {"mp4",  "mkv",  "m4a",  "mka",
                                                                          "opus", "aac", "flac", "wav"};

inline std::string_view json_name(PresetMode v) { return kPresetModeNames[static_cast<std::size_t>(v)]; }
inline std::string_view json_name(VideoResolution v) { return kVideoResolutionNames[static_cast<std::size_t>(v)]; }
inline std::string_view json_name(VideoCodec v) { return kVideoCodecNames[static_cast<std::size_t>(v)]; }
inline std::string_view json_name(AudioCodec v) { return kAudioCodecNames[static_cast<std::size_t>(v)]; }
inline std::string_view json_name(AudioSource v) { return kAudioSourceNames[static_cast<std::size_t>(v)]; }
inline std::string_view json_name(RenderFit v) { return kRenderFitNames[static_cast<std::size_t>(v)]; }
inline std::string_view json_name(KeyboardMouseMode v) {
  return kKeyboardMouseModeNames[static_cast<std::size_t>(v)];
}
inline std::string_view json_name(GamepadMode v) { return kGamepadModeNames[static_cast<std::size_t>(v)]; }
inline std::string_view json_name(CameraFacing v) { return kCameraFacingNames[static_cast<std::size_t>(v)]; }
inline std::string_view json_name(RecordingFormat v) { return kRecordingFormatNames[static_cast<std::size_t>(v)]; }

struct VideoConfig {
  VideoResolution resolution = VideoResolution::P1080;
  std::optional<std::uint32_t> max_fps;  // absent or 0: no cap
  std::uint32_t bitrate_mbps = 8;
  VideoCodec codec = VideoCodec::H264;
  bool ignore_encoder_constraints = false;
  bool no_video = false;

  friend bool operator==(const VideoConfig&, const VideoConfig&) = default;
};

struct AudioConfig {
  bool enabled = true;
  AudioCodec codec = AudioCodec::Opus;
  AudioSource source = AudioSource::Output;
  bool no_audio_playback = false;

  friend bool operator==(const AudioConfig&, const AudioConfig&) = default;
};

inline constexpr std::string_view kDefaultWindowBackgroundColor = "#101418";

struct WindowConfig {
  bool turn_screen_off = false;
  bool stay_awake = false;
  bool keep_active = false;
  bool always_on_top = false;
  bool borderless = false;
  bool no_aspect_ratio_lock = false;
  bool fullscreen = false;
  bool no_window = false;
  std::string background_color = std::string(kDefaultWindowBackgroundColor);  // any text, kept as given
  RenderFit render_fit = RenderFit::Letterbox;

  friend bool operator==(const WindowConfig&, const WindowConfig&) = default;
};

struct InputConfig {
  KeyboardMouseMode keyboard = KeyboardMouseMode::Sdk;
  KeyboardMouseMode mouse = KeyboardMouseMode::Sdk;
  GamepadMode gamepad = GamepadMode::Disabled;
  bool otg = false;
  bool pure_hid = false;
  bool no_control = false;
  bool no_clipboard_autosync = false;
  bool prefer_text = false;
  bool raw_key_events = false;
  std::optional<std::string> shortcut_mod;  // scrcpy's syntax, e.g. "lalt"; absent or blank: scrcpy's default

  friend bool operator==(const InputConfig&, const InputConfig&) = default;
};

struct CameraConfig {
  std::optional<std::string> camera_id;  // when not blank it chooses the camera and `facing` is unused
  CameraFacing facing = CameraFacing::Back;
  std::optional<std::string> size;  // "1920x1080"
  std::optional<std::uint32_t> fps;
  bool high_speed = false;
  bool torch = false;
  float zoom = 1.0f;  // always finite: the readers refuse a number that narrows to infinity
  std::optional<std::string> aspect_ratio;

  friend bool operator==(const CameraConfig&, const CameraConfig&) = default;
};

struct VirtualDisplayConfig {
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::uint32_t> dpi;
  std::optional<std::string> start_app;
  bool destroy_content = true;
  bool flex_display = false;
  bool no_system_decorations = false;

  friend bool operator==(const VirtualDisplayConfig&, const VirtualDisplayConfig&) = default;
};

struct RecordingConfig {
  bool enabled = false;
  RecordingFormat format = RecordingFormat::Mp4;
  std::optional<std::string> directory;  // blank or absent: the configured recording folder
  std::optional<std::string> filename;   // blank or absent: a name from the serial and start time
  std::optional<std::string> path;       // not blank: the exact output path

  friend bool operator==(const RecordingConfig&, const RecordingConfig&) = default;
};

struct Preset {
  std::string id;
  std::string name;
  PresetMode mode = PresetMode::Mirror;
  VideoConfig video;
  AudioConfig audio;
  WindowConfig window;
  InputConfig input;
  CameraConfig camera;
  VirtualDisplayConfig virtual_display;
  RecordingConfig recording;
  std::vector<std::string> extra_args;
  std::optional<std::string> updated_at;  // RFC 3339, UTC

  friend bool operator==(const Preset&, const Preset&) = default;
};

// Group defaults: the value of a group missing from a preset.
VideoConfig default_video_config();
AudioConfig default_audio_config();
WindowConfig default_window_config();
InputConfig default_input_config();
CameraConfig default_camera_config();
VirtualDisplayConfig default_virtual_display_config();
RecordingConfig default_recording_config();

inline std::string default_window_background_color() { return std::string(kDefaultWindowBackgroundColor); }

inline constexpr std::string_view kBuiltInPresetId = "balanced-1080p";
inline constexpr std::string_view kBuiltInPresetName = "Balanced 1080p";

// A new built-in preset "Balanced 1080p": every group at its group default.
Preset default_preset();

// A preset with the given id and name and every other field as a preset
// without those keys reads.
Preset preset_with_group_defaults(std::string id, std::string name);

}  // namespace velmaro::presets
