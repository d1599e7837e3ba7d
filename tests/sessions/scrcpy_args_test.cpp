/*
 * Tests build_scrcpy_args, which turns a LaunchPlan and a detected scrcpy version into an argument
 * list, warnings and an optional error. The table functions return rows that pair a small edit of
 * a plan with the outcome to expect; a test takes a fresh base_plan() for each row, applies the
 * edit, builds once and compares. The tables differ in strictness: rows() pins the whole argument
 * list in order, gate_rows() follows one option through many releases, and conflict_rows() looks
 * at the error, at absent arguments and at one warning. The last tests cover zoom formatting, the
 * display line and the helpers that read facts back out of an argument list. Messages are compared
 * word for word, so rewording one means changing it here too.
 */
#include "sessions/scrcpy_args.h"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "engine/version_text.h"

namespace velmaro {
namespace {

using Args = std::vector<std::string>;

// The plan a row's change starts from. The behaviour has to be set, because rows write through
// p.behavior-> without checking it. Engine, window geometry and recording path keep their
// defaults, so a row that needs them must set them itself.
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

// Joins the parts in the order given, copying every string, so the result does not depend on the
// temporaries in the call. An empty part adds nothing.
Args concat(std::initializer_list<Args> parts) {
  Args out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One plan edit with its complete expected result. Arguments and warnings are compared as whole
// vectors, so a changed order, an extra entry or a duplicate fails the row.
struct Row {
  std::string name;
  std::function<void(LaunchPlan&)> change;
  // nullopt is handed on as it is and stands for a scrcpy whose version was not detected.
  std::optional<std::string> version;
  Args args;
  std::vector<std::string> warnings;
  // Defaulted so that rows can leave it out. The rows below all do, which means each of them also
  // asserts that the plan raises no error.
  std::optional<std::string> error = std::nullopt;
};

// Comes first among the warnings whenever no version is passed. The release it names is the one
// whose options those rows then expect.
const std::string kNoVersion = "scrcpy version could not be detected; assuming scrcpy 4.1 command-line support.";
// The wording for an undetected version. With a known version the message names it instead, as in
// "scrcpy 2.4 does not support --hwdec".
const std::string kNoHwdec = "This scrcpy version does not support --hwdec; using its default decoder.";
// Expected only when the preset chose a colour of its own; the default colour is dropped without
// it.
const std::string kNoBackground = "This scrcpy version does not support --background-color.";
// Shared by both tables, since control can be lost in several ways: switched off in the preset, a
// camera source before 4.0, or no window before 3.2.
const std::string kNoStayAwake = "Stay awake needs control of the device; leaving out --stay-awake.";

std::vector<Row> rows() {
  // The serial is two entries, option and value, while the title is a single entry joined by "=".
  // Rows that change either one cannot use this list and spell out their own.
  const Args head = {"--serial", "emulator-5554", "--window-title=Pixel"};
  // No --audio-codec here: the base behaviour leaves the codec automatic, which passes none.
  const Args audio_input = {"--audio-source=output", "--keyboard=sdk", "--mouse=sdk"};
  // Window options belong between these two entries, so a row that asks for one writes out both
  // ends instead of using this list.
  const Args tail = {"--stay-awake", "--background-color=#101418"};
  // Captures the lists above by reference, so it may be called only while the rows are being
  // built, not from a change function, which runs after this function has returned.
  auto std_list = [&](Args video = kVideo) { return concat({head, video, audio_input, tail}); };
  // Camera rows have their own options in place of kVideo. That holds even at 2.1, where the
  // camera falls back to display capture: kVideo does not come back, but --stay-awake does,
  // because a display source keeps control.
  return {
      {"defaults", [](LaunchPlan&) {}, "4.1", std_list(), {}},
      // The default colour is what an older scrcpy draws anyway: no warning.
      {"defaults on 3.3.4 leave the default background colour out silently", [](LaunchPlan&) {}, "3.3.4",
       concat({head, kVideo, audio_input, {"--stay-awake"}}), {}},
      {"a chosen background colour on 3.3.4 is left out with a warning",
       [](LaunchPlan& p) { p.preset.window.background_color = "#ABC"; }, "3.3.4",
       concat({head, kVideo, audio_input, {"--stay-awake"}}), {kNoBackground}},
      {"unknown version is taken as 4.1, which has no --hwdec",
       [](LaunchPlan& p) {
         // Size and dpi become one value, 1920x1080/420, and --new-display goes ahead of the video
         // options. The version warning precedes the decoder warning.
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
         // Without --new-display the app, destroy-content and flex settings vanish under that one
         // warning instead of each giving its own. The keep-active warning still comes, though the
         // row never sets keep_active: the virtual display settings bring it in, while the rows
         // with only a size or a dpi do not get it.
         p.preset.mode = PresetMode::Virtual;
         p.preset.virtual_display.start_app = "org.example";
         p.preset.virtual_display.destroy_content = false;
         p.preset.virtual_display.flex_display = true;
         // Disabled is still a request for --hwdec, not the same as leaving the decoder unset, so
         // it earns the warning too.
         p.engine.hwdec = HwDecoder::Disabled;
       },
       "2.4",
       concat({head, kVideo, audio_input, {"--stay-awake"}}),
       {"This scrcpy version does not support --new-display; using the main display.",
        "This scrcpy version does not support --keep-active.",
        "scrcpy 2.4 does not support --hwdec; using its default decoder."}},
      {"2.4 camera: a camera source has no control before 4.0",
       [](LaunchPlan& p) { p.preset.mode = PresetMode::Camera; },
       "2.4",
       concat({head, {"--video-source=camera", "--camera-facing=back", "--camera-size=1920x1080", "--camera-fps=30"},
               audio_input}),
       {kNoStayAwake}},
      {"2.1 camera falls back, still without video options, and has no input modes",
       [](LaunchPlan& p) { p.preset.mode = PresetMode::Camera; },
       "2.1",
       concat({head, {"--audio-source=output", "--stay-awake"}}),
       {"This scrcpy version does not support camera mirroring; falling back to display capture.",
        "This scrcpy version does not support --keyboard.", "This scrcpy version does not support --mouse."}},
      {"4.1 virtual display with everything",
       [](LaunchPlan& p) {
         // With neither size nor dpi, --new-display stands bare. The expected list also fixes the
         // order of the display options after it, and --keep-active appears although only display
         // settings were changed.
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
         // The same settings as in the 4.1 row, so the two show what 3.0 lacks: the display, the
         // start app and the decorations option pass, while destroy-content, flex display and
         // keep-active each give their own warning.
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
        "This scrcpy version does not support --keep-active."}},
      {"virtual display with width only",
       [](LaunchPlan& p) {
         // Half a size discards the dpi as well: the result is a bare --new-display, not
         // --new-display=/320 as in the row that sets only a dpi.
         p.preset.mode = PresetMode::Virtual;
         p.preset.virtual_display.width = 1920;
         p.preset.virtual_display.dpi = 320;
       },
       "4.1", concat({head, {"--new-display"}, kVideo, audio_input, tail}),
       {"Set both virtual display width and height, or neither; using defaults."}},
      {"virtual display with a zero height",
       [](LaunchPlan& p) {
         // A zero height counts as set, so this takes the "must be positive" warning and not the
         // one for a missing half.
         p.preset.mode = PresetMode::Virtual;
         p.preset.virtual_display.width = 1920;
         p.preset.virtual_display.height = 0;
       },
       "4.1", concat({head, {"--new-display"}, kVideo, audio_input, tail}),
       {"Virtual display width and height must be positive; using defaults."}},
      {"virtual display with a dpi only",
       [](LaunchPlan& p) {
         // A dpi alone is valid. The size part before the slash stays empty, giving
         // --new-display=/320 and no warning.
         p.preset.mode = PresetMode::Virtual;
         p.preset.virtual_display.dpi = 320;
       },
       "4.1", concat({head, {"--new-display=/320"}, kVideo, audio_input, tail}), {}},
      {"OTG",
       [](LaunchPlan& p) {
         // OTG swaps the whole list for a short one: no title, no window options, and video and
         // audio switched off explicitly.
         p.preset.input.otg = true;
         // OTG rewrites the input modes: uhid turns into aoa, while a disabled mouse stays
         // disabled.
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
         // pure_hid leads to --otg by itself, without input.otg. Keyboard and mouse are left at
         // their defaults and still come out as aoa, as does the uhid gamepad.
         p.preset.input.pure_hid = true;
         p.preset.input.gamepad = GamepadMode::Uhid;
       },
       "4.1",
       {"--serial", "emulator-5554", "--no-video", "--no-audio", "--otg", "--keyboard=aoa", "--mouse=aoa",
        "--gamepad=aoa"},
       {}},
      {"camera with id and facing passes only the id",
       [](LaunchPlan& p) {
         // An id already picks one camera, so the facing is dropped, and no warning is expected
         // for it.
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
         // The expected list has neither --camera-id nor --camera-facing, because both selectors
         // below amount to "not chosen".
         p.preset.mode = PresetMode::Camera;
         // An id made only of blanks counts as no id.
         p.preset.camera.camera_id = " ";
         p.preset.camera.facing = CameraFacing::Any;
         // An absent size gives the high-speed warning. The next row sets an empty one, which
         // leaves out --camera-size just the same but gives no warning.
         p.preset.camera.size = std::nullopt;
         p.preset.camera.fps = 120;
         p.preset.camera.high_speed = true;
         p.preset.camera.torch = true;
         p.preset.camera.zoom = 2.5f;
         // Accepted here because no size is set; together with a size it would clash, as the
         // conflict rows show.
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
         // Empty is not the same as nullopt: it counts as an explicit answer, so high speed gives
         // no warning, yet there is no value to pass on.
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
         // Native size and an absent frame cap are expressed by leaving out --max-size and
         // --max-fps. The bit rate and the codec are still passed.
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
         // A title of only blanks is replaced by a made-up one that ends in the serial.
         p.title = " \t";
         p.serial = " adb://emulator-5554 ";
       },
       "4.1",
       concat({{"--serial", "emulator-5554", "--window-title=Velmaro - emulator-5554"}, kVideo, audio_input, tail}),
       {}},
      {"remembered window position",
       [](LaunchPlan& p) {
         // The saved geometry is used because the behaviour asks for it; the plan only carries the
         // numbers.
         p.behavior->remember_window_position = true;
         // The values are x, y, width and height. A negative x is valid and passes unchanged as
         // --window-x=-300.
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
         // Positions are limited to -32767..32767 and sizes to 65535: -40000 becomes -32767, 40000
         // becomes 32767 and 70000 becomes 65535, while 65535 is already at the limit and stays.
         // Three clamped values still give a single warning.
         p.window_geometry = WindowGeometry{-40000, 40000, 70000, 65535};
       },
       "4.1",
       concat({head, kVideo, audio_input,
               {"--stay-awake", "--window-x=-32767", "--window-y=32767", "--window-width=65535",
                "--window-height=65535", "--background-color=#101418"}}),
       {"The saved window position or size was clamped to what scrcpy accepts."}},
      {"remembered window position without a window",
       [](LaunchPlan& p) {
         // With no window there is nothing to place, so the geometry is dropped without a warning.
         // The SDK mouse goes too, with a warning, but --stay-awake remains, because at 4.1 a
         // session without a window keeps control.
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
         // Render fit and the aspect ratio lock still come from the preset, next to the window
         // flags set through the behaviour.
         p.preset.window.render_fit = RenderFit::Unscaled;
         p.preset.window.no_aspect_ratio_lock = true;
         // Loses to the session's codec set below: the list has flac, not aac. The preset's audio
         // source and playback setting are kept.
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
         // After this the change must not write through p.behavior->, and the preset's own window
         // and audio settings take effect.
         p.behavior.reset();
         // Now reaches the list as --audio-codec=aac. In the row before, the same setting yields
         // nothing, since a behaviour with an automatic codec overrides it.
         p.preset.audio.codec = AudioCodec::Aac;
         // Removes --stay-awake from the expected list, which shows that the preset's flag is read
         // once there is no behaviour.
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
         // Even a release newer than any gate in these tables gets no --hwdec, and the warning
         // names the version it was given.
         p.engine.hwdec = HwDecoder::D3d11va;
         // Left out with a warning, so the list has no --render-driver at all.
         p.engine.renderer = RendererKind::Metal;
         p.engine.verbosity = Verbosity::Debug;
       },
       "5.0", concat({std_list(), {"--verbosity=debug"}}),
       {"scrcpy 5.0 does not support --hwdec; using its default decoder.",
        "Metal renderer is only available on macOS."}},
      {"software renderer and VA-API",
       [](LaunchPlan& p) {
         // The decoder is dropped but the renderer beside it is kept: each engine setting is
         // judged separately. Engine options follow the background colour.
         p.engine.hwdec = HwDecoder::Vaapi;
         p.engine.renderer = RendererKind::Software;
         p.engine.verbosity = Verbosity::Verbose;
       },
       "4.1", concat({std_list(), {"--render-driver=software", "--verbosity=verbose"}}),
       {"scrcpy 4.1 does not support --hwdec; using its default decoder."}},
      {"recording into a path",
       [](LaunchPlan& p) {
         // The path alone brings in --record; recording.enabled is not set here. The reverse,
         // enabled without a path, only warns, as the last row shows.
         p.recording_path = std::filesystem::path("/tmp/rec/clip.mkv");
         p.preset.recording.format = RecordingFormat::Mkv;
         // Extra arguments come after everything else, the recording options included.
         p.preset.extra_args = {"--no-mipmaps"};
       },
       "4.1", concat({std_list(), {"--record=/tmp/rec/clip.mkv", "--record-format=mkv", "--no-mipmaps"}}), {}},
      {"recording enabled without a path",
       [](LaunchPlan& p) { p.preset.recording.enabled = true; }, "4.1", std_list(),
       {"Recording is enabled, but no output path was resolved."}},
  };
}

// Runs each row against the full result. The checks are EXPECT and not ASSERT, so one run reports
// all failing rows.
TEST(BuildScrcpyArgs, TableOfPlans) {
  for (const Row& row : rows()) {
    // All rows share the same assertions, so the name is what tells which one failed.
    SCOPED_TRACE(row.name);
    // Built anew for each row, so that no change leaks into the next.
    LaunchPlan plan = base_plan();
    row.change(plan);
    const ScrcpyInvocation invocation = build_scrcpy_args(plan, row.version);
    EXPECT_EQ(invocation.args, row.args);
    EXPECT_EQ(invocation.warnings, row.warnings);
    // The mode reported is the one the preset asked for, even after a fallback: the 2.1 camera row
    // captures the display but still reports Camera.
    EXPECT_EQ(invocation.mode, plan.preset.mode);
    EXPECT_EQ(invocation.error, row.error);
  }
}

// Matches a whole entry, not a prefix: "--new-display" is not found in a list that holds only
// "--new-display=/320". Warnings are searched with it too, since they are the same vector type.
bool has(const Args& list, const std::string& text) { return std::find(list.begin(), list.end(), text) != list.end(); }

// An option or value that came in a later release than 2.0: the arg a preset
// asks for, the release that first has it (none: no release), and the warning
// when the detected scrcpy lacks it. A row can sit behind a capture source
// that itself needs a release (then that source's warning comes instead).
struct GateRow {
  // The full entry as it appears in the list, value included, because it is looked up by exact
  // match.
  std::string arg;
  std::function<void(LaunchPlan&)> ask;
  // Major and minor number. With nullopt the argument must be absent at every version tried, and
  // the text below is not used.
  std::optional<std::pair<unsigned, unsigned>> first;
  std::string lacking;
};

const std::string kNoCamera = "This scrcpy version does not support camera mirroring; falling back to display capture.";
// Also given directly as the warning of the --start-app row, since that option has the same first
// release as the display it needs.
const std::string kNoNewDisplay = "This scrcpy version does not support --new-display; using the main display.";

// Covers the common wording. Messages with a hint about the fallback, or the -x one, are written
// out in full.
std::string lacks(const std::string& what) { return "This scrcpy version does not support " + what + "."; }

// Gathers the gated options: most are listed by hand, and the audio sources that share one release
// are added by a loop. The small lambdas first select the capture source an option depends on,
// without which it would not be asked for.
std::vector<GateRow> gate_rows() {
  auto camera = [](std::function<void(CameraConfig&)> f) {
    // Captures f by value because the returned function is stored in a row and outlives this
    // call's parameter.
    return [f](LaunchPlan& p) {
      p.preset.mode = PresetMode::Camera;
      f(p.preset.camera);
    };
  };
  auto virtual_display = [](std::function<void(VirtualDisplayConfig&)> f) {
    return [f](LaunchPlan& p) {
      p.preset.mode = PresetMode::Virtual;
      f(p.preset.virtual_display);
    };
  };
  auto source = [](AudioSource s) { return [s](LaunchPlan& p) { p.preset.audio.source = s; }; };
  // In entries such as {{3, 0}} the outer braces make the optional and the inner ones the release
  // pair.
  std::vector<GateRow> rows = {
      {"--video-source=camera", camera([](CameraConfig&) {}), {{2, 2}}, kNoCamera},
      {"--camera-torch", camera([](CameraConfig& c) { c.torch = true; }), {{4, 0}}, lacks("--camera-torch")},
      {"--camera-zoom=2", camera([](CameraConfig& c) { c.zoom = 2.0f; }), {{4, 0}}, lacks("--camera-zoom")},
      {"--new-display", virtual_display([](VirtualDisplayConfig&) {}), {{3, 0}}, kNoNewDisplay},
      {"--start-app=org.example", virtual_display([](VirtualDisplayConfig& v) { v.start_app = "org.example"; }),
       {{3, 0}}, kNoNewDisplay},
      {"--no-vd-destroy-content", virtual_display([](VirtualDisplayConfig& v) { v.destroy_content = false; }),
       {{3, 1}}, lacks("--no-vd-destroy-content")},
      {"-x", virtual_display([](VirtualDisplayConfig& v) { v.flex_display = true; }), {{4, 0}},
       "This scrcpy version does not support flex display (-x)."},
      {"--ignore-video-encoder-constraints", [](LaunchPlan& p) { p.preset.video.ignore_encoder_constraints = true; },
       {{4, 1}}, lacks("--ignore-video-encoder-constraints")},
      {"--video-codec=vp8", [](LaunchPlan& p) { p.preset.video.codec = VideoCodec::Vp8; }, {{4, 1}},
       lacks("--video-codec=vp8")},
      {"--video-codec=vp9", [](LaunchPlan& p) { p.preset.video.codec = VideoCodec::Vp9; }, {{4, 1}},
       lacks("--video-codec=vp9")},
      {"--audio-source=playback", source(AudioSource::Playback), {{3, 0}}, lacks("--audio-source=playback")},
      {"--no-audio-playback", [](LaunchPlan& p) { p.preset.audio.no_audio_playback = true; }, {{2, 1}},
       lacks("--no-audio-playback")},
      {"--keyboard=uhid", [](LaunchPlan& p) { p.preset.input.keyboard = KeyboardMouseMode::Uhid; }, {{2, 4}},
       lacks("--keyboard")},
      {"--mouse=uhid", [](LaunchPlan& p) { p.preset.input.mouse = KeyboardMouseMode::Uhid; }, {{2, 4}},
       lacks("--mouse")},
      {"--gamepad=uhid", [](LaunchPlan& p) { p.preset.input.gamepad = GamepadMode::Uhid; }, {{2, 7}},
       lacks("--gamepad")},
      {"--keep-active", [](LaunchPlan& p) { p.behavior->keep_active = true; }, {{4, 0}}, lacks("--keep-active")},
      {"--no-window-aspect-ratio-lock", [](LaunchPlan& p) { p.preset.window.no_aspect_ratio_lock = true; },
       {{4, 0}}, lacks("--no-window-aspect-ratio-lock")},
      {"--no-window", [](LaunchPlan& p) { p.preset.window.no_window = true; }, {{2, 5}}, lacks("--no-window")},
      {"--render-fit=stretched", [](LaunchPlan& p) { p.preset.window.render_fit = RenderFit::Stretched; }, {{4, 0}},
       lacks("--render-fit")},
      {"--background-color=#ABCDEF", [](LaunchPlan& p) { p.preset.window.background_color = "#ABCDEF"; }, {{4, 0}},
       kNoBackground},
      {"--hwdec=vaapi", [](LaunchPlan& p) { p.engine.hwdec = HwDecoder::Vaapi; }, std::nullopt, ""},
      {"--hwdec=disabled", [](LaunchPlan& p) { p.engine.hwdec = HwDecoder::Disabled; }, std::nullopt, ""},
  };
  // These sources all arrive with 3.2. Playback came earlier, with 3.0, and so has its own row
  // above.
  for (AudioSource s : {AudioSource::MicUnprocessed, AudioSource::MicCamcorder, AudioSource::MicVoiceRecognition,
                        AudioSource::MicVoiceCommunication, AudioSource::VoiceCall, AudioSource::VoiceCallUplink,
                        AudioSource::VoiceCallDownlink, AudioSource::VoicePerformance}) {
    // Takes the name used in JSON as the command-line value, so the two spellings have to stay
    // equal for these rows to pass.
    const std::string arg = "--audio-source=" + std::string(json_name(s));
    // The warning quotes option and value together, because --audio-source itself is not what is
    // missing, only this value of it.
    rows.push_back({arg, source(s), {{3, 2}}, lacks(arg)});
  }
  return rows;
}

// Crosses each option with every version below and demands both directions: present from its first
// release on, absent before it.
TEST(BuildScrcpyArgs, EachOptionWaitsForTheReleaseThatHasIt) {
  // Holds each release that gate_rows() names, with an earlier one before it, so every gate is
  // tried on both sides. A row with a new first release should have that release added here.
  const std::optional<std::string> versions[] = {"2.0", "2.1", "2.2", "2.4", "2.5", "2.7", "3.0",
                                                 "3.1", "3.2", "3.3.4", "4.0", "4.1", "5.0", std::nullopt};
  for (const GateRow& row : gate_rows()) {
    for (const auto& version : versions) {
      SCOPED_TRACE(row.arg + " at " + version.value_or("an unknown version"));
      LaunchPlan plan = base_plan();
      row.ask(plan);
      const ScrcpyInvocation invocation = build_scrcpy_args(plan, version);
      const std::string as_version = version.value_or("4.1");
      // The test of row.first must come first, as the dereferences after it need a value. For a
      // first release of 3.2, "3.1" gives false and "3.3.4" gives true.
      const bool has_it = row.first && version_at_least(as_version, row.first->first, row.first->second);
      EXPECT_EQ(has(invocation.args, row.arg), has_it);
      // Options that no release has are expected to warn at every version, with the version in the
      // text when it is known.
      if (!row.first) {
        const std::string warning =
            version ? "scrcpy " + *version + " does not support --hwdec; using its default decoder." : kNoHwdec;
        EXPECT_TRUE(has(invocation.warnings, warning));
      } else if (!has_it) {
        // Finds out whether the source itself is missing. For --camera-torch, first in 4.0,
        // version 2.1 gives the camera warning, while 3.0 has the camera and gives the torch's
        // own.
        const bool camera_first = plan.preset.mode == PresetMode::Camera && !version_at_least(as_version, 2, 2);
        // The same for the virtual display: -x at 2.7 gives the --new-display warning, at 3.1 the
        // flex display one.
        const bool display_first = plan.preset.mode == PresetMode::Virtual && !version_at_least(as_version, 3, 0);
        EXPECT_TRUE(has(invocation.warnings, camera_first ? kNoCamera : display_first ? kNoNewDisplay : row.lacking));
      }
      // An option the release lacks costs a warning only and does not turn into an error.
      EXPECT_EQ(invocation.error, std::nullopt);
    }
  }
}

// What scrcpy refuses together. A default or a session setting beside the
// preset's choice is left out with a warning; the preset's own choices that
// clash make the error, and the line is still shown.
struct ConflictRow {
  std::string name;
  std::function<void(LaunchPlan&)> change;
  std::optional<std::string> version;
  // Compared exactly, so nullopt demands that there be no error.
  std::optional<std::string> error;
  std::vector<std::string> left_out;  // args that must be absent
  // nullopt means that warnings are not looked at, not that there are none.
  std::optional<std::string> warning;  // a warning that must be there
};

// Rows run at 3.3.4, except one at 3.1 that shows how no_window affected control before 3.2.
std::vector<ConflictRow> conflict_rows() {
  // Wraps a change so that a recording with a path is in place first; more can then adjust the
  // rest of the plan.
  auto recording = [](RecordingFormat format, std::function<void(LaunchPlan&)> more = {}) {
    // Both captures are by value, since the function is called long after this one has returned.
    return [format, more](LaunchPlan& p) {
      // The path is needed besides the enabled flag: without it the plan would only warn and the
      // format rules would not be reached.
      p.recording_path = std::filesystem::path("/tmp/clip");
      p.preset.recording.enabled = true;
      p.preset.recording.format = format;
      // more is empty by default, and calling an empty std::function throws.
      if (more) more(p);
    };
  };
  return {
      {"stay awake with control off", [](LaunchPlan& p) { p.preset.input.no_control = true; }, "3.3.4",
       std::nullopt, {"--stay-awake"}, kNoStayAwake},
      {"turning the screen off with control off",
       [](LaunchPlan& p) {
         // One setting removes two options. Only the screen warning is checked here, as the row
         // before covers the one for --stay-awake.
         p.preset.input.no_control = true;
         p.behavior->turn_screen_off = true;
       },
       "3.3.4", std::nullopt, {"--turn-screen-off", "--stay-awake"},
       "Turning the screen off needs control of the device; leaving out --turn-screen-off."},
      {"a camera source has no control before 4.0", [](LaunchPlan& p) { p.preset.mode = PresetMode::Camera; },
       "3.3.4", std::nullopt, {"--stay-awake"}, kNoStayAwake},
      {"no window takes control away before 3.2", [](LaunchPlan& p) { p.preset.window.no_window = true; }, "3.1",
       std::nullopt, {"--stay-awake"}, kNoStayAwake},
      {"no window keeps control from 3.2", [](LaunchPlan& p) { p.preset.window.no_window = true; }, "3.3.4",
       std::nullopt, {"--mouse=sdk"}, "The SDK mouse needs video playback; leaving out --mouse=sdk."},
      {"the SDK mouse without video", [](LaunchPlan& p) { p.preset.video.no_video = true; }, "3.3.4", std::nullopt,
       {"--mouse=sdk"}, "The SDK mouse needs video playback; leaving out --mouse=sdk."},
      {"the default camera size beside an aspect ratio",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Camera;
         // The size is still the default 1920x1080, so it yields to the ratio. The next row picks
         // 1280x720, and two deliberate choices make an error instead.
         p.preset.camera.aspect_ratio = "4:3";
       },
       "3.3.4", std::nullopt, {"--camera-size=1920x1080"},
       "A camera aspect ratio is set; leaving out the default camera size."},
      {"a chosen camera size beside an aspect ratio",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Camera;
         p.preset.camera.size = "1280x720";
         p.preset.camera.aspect_ratio = "4:3";
       },
       "3.3.4", "Set a camera size or a camera aspect ratio, not both.", {}, std::nullopt},
      {"camera high speed without a frame rate",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Camera;
         p.preset.camera.high_speed = true;
         // The default rate has to be cleared to reach this error; with it left in place, high
         // speed is accepted.
         p.preset.camera.fps = std::nullopt;
       },
       "3.3.4", "Camera high-speed mode needs a camera frame rate.", {}, std::nullopt},
      {"a camera frame rate beyond scrcpy's range",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Camera;
         // The row proves that the raw value is gone and that the warning names the limit, 65535.
         p.preset.camera.fps = 70000;
       },
       "3.3.4", std::nullopt, {"--camera-fps=70000"}, "Camera frame rate was clamped to 65535."},
      {"nothing to do",
       [](LaunchPlan& p) {
         // All three have to be off for this error; with control off alone, the first row of this
         // table still builds.
         p.preset.input.no_control = true;
         p.preset.video.no_video = true;
         p.behavior->forward_audio = false;
       },
       "3.3.4", "Video, audio and control are all off, so scrcpy would have nothing to do.", {}, std::nullopt},
      {"nothing to do: no window, no control, audio not played",
       [](LaunchPlan& p) {
         // Nothing is switched off for video or audio as such, but with no window, no playback and
         // no recording neither has anywhere to go, so both count as off.
         p.preset.input.no_control = true;
         p.preset.window.no_window = true;
         p.preset.audio.no_audio_playback = true;
       },
       "3.3.4", "Video, audio and control are all off, so scrcpy would have nothing to do.", {}, std::nullopt},
      {"OTG with control off",
       [](LaunchPlan& p) {
         p.preset.input.otg = true;
         p.preset.input.no_control = true;
       },
       "3.3.4", "OTG mode cannot run with control disabled.", {}, std::nullopt},
      {"OTG with every input disabled",
       [](LaunchPlan& p) {
         // The gamepad is not set, and its default counts as disabled, which makes all three.
         p.preset.input.pure_hid = true;
         p.preset.input.keyboard = KeyboardMouseMode::Disabled;
         p.preset.input.mouse = KeyboardMouseMode::Disabled;
       },
       "3.3.4", "OTG mode needs a keyboard, a mouse or a gamepad; all three are disabled.", {}, std::nullopt},
      {"OTG with a recording", recording(RecordingFormat::Mp4, [](LaunchPlan& p) { p.preset.input.otg = true; }),
       "3.3.4", "OTG mode cannot record: it captures neither video nor audio.", {}, std::nullopt},
      {"prefer text with a UHID keyboard",
       [](LaunchPlan& p) {
         p.preset.input.keyboard = KeyboardMouseMode::Uhid;
         p.preset.input.prefer_text = true;
       },
       "3.3.4", "Prefer text works only with the SDK keyboard.", {}, std::nullopt},
      {"raw key events in OTG mode",
       [](LaunchPlan& p) {
         // The keyboard setting is untouched, but OTG turns it into aoa, so it is no longer the
         // SDK keyboard that raw key events need.
         p.preset.input.otg = true;
         p.preset.input.raw_key_events = true;
       },
       "3.3.4", "Raw key events work only with the SDK keyboard.", {}, std::nullopt},
      {"a shortcut modifier combined with +", [](LaunchPlan& p) { p.preset.input.shortcut_mod = "lctrl+lalt"; },
       "3.3.4",
       "Unknown shortcut modifier 'lctrl+lalt'. Use lctrl, rctrl, lalt, ralt, lsuper or rsuper, several separated "
       "by commas.",
       {}, std::nullopt},
      {"a shortcut modifier list", [](LaunchPlan& p) { p.preset.input.shortcut_mod = "lctrl,rsuper"; }, "3.3.4",
       std::nullopt, {}, std::nullopt},
      {"a virtual display without video",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Virtual;
         // Video is not turned off, but without a window or a recording it has no use, and that is
         // what the rule looks at. The next row adds a recording and is accepted.
         p.preset.window.no_window = true;
       },
       "3.3.4", "A virtual display needs video, shown in a window or recorded.", {}, std::nullopt},
      {"a virtual display without a window, recorded",
       recording(RecordingFormat::Mkv,
                 [](LaunchPlan& p) {
                   p.preset.mode = PresetMode::Virtual;
                   p.preset.window.no_window = true;
                 }),
       "3.3.4", std::nullopt, {}, std::nullopt},
      {"a start app with control off",
       [](LaunchPlan& p) {
         p.preset.mode = PresetMode::Virtual;
         p.preset.virtual_display.start_app = "org.example";
         // The display itself would still be allowed; it is the app start that needs control.
         p.preset.input.no_control = true;
       },
       "3.3.4", "Starting an app on the virtual display needs control of the device.", {}, std::nullopt},
      {"an audio-only recording with video on", recording(RecordingFormat::M4a), "3.3.4",
       "Recording to m4a keeps audio only; turn video off or record to mp4 or mkv.", {}, std::nullopt},
      {"an AAC recording of Opus audio",
       recording(RecordingFormat::Aac, [](LaunchPlan& p) { p.preset.video.no_video = true; }), "3.3.4",
       "Recording to aac needs the aac audio codec.", {}, std::nullopt},
      {"an AAC recording of AAC audio",
       recording(RecordingFormat::Aac,
                 [](LaunchPlan& p) {
                   // An audio-only format is refused while video is on, so this has to be off
                   // before the codec rule can be seen.
                   p.preset.video.no_video = true;
                   // Set through the behaviour because its codec overrides the preset's. Left
                   // automatic, the same recording is refused, as in the row before.
                   p.behavior->audio_codec = SessionAudioCodec::Aac;
                 }),
       "3.3.4", std::nullopt, {}, std::nullopt},
      {"an MP4 recording of raw audio",
       recording(RecordingFormat::Mp4, [](LaunchPlan& p) { p.behavior->audio_codec = SessionAudioCodec::Raw; }),
       "3.3.4", "Recording to mp4 cannot hold raw audio; choose another audio codec.", {}, std::nullopt},
      {"a recording of nothing",
       recording(RecordingFormat::Mkv,
                 [](LaunchPlan& p) {
                   // Control stays on, so the session would still have something to do and the
                   // error is the one about recording.
                   p.preset.video.no_video = true;
                   p.behavior->forward_audio = false;
                 }),
       "3.3.4", "Video and audio are both off, so there is nothing to record.", {}, std::nullopt},
  };
}

// Looser than the first table: arguments and warnings beyond those a row names are not compared.
TEST(BuildScrcpyArgs, WhatScrcpyRefusesTogether) {
  for (const ConflictRow& row : conflict_rows()) {
    SCOPED_TRACE(row.name);
    LaunchPlan plan = base_plan();
    row.change(plan);
    const ScrcpyInvocation invocation = build_scrcpy_args(plan, row.version);
    EXPECT_EQ(invocation.error, row.error);
    // An exact match, so "--camera-fps=70000" rules out that value and not the option.
    for (const auto& arg : row.left_out) EXPECT_FALSE(has(invocation.args, arg)) << arg;
    if (row.warning) EXPECT_TRUE(has(invocation.warnings, *row.warning)) << *row.warning;
  }
}

TEST(BuildScrcpyArgs, ZoomIsWrittenShortestWithoutExponent) {
  struct Case {
    float zoom;
    // nullopt expects no --camera-zoom at all, as for 1.0, which changes nothing in the picture.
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
    // 4.1 is recent enough for --camera-zoom, which begins with 4.0; on an earlier release each
    // case would come back empty.
    const Args args = build_scrcpy_args(plan, "4.1").args;
    std::optional<std::string> zoom;
    for (const auto& a : args) {
      // Searches by prefix so that a wrong value shows up in the failure message, and so that an
      // absent option stays nullopt.
      if (a.starts_with("--camera-zoom=")) zoom = a;
    }
    // Prints the input, since the cases have no name to trace.
    EXPECT_EQ(zoom, c.arg) << c.zoom;
  }
}

// The display line is the argument list as one readable string, with quotes around entries that
// hold blanks.
TEST(BuildScrcpyArgs, DisplayLineQuotesWhatHoldsBlanks) {
  LaunchPlan plan = base_plan();
  plan.title = "My phone";
  // One entry with a blank inside. It is quoted as a whole and not split into option and value.
  plan.preset.extra_args = {"--max-size 800"};
  const ScrcpyInvocation invocation = build_scrcpy_args(plan, "4.1");
  // The line starts with the program name, which the argument list does not hold. The blank after
  // the closing quote shows that the next argument is kept apart.
  EXPECT_TRUE(invocation.display.starts_with("scrcpy --serial emulator-5554 \"--window-title=My phone\" "))
      << invocation.display;
  EXPECT_TRUE(invocation.display.ends_with(" \"--max-size 800\"")) << invocation.display;
}

TEST(ScrcpyArgs, WindowControlAndOnTopComeFromTheArguments) {
  // The title contains the text of two options inside one entry. A search for substrings would
  // wrongly report a hidden window that stays on top, so the helpers have to compare whole
  // entries.
  const Args plain = {"--serial", "x", "--window-title=--no-window --always-on-top"};
  EXPECT_TRUE(scrcpy_args_show_window(plain));
  EXPECT_FALSE(scrcpy_args_always_on_top(plain));
  EXPECT_TRUE(scrcpy_args_allow_control(plain));
  // The same helpers with the options as entries of their own, where each of the three answers
  // flips.
  const Args asked = {"--serial", "x", "--no-window", "--always-on-top", "--no-control"};
  EXPECT_FALSE(scrcpy_args_show_window(asked));
  EXPECT_TRUE(scrcpy_args_always_on_top(asked));
  EXPECT_FALSE(scrcpy_args_allow_control(asked));
}

}  // namespace
}  // namespace velmaro
