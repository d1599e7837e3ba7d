#include "sessions/scrcpy_args.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/command_line.h"
#include "core/unicode.h"
#include "engine/version_text.h"
#include "sessions/device_serial.h"

namespace velmaro::inline sessions {

namespace {

bool present_not_blank(const std::optional<std::string>& text) { return text && !is_blank(*text); }

bool present_above_zero(const std::optional<std::uint32_t>& value) { return value && *value > 0; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$"
bool is_hex_color(std::string_view text) {
  if (text.size() != 4 && text.size() != 7) return false;
  if (text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), is_hex_digit);
}

// Shortest text that reads back as the same float, never with an exponent or
// a zero fraction: 2 -> "2", 0.1 -> "0.1".
std::string zoom_text(float zoom) {
  if (std::isnan(zoom)) return "NaN";
  if (std::isinf(zoom)) return zoom > 0 ? "inf" : "-inf";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, zoom, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", zoom);
  return std::string(buffer, end);
}

std::string window_title_text(std::string_view title, std::string_view serial) {
  if (is_blank(title)) return fmt::format("Velmaro - {}", serial);
  std::string out(title);
  std::replace(out.begin(), out.end(), '\r', ' ');
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// The JSON name of a configuration enumeration.
template <class E>
std::string_view config_name(E value) {
  return json::Enum<E>::names[static_cast<std::size_t>(value)];
}

class ArgsBuilder {
 public:
  void arg(std::string text) { args.push_back(std::move(text)); }
  void warn(std::string text) { warnings.push_back(std::move(text)); }

  std::vector<std::string> args;
  std::vector<std::string> warnings;
};

}  // namespace

ScrcpyInvocation build_scrcpy_args(const LaunchPlan& plan, const std::optional<std::string>& version) {
  const Preset& preset = plan.preset;
  const std::optional<SessionBehavior>& behavior = plan.behavior;
  const std::string serial = sanitize_device_serial(plan.serial);
  const bool otg = preset.input.otg || preset.input.pure_hid;
  auto gate = [&](std::uint32_t major, std::uint32_t minor) {
    return !version || version_at_least(*version, major, minor);
  };

  const bool turn_screen_off = behavior ? behavior->turn_screen_off : preset.window.turn_screen_off;
  const bool stay_awake = behavior ? behavior->stay_awake : preset.window.stay_awake;
  const bool keep_active = behavior ? behavior->keep_active : preset.window.keep_active;
  const bool always_on_top = behavior ? behavior->always_on_top : preset.window.always_on_top;
  const bool fullscreen = behavior ? behavior->fullscreen : preset.window.fullscreen;
  const bool borderless = behavior ? behavior->borderless : preset.window.borderless;
  const bool audio_on = behavior ? behavior->forward_audio : preset.audio.enabled;

  ArgsBuilder b;
  if (!version) b.warn("scrcpy version could not be detected; assuming scrcpy 5.x command-line support.");

  b.arg("--serial");
  b.arg(serial);
  if (!otg) b.arg(fmt::format("--window-title={}", window_title_text(plan.title, serial)));

  // Capture source.
  if (preset.mode == PresetMode::Camera) {
    const CameraConfig& camera = preset.camera;
    if (!gate(2, 0)) {
      b.warn("This scrcpy version does not support camera mirroring; falling back to display capture.");
    } else {
      b.arg("--video-source=camera");
      if (present_not_blank(camera.camera_id)) {
        b.arg(fmt::format("--camera-id={}", *camera.camera_id));
      } else if (camera.facing != CameraFacing::Any) {
        b.arg(fmt::format("--camera-facing={}", json_name(camera.facing)));
      }
      if (present_not_blank(camera.size)) b.arg(fmt::format("--camera-size={}", *camera.size));
      if (present_above_zero(camera.fps)) b.arg(fmt::format("--camera-fps={}", *camera.fps));
      if (camera.high_speed) {
        if (!camera.size) b.warn("Camera high-speed mode is safest with an explicit camera size.");
        b.arg("--camera-high-speed");
      }
      if (camera.torch) b.arg("--camera-torch");
      if (!(camera.zoom == 1.0f)) b.arg(fmt::format("--camera-zoom={}", zoom_text(camera.zoom)));
      if (present_not_blank(camera.aspect_ratio)) b.arg(fmt::format("--camera-ar={}", *camera.aspect_ratio));
    }
  } else if (preset.mode == PresetMode::Virtual) {
    const VirtualDisplayConfig& vd = preset.virtual_display;
    if (!gate(3, 0)) {
      b.warn("This scrcpy version does not support --new-display; using the main display.");
    } else {
      const std::string dpi_suffix = present_above_zero(vd.dpi) ? fmt::format("/{}", *vd.dpi) : std::string();
      if (vd.width && vd.height) {
        if (*vd.width == 0 || *vd.height == 0) {
          b.warn("Virtual display width and height must be positive; using defaults.");
          b.arg("--new-display");
        } else {
          b.arg(fmt::format("--new-display={}x{}{}", *vd.width, *vd.height, dpi_suffix));
        }
      } else if (vd.width || vd.height) {
        b.warn("Set both virtual display width and height, or neither; using defaults.");
        b.arg("--new-display");
      } else {
        b.arg(dpi_suffix.empty() ? std::string("--new-display") : "--new-display=" + dpi_suffix);
      }
      if (present_not_blank(vd.start_app)) b.arg(fmt::format("--start-app={}", *vd.start_app));
      if (!vd.destroy_content) {
        if (gate(3, 0)) {
          b.arg("--no-vd-destroy-content");
        } else {
          b.warn("This scrcpy version does not support --no-vd-destroy-content.");
        }
      }
      if (vd.flex_display) {
        if (gate(3, 0)) {
          b.arg("-x");
        } else {
          b.warn("This scrcpy version does not support flex display (-x).");
        }
      }
      if (vd.no_system_decorations) b.arg("--no-vd-system-decorations");
    }
  }

  // Video.
  const VideoConfig& video = preset.video;
  if (video.no_video || otg) {
    b.arg("--no-video");
  } else if (preset.mode != PresetMode::Camera) {
    switch (video.resolution) {
      case VideoResolution::P1080: b.arg("--max-size=1080"); break;
      case VideoResolution::P720: b.arg("--max-size=720"); break;
      case VideoResolution::P480: b.arg("--max-size=480"); break;
      case VideoResolution::Native: break;
    }
    if (present_above_zero(video.max_fps)) b.arg(fmt::format("--max-fps={}", *video.max_fps));
    const std::uint32_t bitrate = std::clamp<std::uint32_t>(video.bitrate_mbps, 1, 100);
    if (bitrate != video.bitrate_mbps) b.warn("Video bitrate was clamped to 1-100 Mbps.");
    b.arg(fmt::format("--video-bit-rate={}M", bitrate));
    b.arg(fmt::format("--video-codec={}", json_name(video.codec)));
    if (video.ignore_encoder_constraints) b.arg("--ignore-video-encoder-constraints");
  }

  // Audio.
  if (!otg && audio_on) {
    if (behavior) {
      if (behavior->audio_codec != SessionAudioCodec::Automatic) {
        b.arg(fmt::format("--audio-codec={}", config_name(behavior->audio_codec)));
      }
    } else {
      b.arg(fmt::format("--audio-codec={}", json_name(preset.audio.codec)));
    }
    b.arg(fmt::format("--audio-source={}", json_name(preset.audio.source)));
    if (preset.audio.no_audio_playback) b.arg("--no-audio-playback");
  } else {
    b.arg("--no-audio");
  }

  // Input.
  const InputConfig& input = preset.input;
  if (otg) {
    b.arg("--otg");
    b.arg(input.keyboard != KeyboardMouseMode::Disabled ? "--keyboard=aoa" : "--keyboard=disabled");
    b.arg(input.mouse != KeyboardMouseMode::Disabled ? "--mouse=aoa" : "--mouse=disabled");
    if (input.gamepad != GamepadMode::Disabled) b.arg("--gamepad=aoa");
  } else {
    b.arg(fmt::format("--keyboard={}", json_name(input.keyboard)));
    b.arg(fmt::format("--mouse={}", json_name(input.mouse)));
    if (input.gamepad != GamepadMode::Disabled) b.arg(fmt::format("--gamepad={}", json_name(input.gamepad)));
  }
  if (input.no_control) b.arg("--no-control");
  if (input.no_clipboard_autosync) b.arg("--no-clipboard-autosync");
  if (input.prefer_text) b.arg("--prefer-text");
  if (input.raw_key_events) b.arg("--raw-key-events");
  if (present_not_blank(input.shortcut_mod)) b.arg(fmt::format("--shortcut-mod={}", *input.shortcut_mod));

  // Window.
  const WindowConfig& window = preset.window;
  if (!otg) {
    if (turn_screen_off) b.arg("--turn-screen-off");
    if (stay_awake) b.arg("--stay-awake");
    if (keep_active || (preset.mode == PresetMode::Virtual && preset.virtual_display.flex_display)) {
      b.arg("--keep-active");
    }
    if (always_on_top) b.arg("--always-on-top");
    if (borderless) b.arg("--window-borderless");
    if (window.no_aspect_ratio_lock) b.arg("--no-window-aspect-ratio-lock");
    if (fullscreen) b.arg("--fullscreen");
    if (window.no_window) b.arg("--no-window");
    if (!window.no_window && behavior && behavior->remember_window_position && plan.window_geometry) {
      const WindowGeometry& g = *plan.window_geometry;
      b.arg(fmt::format("--window-x={}", g.x));
      b.arg(fmt::format("--window-y={}", g.y));
      b.arg(fmt::format("--window-width={}", g.width));
      b.arg(fmt::format("--window-height={}", g.height));
    }
    if (window.render_fit != RenderFit::Letterbox) b.arg(fmt::format("--render-fit={}", json_name(window.render_fit)));
    const std::string_view color = trim_white_space(window.background_color);
    if (is_hex_color(color)) {
      b.arg(fmt::format("--background-color={}", color));
    } else {
      b.warn(fmt::format("Ignoring invalid background color '{}'. Use #RGB or #RRGGBB.", window.background_color));
    }
  }

  // Hardware decoder: VA-API is this platform's; D3D11VA and VideoToolbox are not.
  if (plan.engine.hwdec != HwDecoder::Auto) {
    if (!gate(5, 0)) {
      b.warn(fmt::format("scrcpy {} does not support --hwdec; using its default decoder.", version.value_or("")));
    } else if (plan.engine.hwdec == HwDecoder::D3d11va || plan.engine.hwdec == HwDecoder::Videotoolbox) {
      b.warn("The selected hardware decoder is not available on linux; using auto.");
    } else {
      b.arg(fmt::format("--hwdec={}", config_name(plan.engine.hwdec)));
    }
  }

  switch (plan.engine.renderer) {
    case RendererKind::Opengl:
    case RendererKind::Direct3d:
    case RendererKind::Software: b.arg(fmt::format("--render-driver={}", config_name(plan.engine.renderer))); break;
    case RendererKind::Metal: b.warn("Metal renderer is only available on macOS."); break;
    case RendererKind::Auto: break;
  }

  if (plan.engine.verbosity != Verbosity::Info) {
    b.arg(fmt::format("--verbosity={}", config_name(plan.engine.verbosity)));
  }

  if (plan.recording_path) {
    b.arg(fmt::format("--record={}", decode_utf8_lossy(plan.recording_path->native())));
    b.arg(fmt::format("--record-format={}", json_name(preset.recording.format)));
  } else if (preset.recording.enabled) {
    b.warn("Recording is enabled, but no output path was resolved.");
  }

  for (const auto& extra : preset.extra_args) {
    if (!is_blank(extra)) b.arg(extra);
  }

  ScrcpyInvocation invocation;
  invocation.display = display_command_line("scrcpy", b.args);
  invocation.args = std::move(b.args);
  invocation.warnings = std::move(b.warnings);
  invocation.mode = preset.mode;
  return invocation;
}

namespace {

bool has_arg(std::span<const std::string> args, std::string_view wanted) {
  return std::find(args.begin(), args.end(), wanted) != args.end();
}

}  // namespace

bool scrcpy_args_show_window(std::span<const std::string> args) { return !has_arg(args, "--no-window"); }
bool scrcpy_args_always_on_top(std::span<const std::string> args) { return has_arg(args, "--always-on-top"); }
bool scrcpy_args_allow_control(std::span<const std::string> args) { return !has_arg(args, "--no-control"); }

}  // namespace velmaro::sessions
