#include "sessions/scrcpy_args.h"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

using Args = std::vector<std::string>;

LaunchPlan base_plan() {
  LaunchPlan plan;
  plan.serial = "emulator-5554";
  plan.preset = default_preset();
  plan.title = "Pixel";
  plan.behavior = SessionBehavior{};
  return plan;
}

// The default preset's list around the options a row changes.
const Args kVideo = {"--max-size=1080", "--max-fps=60", "--video-bit-rate=8M", "--video-codec=h264"};

Args concat(std::initializer_list<Args> parts) {
  Args out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Row {
  std::string name;
  std::function<void(LaunchPlan&)> change;
  std::optional<std::string> version;
  Args args;
  std::vector<std::string> warnings;
  std::optional<std::string> error = std::nullopt;
};

const std::string kNoVersion = "scrcpy version could not be detected; assuming scrcpy 4.1 command-line support.";
const std::string kNoHwdec = "This scrcpy version does not support --hwdec; using its default decoder.";
const std::string kNoBackground = "This scrcpy version does not support --background-color.";
const std::string kNoStayAwake = "Stay awake needs control of the device; leaving out --stay-awake.";

std::vector<Row> rows() {
  const Args head = {"--serial", "emulator-5554", "--window-title=Pixel"};
  const Args audio_input = {"--audio-source=output", "--keyboard=sdk", "--mouse=sdk"};
  const Args tail = {"--stay-awake", "--background-color=#101418"};
  auto std_list = [&](Args video = kVideo) { return concat({head, video, audio_input, tail}); };
  return {
      {"defaults", [](LaunchPlan&) {}, "4.1", std_list(), {}},
      {"defaults on 3.3.4 have no background colour", [](LaunchPlan&) {}, "3.3.4",
       concat({head, kVideo, audio_input, {"--stay-awake"}}), {kNoBackground}},
      {"unknown version is taken as 4.1, which has no --hwdec",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Virtual;
         p.preset.virtual_display.width = 1920;
         p.preset.virtual_display.height = 1080;
         p.preset.virtual_display.dpi = 420;
         p.engine.hwdec = HwDecoder::Vaapi;
       },
       std::nullopt,
       concat({head, {"--new-display=1920x1080/420"}, kVideo, audio_input, tail}),
       {kNoVersion, kNoHwdec}},
      {"unknown version, camera",
       [](LaunchPlan& p) { p.preset.mode = PresetMode::Camera; },
       std::nullopt,
       concat({head, {"--video-source=camera", "--camera-facing=back", "--camera-size=1920x1080", "--camera-fps=30"},
               audio_input, tail}),
       {kNoVersion}},
      {"2.4: virtual display and keep-active do not work",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Virtual;
         p.preset.virtual_display.start_app = "org.example";
         p.preset.virtual_display.destroy_content = false;
         p.preset.virtual_display.flex_display = true;
         p.engine.hwdec = HwDecoder::Disabled;
       },
       "2.4",
       concat({head, kVideo, audio_input, {"--stay-awake"}}),
       {"This scrcpy version does not support --new-display; using the main display.",
        "This scrcpy version does not support --keep-active.", kNoBackground,
        "scrcpy 2.4 does not support --hwdec; using its default decoder."}},
      {"2.4 camera: a camera source has no control before 4.0",
       [](LaunchPlan& p) { p.preset.mode = PresetMode::Camera; },
       "2.4",
       concat({head, {"--video-source=camera", "--camera-facing=back", "--camera-size=1920x1080", "--camera-fps=30"},
               audio_input}),
       {kNoStayAwake, kNoBackground}},
      {"2.1 camera falls back, still without video options, and has no input modes",
       [](LaunchPlan& p) { p.preset.mode = PresetMode::Camera; },
       "2.1",
       concat({head, {"--audio-source=output", "--stay-awake"}}),
       {"This scrcpy version does not support camera mirroring; falling back to display capture.",
        "This scrcpy version does not support --keyboard.", "This scrcpy version does not support --mouse.",
        kNoBackground}},
      {"4.1 virtual display with everything",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Virtual;
         p.preset.virtual_display.start_app = "org.example";
         p.preset.virtual_display.destroy_content = false;
         p.preset.virtual_display.flex_display = true;
         p.preset.virtual_display.no_system_decorations = true;
       },
       "4.1",
       concat({head,
               {"--new-display", "--start-app=org.example", "--no-vd-destroy-content", "-x",
                "--no-vd-system-decorations"},
               kVideo, audio_input, {"--stay-awake", "--keep-active", "--background-color=#101418"}}),
       {}},
      {"3.0 virtual display with everything",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Virtual;
         p.preset.virtual_display.start_app = "org.example";
         p.preset.virtual_display.destroy_content = false;
         p.preset.virtual_display.flex_display = true;
         p.preset.virtual_display.no_system_decorations = true;
       },
       "3.0",
       concat({head, {"--new-display", "--start-app=org.example", "--no-vd-system-decorations"}, kVideo, audio_input,
               {"--stay-awake"}}),
       {"This scrcpy version does not support --no-vd-destroy-content.",
        "This scrcpy version does not support flex display (-x).",
        "This scrcpy version does not support --keep-active.", kNoBackground}},
      {"virtual display with width only",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Virtual;
         p.preset.virtual_display.width = 1920;
         p.preset.virtual_display.dpi = 320;
       },
       "4.1", concat({head, {"--new-display"}, kVideo, audio_input, tail}),
       {"Set both virtual display width and height, or neither; using defaults."}},
      {"virtual display with a zero height",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Virtual;
         p.preset.virtual_display.width = 1920;
         p.preset.virtual_display.height = 0;
       },
       "4.1", concat({head, {"--new-display"}, kVideo, audio_input, tail}),
       {"Virtual display width and height must be positive; using defaults."}},
      {"virtual display with a dpi only",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Virtual;
         p.preset.virtual_display.dpi = 320;
       },
       "4.1", concat({head, {"--new-display=/320"}, kVideo, audio_input, tail}), {}},
      {"OTG",
       [](LaunchPlan& p) {
         p.preset.input.otg = true;
         p.preset.input.keyboard = KeyboardMouseMode::Uhid;
         p.preset.input.mouse = KeyboardMouseMode::Disabled;
         p.preset.window.background_color = "";  // the window options are not looked at
         p.preset.mode = PresetMode::Virtual;    // nor the capture source: OTG captures no video
       },
       "4.1",
       {"--serial", "emulator-5554", "--no-video", "--no-audio", "--otg", "--keyboard=aoa", "--mouse=disabled"},
       {}},
      {"pure HID with a gamepad",
       [](LaunchPlan& p) {
         p.preset.input.pure_hid = true;
         p.preset.input.gamepad = GamepadMode::Uhid;
       },
       "4.1",
       {"--serial", "emulator-5554", "--no-video", "--no-audio", "--otg", "--keyboard=aoa", "--mouse=aoa",
        "--gamepad=aoa"},
       {}},
      {"camera with id and facing passes only the id",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Camera;
         p.preset.camera.camera_id = "2";
         p.preset.camera.facing = CameraFacing::Front;
       },
       "4.1",
       concat({head, {"--video-source=camera", "--camera-id=2", "--camera-size=1920x1080", "--camera-fps=30"},
               audio_input, tail}),
       {}},
      {"camera high speed without a size",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Camera;
         p.preset.camera.camera_id = " ";
         p.preset.camera.facing = CameraFacing::Any;
         p.preset.camera.size = std::nullopt;
         p.preset.camera.fps = 120;
         p.preset.camera.high_speed = true;
         p.preset.camera.torch = true;
         p.preset.camera.zoom = 2.5f;
         p.preset.camera.aspect_ratio = "16:9";
       },
       "4.1",
       concat({head,
               {"--video-source=camera", "--camera-fps=120", "--camera-high-speed", "--camera-torch",
                "--camera-zoom=2.5", "--camera-ar=16:9"},
               audio_input, tail}),
       {"Camera high-speed mode is safest with an explicit camera size."}},
      {"camera high speed with an empty size warns not",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Camera;
         p.preset.camera.size = "";
         p.preset.camera.high_speed = true;
       },
       "4.1",
       concat({head, {"--video-source=camera", "--camera-facing=back", "--camera-fps=30", "--camera-high-speed"},
               audio_input, tail}),
       {}},
      {"bitrate 0", [](LaunchPlan& p) { p.preset.video.bitrate_mbps = 0; }, "4.1",
       std_list({"--max-size=1080", "--max-fps=60", "--video-bit-rate=1M", "--video-codec=h264"}),
       {"Video bitrate was clamped to 1-100 Mbps."}},
      {"bitrate 100", [](LaunchPlan& p) { p.preset.video.bitrate_mbps = 100; }, "4.1",
       std_list({"--max-size=1080", "--max-fps=60", "--video-bit-rate=100M", "--video-codec=h264"}), {}},
      {"bitrate 250", [](LaunchPlan& p) { p.preset.video.bitrate_mbps = 250; }, "4.1",
       std_list({"--max-size=1080", "--max-fps=60", "--video-bit-rate=100M", "--video-codec=h264"}),
       {"Video bitrate was clamped to 1-100 Mbps."}},
      {"native size, no frame cap, h265, encoder constraints off",
       [](LaunchPlan& p) {
         p.preset.video.resolution = VideoResolution::Native;
         p.preset.video.max_fps = std::nullopt;
         p.preset.video.codec = VideoCodec::H265;
         p.preset.video.ignore_encoder_constraints = true;
       },
       "4.1", std_list({"--video-bit-rate=8M", "--video-codec=h265", "--ignore-video-encoder-constraints"}), {}},
      {"background colour with blanks around it",
       [](LaunchPlan& p) { p.preset.window.background_color = " #ABC "; }, "4.1",
       concat({head, kVideo, audio_input, {"--stay-awake", "--background-color=#ABC"}}), {}},
      {"background colour of five digits", [](LaunchPlan& p) { p.preset.window.background_color = "#12345"; },
       "4.1", concat({head, kVideo, audio_input, {"--stay-awake"}}),
       {"Ignoring invalid background color '#12345'. Use #RGB or #RRGGBB."}},
      {"empty background colour", [](LaunchPlan& p) { p.preset.window.background_color = ""; }, "4.1",
       concat({head, kVideo, audio_input, {"--stay-awake"}}),
       {"Ignoring invalid background color ''. Use #RGB or #RRGGBB."}},
      {"extra arguments with blank entries",
       [](LaunchPlan& p) { p.preset.extra_args = {"", "  ", "--max-size 800"}; }, "4.1",
       concat({std_list(), {"--max-size 800"}}), {}},
      {"title with CR+LF",
       [](LaunchPlan& p) { p.title = "Line1\r\nLine2"; }, "4.1",
       concat({{"--serial", "emulator-5554", "--window-title=Line1  Line2"}, kVideo, audio_input, tail}), {}},
      {"blank title and a pasted serial",
       [](LaunchPlan& p) {
         p.title = " \t";
         p.serial = " adb://emulator-5554 ";
       },
       "4.1",
       concat({{"--serial", "emulator-5554", "--window-title=Velmaro - emulator-5554"}, kVideo, audio_input, tail}),
       {}},
      {"remembered window position",
       [](LaunchPlan& p) {
         p.behavior->remember_window_position = true;
         p.window_geometry = WindowGeometry{-300, 40, 800, 1600};
       },
       "4.1",
       concat({head, kVideo, audio_input,
               {"--stay-awake", "--window-x=-300", "--window-y=40", "--window-width=800", "--window-height=1600",
                "--background-color=#101418"}}),
       {}},
      {"remembered window position beyond scrcpy's range is clamped",
       [](LaunchPlan& p) {
         p.behavior->remember_window_position = true;
         p.window_geometry = WindowGeometry{-40000, 40000, 70000, 65535};
       },
       "4.1",
       concat({head, kVideo, audio_input,
               {"--stay-awake", "--window-x=-32767", "--window-y=32767", "--window-width=65535",
                "--window-height=65535", "--background-color=#101418"}}),
       {"The saved window position or size was clamped to what scrcpy accepts."}},
      {"remembered window position without a window",
       [](LaunchPlan& p) {
         p.behavior->remember_window_position = true;
         p.window_geometry = WindowGeometry{10, 20, 800, 1600};
         p.preset.window.no_window = true;
       },
       "4.1",
       concat({head, kVideo, {"--audio-source=output", "--keyboard=sdk", "--stay-awake", "--no-window",
                              "--background-color=#101418"}}),
       {"The SDK mouse needs video playback; leaving out --mouse=sdk."}},
      {"behaviour wins over the preset's window and audio",
       [](LaunchPlan& p) {
         p.preset.window = WindowConfig{};  // nothing asked by the preset
         p.preset.window.render_fit = RenderFit::Unscaled;
         p.preset.window.no_aspect_ratio_lock = true;
         p.preset.audio.codec = AudioCodec::Aac;
         p.preset.audio.source = AudioSource::MicVoiceCommunication;
         p.preset.audio.no_audio_playback = true;
         p.behavior->turn_screen_off = true;
         p.behavior->keep_active = true;
         p.behavior->always_on_top = true;
         p.behavior->borderless = true;
         p.behavior->fullscreen = true;
         p.behavior->audio_codec = SessionAudioCodec::Flac;
       },
       "4.1",
       concat({head, kVideo,
               {"--audio-codec=flac", "--audio-source=mic-voice-communication", "--no-audio-playback",
                "--keyboard=sdk", "--mouse=sdk", "--turn-screen-off", "--stay-awake", "--keep-active",
                "--always-on-top", "--window-borderless", "--no-window-aspect-ratio-lock", "--fullscreen",
                "--render-fit=unscaled", "--background-color=#101418"}}),
       {}},
      {"automatic audio codec passes no codec",
       [](LaunchPlan& p) { p.preset.audio.codec = AudioCodec::Aac; }, "4.1", std_list(), {}},
      {"without a behaviour the preset decides",
       [](LaunchPlan& p) {
         p.behavior.reset();
         p.preset.audio.codec = AudioCodec::Aac;
         p.preset.window.stay_awake = false;
         p.preset.window.always_on_top = true;
         p.window_geometry = WindowGeometry{1, 2, 3, 4};  // positions need a behaviour
       },
       "4.1",
       concat({head, kVideo,
               {"--audio-codec=aac", "--audio-source=output", "--keyboard=sdk", "--mouse=sdk", "--always-on-top",
                "--background-color=#101418"}}),
       {}},
      {"audio off",
       [](LaunchPlan& p) { p.behavior->forward_audio = false; }, "4.1",
       concat({head, kVideo, {"--no-audio", "--keyboard=sdk", "--mouse=sdk"}, tail}), {}},
      {"decoders, renderers and verbosity",
       [](LaunchPlan& p) {
         p.engine.hwdec = HwDecoder::D3d11va;
         p.engine.renderer = RendererKind::Metal;
         p.engine.verbosity = Verbosity::Debug;
       },
       "5.0", concat({std_list(), {"--verbosity=debug"}}),
       {"scrcpy 5.0 does not support --hwdec; using its default decoder.",
        "Metal renderer is only available on macOS."}},
      {"software renderer and VA-API",
       [](LaunchPlan& p) {
         p.engine.hwdec = HwDecoder::Vaapi;
         p.engine.renderer = RendererKind::Software;
         p.engine.verbosity = Verbosity::Verbose;
       },
       "4.1", concat({std_list(), {"--render-driver=software", "--verbosity=verbose"}}),
       {"scrcpy 4.1 does not support --hwdec; using its default decoder."}},
      {"recording into a path",
       [](LaunchPlan& p) {
         p.recording_path = std::filesystem::path("/tmp/rec/clip.mkv");
         p.preset.recording.format = RecordingFormat::Mkv;
         p.preset.extra_args = {"--no-mipmaps"};
       },
       "4.1", concat({std_list(), {"--record=/tmp/rec/clip.mkv", "--record-format=mkv", "--no-mipmaps"}}), {}},
      {"recording enabled without a path",
       [](LaunchPlan& p) { p.preset.recording.enabled = true; }, "4.1", std_list(),
       {"Recording is enabled, but no output path was resolved."}},
  };
}

TEST(BuildScrcpyArgs, TableOfPlans) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    LaunchPlan plan = base_plan();
    row.change(plan);
    const ScrcpyInvocation invocation = build_scrcpy_args(plan, row.version);
    EXPECT_EQ(invocation.args, row.args);
    EXPECT_EQ(invocation.warnings, row.warnings);
    EXPECT_EQ(invocation.mode, plan.preset.mode);
    EXPECT_EQ(invocation.error, row.error);
  }
}

TEST(BuildScrcpyArgs, ZoomIsWrittenShortestWithoutExponent) {
  struct Case {
    float zoom;
    std::optional<std::string> arg;
  };
  const Case cases[] = {
      {1.0f, std::nullopt},
      {2.0f, "--camera-zoom=2"},
      {2.5f, "--camera-zoom=2.5"},
      {0.1f, "--camera-zoom=0.1"},
      {1e10f, "--camera-zoom=10000000000"},
      {std::numeric_limits<float>::quiet_NaN(), "--camera-zoom=NaN"},
      {std::numeric_limits<float>::infinity(), "--camera-zoom=inf"},
  };
  for (const auto& c : cases) {
    LaunchPlan plan = base_plan();
    plan.preset.mode = PresetMode::Camera;
    plan.preset.camera.zoom = c.zoom;
    const Args args = build_scrcpy_args(plan, "4.1").args;
    std::optional<std::string> zoom;
    for (const auto& a : args) {
      if (a.starts_with("--camera-zoom=")) zoom = a;
    }
    EXPECT_EQ(zoom, c.arg) << c.zoom;
  }
}

TEST(BuildScrcpyArgs, DisplayLineQuotesWhatHoldsBlanks) {
  LaunchPlan plan = base_plan();
  plan.title = "My phone";
  plan.preset.extra_args = {"--max-size 800"};
  const ScrcpyInvocation invocation = build_scrcpy_args(plan, "4.1");
  EXPECT_TRUE(invocation.display.starts_with("scrcpy --serial emulator-5554 \"--window-title=My phone\" "))
      << invocation.display;
  EXPECT_TRUE(invocation.display.ends_with(" \"--max-size 800\"")) << invocation.display;
}

TEST(ScrcpyArgs, WindowControlAndOnTopComeFromTheArguments) {
  const Args plain = {"--serial", "x", "--window-title=--no-window --always-on-top"};
  EXPECT_TRUE(scrcpy_args_show_window(plain));
  EXPECT_FALSE(scrcpy_args_always_on_top(plain));
  EXPECT_TRUE(scrcpy_args_allow_control(plain));
  const Args asked = {"--serial", "x", "--no-window", "--always-on-top", "--no-control"};
  EXPECT_FALSE(scrcpy_args_show_window(asked));
  EXPECT_TRUE(scrcpy_args_always_on_top(asked));
  EXPECT_FALSE(scrcpy_args_allow_control(asked));
}

}  // namespace
}  // namespace velmaro
