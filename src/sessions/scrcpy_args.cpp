/*
 * Turns a launch plan and an optional scrcpy version into an argument list, warnings and at most
 * one error. The builder's constructor first settles which settings apply, then predicts what
 * scrcpy will do with them, then looks for a conflict; build() appends the arguments step by step
 * from those results. Two release tables decide which options are left out with a warning. An
 * error does not stop the build, so the arguments are there beside it. The functions at the end
 * read a finished list by exact spelling, so they must change together with the steps that write
 * those options.
 */
#include "sessions/scrcpy_args.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/command_line.h"
#include "core/unicode.h"
#include "engine/version_text.h"
#include "sessions/device_serial.h"

namespace velmaro::inline sessions {

namespace {

// A blank text counts as not set, so a field the user emptied does not turn into an option without
// a value.
bool present_not_blank(const std::optional<std::string>& text) { return text && !is_blank(*text); }

// Zero counts as not set, like none.
bool present_above_zero(const std::optional<std::uint32_t>& value) { return value && *value > 0; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$"
bool is_hex_color(std::string_view text) {
  // Four characters for "#RGB", seven for "#RRGGBB". The length is tested first so that text[0] is
  // not read from an empty view.
  if (text.size() != 4 && text.size() != 7) return false;
  if (text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), is_hex_digit);
}

// Shortest text that reads back as the same float, never with an exponent or
// a zero fraction: 2 -> "2", 0.1 -> "0.1".
std::string zoom_text(float zoom) {
  if (std::isnan(zoom)) return "NaN";
  if (std::isinf(zoom)) return zoom > 0 ? "inf" : "-inf";
  // Even the smallest floats, with some 45 digits after the point, fit in this buffer in fixed
  // notation.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, zoom, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", zoom);
  return std::string(buffer, end);
}

// Each line break character becomes one space, so "\r\n" leaves two. The fallback title uses the
// serial as it is passed in, which the builder has already sanitised.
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
  // The enumerator's number is the index, so the names must stand in the order of the enumeration,
  // with no gaps.
  return json::Enum<E>::names[static_cast<std::size_t>(value)];
}

// A scrcpy release as major.minor.
struct Release {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
};

// A release that no version reaches. at_least() knows it by its major number and answers false
// even for an undetected scrcpy.
constexpr Release kNever{std::numeric_limits<std::uint32_t>::max(), 0};

// The newest release whose options are known; an undetected scrcpy is taken
// to be it.
constexpr Release kNewestKnown{4, 1};

// The first release that has each option; an option not listed came with 2.0
// or before. scrcpy refuses an option it does not know and starts nothing.
constexpr std::pair<std::string_view, Release> kOptionReleases[] = {
    {"--video-source", {2, 2}},
    {"--camera-id", {2, 2}},
    {"--camera-facing", {2, 2}},
    {"--camera-size", {2, 2}},
    {"--camera-fps", {2, 2}},
    {"--camera-high-speed", {2, 2}},
    {"--camera-ar", {2, 2}},
    {"--camera-torch", {4, 0}},
    {"--camera-zoom", {4, 0}},
    {"--new-display", {3, 0}},
    {"--start-app", {3, 0}},
    {"--no-vd-destroy-content", {3, 1}},
    {"-x", {4, 0}},
    {"--no-vd-system-decorations", {3, 0}},
    {"--no-video", {2, 1}},
    {"--ignore-video-encoder-constraints", {4, 1}},
    {"--audio-source", {2, 1}},
    {"--no-audio-playback", {2, 1}},
    {"--keyboard", {2, 4}},
    {"--mouse", {2, 4}},
    {"--gamepad", {2, 7}},
    {"--keep-active", {4, 0}},
    {"--no-window-aspect-ratio-lock", {4, 0}},
    {"--no-window", {2, 5}},
    {"--render-fit", {4, 0}},
    {"--background-color", {4, 0}},
    {"--hwdec", kNever},
};

// Values that came after their option.
constexpr std::pair<std::string_view, Release> kValueReleases[] = {
    {"--video-codec=vp8", {4, 1}},
    {"--video-codec=vp9", {4, 1}},
    {"--audio-source=playback", {3, 0}},
    {"--audio-source=mic-unprocessed", {3, 2}},
    {"--audio-source=mic-camcorder", {3, 2}},
    {"--audio-source=mic-voice-recognition", {3, 2}},
    {"--audio-source=mic-voice-communication", {3, 2}},
    {"--audio-source=voice-call", {3, 2}},
    {"--audio-source=voice-call-uplink", {3, 2}},
    {"--audio-source=voice-call-downlink", {3, 2}},
    {"--audio-source=voice-performance", {3, 2}},
};

// Answers whether the scrcpy in use takes an option, from its version text or, when there is none,
// from the newest known release. The builder asks it both while predicting and while writing
// arguments, so both must use the same option spelling.
class ScrcpyRelease {
 public:
  explicit ScrcpyRelease(const std::optional<std::string>& version) : version_(version) {}

  bool known() const { return version_.has_value(); }
  // Call only when known() is true; it dereferences the optional.
  const std::string& text() const { return *version_; }

  bool at_least(Release wanted) const {
    if (wanted.major == kNever.major) return false;
    // Without a version the wanted release is compared with 4.1: 3.2 passes on the major number,
    // 4.1 passes on the minor, and 4.2 would not.
    if (!version_) {
      return wanted.major < kNewestKnown.major ||
             (wanted.major == kNewestKnown.major && wanted.minor <= kNewestKnown.minor);
    }
    return version_at_least(*version_, wanted.major, wanted.minor);
  }

  // What of `arg` this release lacks: the whole argument when it is a value
  // that came late, else the option's name; none when it takes `arg`.
  std::optional<std::string_view> lacks(std::string_view arg) const {
    // Late values are tried before option names so that the warning is exact: on 3.3
    // "--video-codec=vp9" is reported whole, although --video-codec itself is accepted. The
    // returned view is the table's text and not part of arg, so it stays valid after arg is gone.
    for (const auto& [value, release] : kValueReleases) {
      if (arg == value && !at_least(release)) return value;
    }
    // "--camera-fps=60" is looked up as "--camera-fps". With no "=" find gives npos and substr
    // keeps the whole argument.
    const std::string_view option = arg.substr(0, arg.find('='));
    for (const auto& [name, release] : kOptionReleases) {
      if (option == name && !at_least(release)) return name;
    }
    // An option in neither table is taken to be known to every release.
    return std::nullopt;
  }

  bool takes(std::string_view arg) const { return !lacks(arg); }

 private:
  std::optional<std::string> version_;
};

constexpr std::string_view kShortcutMods[] = {"lctrl", "rctrl", "lalt", "ralt", "lsuper", "rsuper"};

// scrcpy's own check: a comma list of modifier names, nothing around them.
bool is_shortcut_mod_list(std::string_view text) {
  // One name is checked per round: "lalt,lsuper" passes after two. "lalt," fails because an empty
  // item is left after the comma, and "lalt, lsuper" fails because of the space.
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    if (std::find(std::begin(kShortcutMods), std::end(kShortcutMods), item) == std::end(kShortcutMods)) return false;
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// Defined by exclusion, so a newly added format counts as audio only until it is named here.
bool is_audio_only(RecordingFormat format) {
  return format != RecordingFormat::Mp4 && format != RecordingFormat::Mkv;
}

// The audio codec that an audio-only container needs, if any.
std::optional<std::string_view> required_audio_codec(RecordingFormat format) {
  switch (format) {
    case RecordingFormat::Opus: return "opus";
    case RecordingFormat::Aac: return "aac";
    case RecordingFormat::Flac: return "flac";
    case RecordingFormat::Wav: return "raw";
    // These formats do not demand one codec. What mp4 and m4a cannot hold is checked apart, in
    // first_conflict().
    default: return std::nullopt;
  }
}

constexpr std::int64_t kWindowPositionLimit = 32767;
constexpr std::uint32_t kWindowSizeLimit = 65535;
constexpr std::uint32_t kCameraFpsLimit = 65535;

// Builds one invocation in the order of its command line. Before the first
// argument it works out what scrcpy will make of the plan (it turns video,
// audio and control off by itself in some cases and then refuses options
// that need them), so that each step can leave out what would be refused.
class ArgsBuilder {
 public:
  ArgsBuilder(const LaunchPlan& plan, const std::optional<std::string>& version)
      : plan_(plan), preset_(plan.preset), release_(version), serial_(sanitize_device_serial(plan.serial)) {
    // The order matters: the second call reads the audio switch and codec that the first one sets,
    // and first_conflict() reads the results of both.
    work_out_effective_values();
    work_out_what_scrcpy_gets();
    error_ = first_conflict();
  }

  // Call once: it moves the arguments, the warnings and the error out of the builder.
  ScrcpyInvocation build() {
    if (!release_.known()) {
      warn(fmt::format("scrcpy version could not be detected; assuming scrcpy {}.{} command-line support.",
                       kNewestKnown.major, kNewestKnown.minor));
    }
    add_serial_and_title();
    add_capture_source();
    add_video();
    add_audio();
    add_input();
    add_control_options();
    add_window();
    add_hardware_decoder();
    add_renderer();
    add_verbosity();
    add_recording();
    add_extra_args();

    ScrcpyInvocation invocation;
    // Made while args_ is still full; the next line moves it away.
    invocation.display = display_command_line("scrcpy", args_);
    invocation.args = std::move(args_);
    invocation.warnings = std::move(warnings_);
    invocation.mode = preset_.mode;
    invocation.error = std::move(error_);
    return invocation;
  }

 private:
  void arg(std::string text) { args_.push_back(std::move(text)); }
  void warn(std::string text) { warnings_.push_back(std::move(text)); }

  // `text`, or a warning naming what this release lacks of it.
  void gated_arg(std::string text) {
    if (auto lacking = release_.lacks(text)) {
      warn(fmt::format("This scrcpy version does not support {}.", *lacking));
    } else {
      arg(std::move(text));
    }
  }

  void work_out_effective_values() {
    const std::optional<SessionBehavior>& behavior = plan_.behavior;
    const WindowConfig& window = preset_.window;
    // A session behaviour replaces these preset fields outright, also when it says false: a preset
    // with fullscreen on and a behaviour with fullscreen off gives no fullscreen. The two are
    // never merged.
    turn_screen_off_ = behavior ? behavior->turn_screen_off : window.turn_screen_off;
    stay_awake_ = behavior ? behavior->stay_awake : window.stay_awake;
    keep_active_ = behavior ? behavior->keep_active : window.keep_active;
    always_on_top_ = behavior ? behavior->always_on_top : window.always_on_top;
    fullscreen_ = behavior ? behavior->fullscreen : window.fullscreen;
    borderless_ = behavior ? behavior->borderless : window.borderless;
    audio_on_ = behavior ? behavior->forward_audio : preset_.audio.enabled;
    if (behavior) {
      // Automatic leaves audio_codec_arg_ empty, so no --audio-codec is sent and scrcpy chooses.
      if (behavior->audio_codec != SessionAudioCodec::Automatic) audio_codec_arg_ = config_name(behavior->audio_codec);
    } else {
      audio_codec_arg_ = json_name(preset_.audio.codec);
    }
  }

  void work_out_what_scrcpy_gets() {
    const InputConfig& input = preset_.input;
    // Either flag selects OTG, and the OTG result then switches off the camera, virtual display,
    // video and audio values below.
    otg_ = input.otg || input.pure_hid;
    // False on a release without camera support even though the preset's mode stays Camera;
    // add_camera() uses that difference to warn and fall back.
    camera_ = !otg_ && preset_.mode == PresetMode::Camera && release_.takes("--video-source");
    virtual_display_ = !otg_ && preset_.mode == PresetMode::Virtual && release_.takes("--new-display");
    recording_ = plan_.recording_path.has_value();
    // The wish for no window counts only when scrcpy can obey it. On 2.4 the option is left out, a
    // window opens after all, and so playback_ has to be true there.
    const bool window = !(preset_.window.no_window && release_.takes("--no-window"));
    video_ = !otg_ && !preset_.video.no_video;
    playback_ = video_ && window;
    // Video that is neither shown nor recorded is not captured, even if it was asked for.
    video_captured_ = video_ && (playback_ || recording_);
    audio_ = !otg_ && audio_on_;
    // Same reasoning as for the window: before 2.1 the option cannot be sent, so the audio is
    // played.
    const bool audio_playback = audio_ && !(preset_.audio.no_audio_playback && release_.takes("--no-audio-playback"));
    audio_captured_ = audio_ && (audio_playback || recording_);
    // Before 3.2 a session without a window had no control either; before 4.0
    // a camera source turned control off, after scrcpy's first checks.
    control_asked_ = !input.no_control && (window || release_.at_least({3, 2}));
    // With a camera on scrcpy 3.2, control_asked_ is true and this is false: the session passes
    // the check for having something to do, yet options that need control must be left out.
    control_ = control_asked_ && !(camera_ && !release_.at_least({4, 0}));
    // A release without --keyboard can only use the SDK keyboard, whatever the preset chose.
    keyboard_sdk_ = !otg_ && (input.keyboard == KeyboardMouseMode::Sdk || !release_.takes("--keyboard"));
    // With no codec named, the checks on recording formats assume opus, which is scrcpy's own
    // default.
    audio_codec_ = audio_ && audio_codec_arg_ ? *audio_codec_arg_ : std::string_view("opus");
  }

  // A size equal to the default is not treated as the user's choice. first_conflict() and
  // add_camera() must both ask this, so that a default size beside an aspect ratio is dropped and
  // a chosen size is an error.
  bool camera_size_is_default() const { return preset_.camera.size == default_camera_config().size; }

  // The first pair of the preset's own choices that scrcpy refuses together.
  std::optional<std::string> first_conflict() const {
    const InputConfig& input = preset_.input;
    // Only the first hit is reported, so the order of the checks decides which message the user
    // sees.
    if (otg_) {
      if (input.no_control) return "OTG mode cannot run with control disabled.";
      if (input.keyboard == KeyboardMouseMode::Disabled && input.mouse == KeyboardMouseMode::Disabled &&
          input.gamepad == GamepadMode::Disabled) {
        return "OTG mode needs a keyboard, a mouse or a gamepad; all three are disabled.";
      }
      if (recording_) return "OTG mode cannot record: it captures neither video nor audio.";
    } else if (!video_captured_ && !audio_captured_ && !control_asked_) {
      // Tests control_asked_ and not control_, because scrcpy makes this check before a camera
      // source takes control away.
      return "Video, audio and control are all off, so scrcpy would have nothing to do.";
    }
    // keyboard_sdk_ is false in OTG mode, so this and the next check refuse these two settings
    // there as well.
    if (input.prefer_text && !keyboard_sdk_) return "Prefer text works only with the SDK keyboard.";
    if (input.raw_key_events && !keyboard_sdk_) return "Raw key events work only with the SDK keyboard.";
    if (present_not_blank(input.shortcut_mod) && !is_shortcut_mod_list(*input.shortcut_mod)) {
      return fmt::format(
          "Unknown shortcut modifier '{}'. Use lctrl, rctrl, lalt, ralt, lsuper or rsuper, several separated by "
          "commas.",
          *input.shortcut_mod);
    }
    if (camera_) {
      const CameraConfig& camera = preset_.camera;
      // A frame rate of 0 counts as missing here, just as add_camera() would not send it.
      if (camera.high_speed && !present_above_zero(camera.fps)) {
        return "Camera high-speed mode needs a camera frame rate.";
      }
      if (present_not_blank(camera.size) && present_not_blank(camera.aspect_ratio) && !camera_size_is_default()) {
        return "Set a camera size or a camera aspect ratio, not both.";
      }
    }
    if (virtual_display_) {
      if (!video_captured_) return "A virtual display needs video, shown in a window or recorded.";
      // Uses the final control_, since the app is started through the control channel.
      if (present_not_blank(preset_.virtual_display.start_app) && !control_) {
        return "Starting an app on the virtual display needs control of the device.";
      }
    }
    if (recording_ && !otg_) {
      const RecordingFormat format = preset_.recording.format;
      const std::string_view name = json_name(format);
      // Must come before the format checks, which take for granted that something is recorded.
      if (!video_ && !audio_) return "Video and audio are both off, so there is nothing to record.";
      if (video_ && is_audio_only(format)) {
        return fmt::format("Recording to {} keeps audio only; turn video off or record to mp4 or mkv.", name);
      }
      // Recording to flac with no codec chosen fails, because audio_codec_ is then "opus";
      // recording to opus passes in the same case. Wav needs the codec named "raw".
      if (auto codec = required_audio_codec(format); codec && *codec != audio_codec_) {
        return fmt::format("Recording to {} needs the {} audio codec.", name, *codec);
      }
      // Mkv is left out of this test, so raw audio in mkv passes.
      if ((format == RecordingFormat::Mp4 || format == RecordingFormat::M4a) && audio_codec_ == "raw") {
        return fmt::format("Recording to {} cannot hold raw audio; choose another audio codec.", name);
      }
    }
    return std::nullopt;
  }

  void add_serial_and_title() {
    arg("--serial");
    arg(serial_);
    // An OTG session gets no window title, as it gets none of the other window options.
    if (!otg_) arg(fmt::format("--window-title={}", window_title_text(plan_.title, serial_)));
  }

  // OTG mode captures no video, so it has no capture source either.
  void add_capture_source() {
    if (otg_) return;
    if (preset_.mode == PresetMode::Camera) add_camera();
    if (preset_.mode == PresetMode::Virtual) add_virtual_display();
  }

  void add_camera() {
    const CameraConfig& camera = preset_.camera;
    if (!camera_) {
      warn("This scrcpy version does not support camera mirroring; falling back to display capture.");
      return;
    }
    // Past the check above the release is 2.2 or later, which covers the id, facing, size, rate,
    // high-speed and aspect ratio options. Only torch and zoom came later, so only they are gated.
    arg("--video-source=camera");
    // A given id wins over the facing, so the two are never sent together.
    if (present_not_blank(camera.camera_id)) {
      arg(fmt::format("--camera-id={}", *camera.camera_id));
    } else if (camera.facing != CameraFacing::Any) {
      arg(fmt::format("--camera-facing={}", json_name(camera.facing)));
    }
    if (present_not_blank(camera.size)) {
      // A size the user chose beside an aspect ratio has already been reported as a conflict, so
      // only the default size is dropped here.
      if (present_not_blank(camera.aspect_ratio) && camera_size_is_default()) {
        warn("A camera aspect ratio is set; leaving out the default camera size.");
      } else {
        arg(fmt::format("--camera-size={}", *camera.size));
      }
    }
    if (present_above_zero(camera.fps)) {
      // A rate of 70000 becomes 65535 and the difference triggers the warning.
      const std::uint32_t fps = std::min(*camera.fps, kCameraFpsLimit);
      if (fps != *camera.fps) warn("Camera frame rate was clamped to 65535.");
      arg(fmt::format("--camera-fps={}", fps));
    }
    if (camera.high_speed) {
      if (!camera.size) warn("Camera high-speed mode is safest with an explicit camera size.");
      arg("--camera-high-speed");
    }
    if (camera.torch) gated_arg("--camera-torch");
    if (!(camera.zoom == 1.0f)) gated_arg(fmt::format("--camera-zoom={}", zoom_text(camera.zoom)));
    if (present_not_blank(camera.aspect_ratio)) arg(fmt::format("--camera-ar={}", *camera.aspect_ratio));
  }

  void add_virtual_display() {
    const VirtualDisplayConfig& vd = preset_.virtual_display;
    if (!virtual_display_) {
      warn("This scrcpy version does not support --new-display; using the main display.");
      return;
    }
    // A width of 1920, a height of 1080 and a dpi of 320 give "--new-display=1920x1080/320"; the
    // dpi alone gives "--new-display=/320". When the size is incomplete or has a zero, the dpi is
    // dropped along with it.
    const std::string dpi_suffix = present_above_zero(vd.dpi) ? fmt::format("/{}", *vd.dpi) : std::string();
    if (vd.width && vd.height) {
      if (*vd.width == 0 || *vd.height == 0) {
        warn("Virtual display width and height must be positive; using defaults.");
        arg("--new-display");
      } else {
        arg(fmt::format("--new-display={}x{}{}", *vd.width, *vd.height, dpi_suffix));
      }
    } else if (vd.width || vd.height) {
      warn("Set both virtual display width and height, or neither; using defaults.");
      arg("--new-display");
    } else {
      arg(dpi_suffix.empty() ? std::string("--new-display") : "--new-display=" + dpi_suffix);
    }
    if (present_not_blank(vd.start_app)) arg(fmt::format("--start-app={}", *vd.start_app));
    // Came in 3.1, one release after --new-display, so it needs its own check.
    if (!vd.destroy_content) gated_arg("--no-vd-destroy-content");
    if (vd.flex_display) {
      // Not sent through gated_arg(), whose warning would name just "-x" and not the feature.
      if (release_.takes("-x")) {
        arg("-x");
      } else {
        warn("This scrcpy version does not support flex display (-x).");
      }
    }
    // As old as --new-display by the table, so the check at the top covers it.
    if (vd.no_system_decorations) arg("--no-vd-system-decorations");
  }

  void add_video() {
    const VideoConfig& video = preset_.video;
    // OTG goes this way too, whatever the preset says about video.
    if (video.no_video || otg_) {
      gated_arg("--no-video");
      return;
    }
    if (preset_.mode == PresetMode::Camera) return;  // the camera's own size and rate apply
    switch (video.resolution) {
      case VideoResolution::P1080: arg("--max-size=1080"); break;
      case VideoResolution::P720: arg("--max-size=720"); break;
      case VideoResolution::P480: arg("--max-size=480"); break;
      case VideoResolution::Native: break;
    }
    if (present_above_zero(video.max_fps)) arg(fmt::format("--max-fps={}", *video.max_fps));
    // A bitrate of 0 becomes 1 and 250 becomes 100, each with a warning; the option is always
    // sent.
    const std::uint32_t bitrate = std::clamp<std::uint32_t>(video.bitrate_mbps, 1, 100);
    if (bitrate != video.bitrate_mbps) warn("Video bitrate was clamped to 1-100 Mbps.");
    arg(fmt::format("--video-bit-rate={}M", bitrate));
    // Gated for its value: vp8 and vp9 need 4.1, while the other codecs pass on every release.
    gated_arg(fmt::format("--video-codec={}", json_name(video.codec)));
    if (video.ignore_encoder_constraints) gated_arg("--ignore-video-encoder-constraints");
  }

  void add_audio() {
    // audio_ is false in OTG mode as well, so --no-audio goes out there even when the preset has
    // audio on.
    if (!audio_) {
      arg("--no-audio");
      return;
    }
    if (audio_codec_arg_) arg(fmt::format("--audio-codec={}", *audio_codec_arg_));
    gated_arg(fmt::format("--audio-source={}", json_name(preset_.audio.source)));
    if (preset_.audio.no_audio_playback) gated_arg("--no-audio-playback");
  }

  void add_input() {
    const InputConfig& input = preset_.input;
    if (otg_) {
      arg("--otg");
      // Any keyboard mode other than Disabled becomes aoa here, so a preset with the SDK keyboard
      // still works over OTG. The mouse and the gamepad follow the same rule.
      gated_arg(input.keyboard != KeyboardMouseMode::Disabled ? "--keyboard=aoa" : "--keyboard=disabled");
      gated_arg(input.mouse != KeyboardMouseMode::Disabled ? "--mouse=aoa" : "--mouse=disabled");
      if (input.gamepad != GamepadMode::Disabled) gated_arg("--gamepad=aoa");
      return;
    }
    gated_arg(fmt::format("--keyboard={}", json_name(input.keyboard)));
    // Without video playback scrcpy turns a mouse it chose itself off, but
    // refuses an SDK mouse that it is given.
    if (input.mouse == KeyboardMouseMode::Sdk && !playback_ && release_.takes("--mouse")) {
      warn("The SDK mouse needs video playback; leaving out --mouse=sdk.");
    } else {
      // An SDK mouse without playback also comes here on releases before 2.4, and gated_arg() then
      // leaves the option out with a warning that names --mouse.
      gated_arg(fmt::format("--mouse={}", json_name(input.mouse)));
    }
    // Nothing is sent for a disabled gamepad, so a scrcpy before 2.7 causes no needless warning.
    if (input.gamepad != GamepadMode::Disabled) gated_arg(fmt::format("--gamepad={}", json_name(input.gamepad)));
  }

  void add_control_options() {
    const InputConfig& input = preset_.input;
    if (input.no_control) arg("--no-control");
    if (input.no_clipboard_autosync) arg("--no-clipboard-autosync");
    if (input.prefer_text) arg("--prefer-text");
    if (input.raw_key_events) arg("--raw-key-events");
    if (present_not_blank(input.shortcut_mod)) arg(fmt::format("--shortcut-mod={}", *input.shortcut_mod));
  }

  // An option that needs control; left out when the session has none.
  void control_arg(bool wanted, std::string_view what, std::string option) {
    if (!wanted) return;
    // Tests control_, so a camera session before 4.0 gets the warning although the preset never
    // turned control off.
    if (control_) {
      arg(std::move(option));
    } else {
      warn(fmt::format("{} needs control of the device; leaving out {}.", what, option));
    }
  }

  void add_window() {
    if (otg_) return;
    const WindowConfig& window = preset_.window;
    control_arg(turn_screen_off_, "Turning the screen off", "--turn-screen-off");
    control_arg(stay_awake_, "Stay awake", "--stay-awake");
    // A flex display brings --keep-active with it, whatever keep_active_ says. One test for both
    // cases keeps the option from being added twice.
    if (keep_active_ || (preset_.mode == PresetMode::Virtual && preset_.virtual_display.flex_display)) {
      gated_arg("--keep-active");
    }
    if (always_on_top_) arg("--always-on-top");
    if (borderless_) arg("--window-borderless");
    if (window.no_aspect_ratio_lock) gated_arg("--no-window-aspect-ratio-lock");
    if (fullscreen_) arg("--fullscreen");
    if (window.no_window) gated_arg("--no-window");
    // The behaviour is tested again although make_launch_plan() already did so, which holds a plan
    // filled in any other way to the same rule.
    if (!window.no_window && plan_.behavior && plan_.behavior->remember_window_position && plan_.window_geometry) {
      add_window_geometry(*plan_.window_geometry);
    }
    // Letterbox is sent as no option at all, so a release before 4.0 warns only when another fit
    // was chosen.
    if (window.render_fit != RenderFit::Letterbox) {
      gated_arg(fmt::format("--render-fit={}", json_name(window.render_fit)));
    }
    // The trimmed text is checked and sent, so " #fff " works; the warning quotes the text as it
    // was saved.
    const std::string_view color = trim_white_space(window.background_color);
    if (is_hex_color(color)) {
      std::string option = fmt::format("--background-color={}", color);
      // Every preset carries the default colour; an older scrcpy that lacks the
      // option draws that same dark canvas, so leave it out without a warning
      // the user can do nothing about. A colour the user chose still warns.
      if (color == kDefaultWindowBackgroundColor && release_.lacks(option)) return;
      gated_arg(std::move(option));
    } else {
      warn(fmt::format("Ignoring invalid background color '{}'. Use #RGB or #RRGGBB.", window.background_color));
    }
  }

  // scrcpy refuses a position beyond ±32767 or a size beyond 65535.
  void add_window_geometry(const WindowGeometry& g) {
    // An x of -40000 becomes -32767. Positions are clamped on both sides because they may be
    // negative; sizes need only an upper limit.
    const auto x = std::clamp<std::int64_t>(g.x, -kWindowPositionLimit, kWindowPositionLimit);
    const auto y = std::clamp<std::int64_t>(g.y, -kWindowPositionLimit, kWindowPositionLimit);
    const auto width = std::min(g.width, kWindowSizeLimit);
    const auto height = std::min(g.height, kWindowSizeLimit);
    // One warning stands for all four values.
    if (x != g.x || y != g.y || width != g.width || height != g.height) {
      warn("The saved window position or size was clamped to what scrcpy accepts.");
    }
    arg(fmt::format("--window-x={}", x));
    arg(fmt::format("--window-y={}", y));
    arg(fmt::format("--window-width={}", width));
    arg(fmt::format("--window-height={}", height));
  }

  // No scrcpy release has a decoder choice; scrcpy picks its own.
  void add_hardware_decoder() {
    if (plan_.engine.hwdec == HwDecoder::Auto) return;
    // text() may be read only for a detected version, hence the second wording.
    if (release_.known()) {
      warn(fmt::format("scrcpy {} does not support --hwdec; using its default decoder.", release_.text()));
    } else {
      warn("This scrcpy version does not support --hwdec; using its default decoder.");
    }
  }

  void add_renderer() {
    // Every renderer is listed and there is no default, so a compiler that checks switches over
    // enumerations can point out a new one that is not handled.
    switch (plan_.engine.renderer) {
      case RendererKind::Opengl:
      case RendererKind::Direct3d:
      case RendererKind::Software: arg(fmt::format("--render-driver={}", config_name(plan_.engine.renderer))); break;
      case RendererKind::Metal: warn("Metal renderer is only available on macOS."); break;
      case RendererKind::Auto: break;
    }
  }

  void add_verbosity() {
    // Info is left to scrcpy, so the option appears only for another level.
    if (plan_.engine.verbosity != Verbosity::Info) {
      arg(fmt::format("--verbosity={}", config_name(plan_.engine.verbosity)));
    }
  }

  void add_recording() {
    // The path decides, not the preset's enabled flag: with a path the session records even if the
    // flag is off, and the flag without a path gives only a warning.
    if (plan_.recording_path) {
      arg(fmt::format("--record={}", decode_utf8_lossy(plan_.recording_path->native())));
      arg(fmt::format("--record-format={}", json_name(preset_.recording.format)));
    } else if (preset_.recording.enabled) {
      warn("Recording is enabled, but no output path was resolved.");
    }
  }

  void add_extra_args() {
    // Each entry is passed as one argument and is not split at spaces. The entries are neither
    // gated by release nor seen by first_conflict().
    for (const auto& extra : preset_.extra_args) {
      if (!is_blank(extra)) arg(extra);
    }
  }

  // Both references point into the caller's plan, so the builder must not outlive it. The
  // initialisers run in the order of these declarations.
  const LaunchPlan& plan_;
  const Preset& preset_;
  const ScrcpyRelease release_;
  const std::string serial_;

  // Effective values: the session behaviour's where there is one.
  bool turn_screen_off_ = false;
  bool stay_awake_ = false;
  bool keep_active_ = false;
  bool always_on_top_ = false;
  bool fullscreen_ = false;
  bool borderless_ = false;
  bool audio_on_ = false;
  std::optional<std::string_view> audio_codec_arg_;  // none: scrcpy's default

  // What scrcpy gets.
  bool otg_ = false;
  bool camera_ = false;           // a camera source
  bool virtual_display_ = false;  // a new display
  bool recording_ = false;
  bool video_ = false;            // video asked for
  bool playback_ = false;         // video shown in a window
  bool video_captured_ = false;   // video shown or recorded
  bool audio_ = false;            // audio asked for
  bool audio_captured_ = false;   // audio played or recorded
  bool control_asked_ = false;    // control before a camera source turns it off
  bool control_ = false;
  bool keyboard_sdk_ = false;
  std::string_view audio_codec_;  // the codec scrcpy encodes audio with

  std::vector<std::string> args_;
  std::vector<std::string> warnings_;
  std::optional<std::string> error_;
};

}  // namespace

// The builder is a temporary that lives for this one expression, which keeps its references valid
// and build() to a single call.
ScrcpyInvocation build_scrcpy_args(const LaunchPlan& plan, const std::optional<std::string>& version) {
  return ArgsBuilder(plan, version).build();
}

namespace {

// Compares whole arguments, so the same words inside a window title do not match.
bool has_arg(std::span<const std::string> args, std::string_view wanted) {
  return std::find(args.begin(), args.end(), wanted) != args.end();
}

}  // namespace

// Asking the finished list instead of the preset means that an option from the extra arguments
// counts, and one that was left out for an old release does not.
bool scrcpy_args_show_window(std::span<const std::string> args) { return !has_arg(args, "--no-window"); }
bool scrcpy_args_always_on_top(std::span<const std::string> args) { return has_arg(args, "--always-on-top"); }
bool scrcpy_args_allow_control(std::span<const std::string> args) { return !has_arg(args, "--no-control"); }

// Keys reach the device only through a window with control and a keyboard. One of these arguments
// is enough to say no; "--keyboard=aoa" alone does not.
bool scrcpy_args_take_keys(std::span<const std::string> args) {
  for (std::string_view refusing : {"--no-control", "--keyboard=disabled", "--no-window", "--otg"})
    if (has_arg(args, refusing)) return false;
  return true;
}

// The first match wins: "--shortcut-mod=lctrl,ralt" gives "lctrl,ralt".
std::string scrcpy_args_shortcut_mod(std::span<const std::string> args) {
  constexpr std::string_view prefix = "--shortcut-mod=";
  for (const std::string& a : args)
    if (a.size() >= prefix.size() && a.compare(0, prefix.size(), prefix) == 0) return a.substr(prefix.size());
  // scrcpy's own default, for a list that does not name the modifiers.
  return "lalt,lsuper";
}

}  // namespace velmaro::sessions
