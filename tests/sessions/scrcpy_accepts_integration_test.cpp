// Every command line the builder gives for scrcpy 3.3.4 goes through the real
// scrcpy 3.3.4 option parser: it must take each line, and refuse exactly the
// lines that the builder itself refuses.

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/async_runtime.h"
#include "core/command_line.h"
#include "core/process_runner.h"
#include "sessions/scrcpy_args.h"
#include "support/paths.h"

namespace velmaro {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using Change = std::function<void(LaunchPlan&)>;

// A named edit of a launch plan. The name only serves failure messages; the change is applied to a
// fresh base plan, so variants do not affect each other.
struct Variant {
  std::string name;
  Change change;
};

// One group of alternatives for the fields that scrcpy checks against each
// other; the groups are crossed with each other.
using Group = std::vector<Variant>;

// Builds each combination that takes one variant from every group, so the sizes multiply: groups
// of 4 and 2 give 8 variants. An empty group would leave no variants at all.
std::vector<Variant> cross(const std::vector<Group>& groups) {
  // The seed has no name and changes nothing. Without it the loops would have nothing to extend
  // and the result would stay empty.
  std::vector<Variant> out = {{"", [](LaunchPlan&) {}}};
  for (const Group& group : groups) {
    std::vector<Variant> next;
    for (const Variant& done : out) {
      for (const Variant& v : group) {
        // Both changes are copied into the new function, because the list that holds the earlier
        // one is replaced after this round. They run in group order, so where two groups write the
        // same field the later group wins.
        next.push_back(
            {done.name + (done.name.empty() ? "" : ", ") + v.name, [a = done.change, b = v.change](LaunchPlan& p) {
               a(p);
               b(p);
             }});
      }
    }
    out = std::move(next);
  }
  return out;
}

// Makes one variant per enumerator and labels it with its name, for example "codec=" and the first
// codec name for value 0. E has to be spelled out by the caller; N follows from the array of
// names.
template <class E, std::size_t N>
Group each(const std::string& field, const std::array<std::string_view, N>& names,
           std::function<void(LaunchPlan&, E)> set) {
  Group group;
  for (std::size_t i = 0; i < N; ++i) {
    // The index becomes the enumerator, so the enum must count up from 0 without gaps, in the same
    // order as its names.
    const E value = static_cast<E>(i);
    group.push_back({field + "=" + std::string(names[i]), [set, value](LaunchPlan& p) { set(p, value); }});
  }
  return group;
}

// The "off" variant makes no change, so the field keeps the value of the base plan; it does not
// write the opposite value.
Group flag(const std::string& name, std::function<void(LaunchPlan&)> on) {
  return {{name + " off", [](LaunchPlan&) {}}, {name, std::move(on)}};
}

// The first group of most crossings, so the mode is set before the other fields. Some crossings
// below pick entries by position: 0 is mirror, 1 is camera and 3 is otg. A new mode goes at the
// end, or those indexes have to move with it.
const Group kModes = {
    {"mirror", [](LaunchPlan&) {}},
    {"camera", [](LaunchPlan& p) { p.preset.mode = PresetMode::Camera; }},
    {"virtual", [](LaunchPlan& p) { p.preset.mode = PresetMode::Virtual; }},
    {"otg", [](LaunchPlan& p) { p.preset.input.otg = true; }},
};

// Sets the path, the switch and the format together. The path has no extension and is the same for
// all formats, so the format field alone tells the lines apart.
Change recording(RecordingFormat format) {
  return [format](LaunchPlan& p) {
    p.recording_path = fs::path("/tmp/velmaro-clip");
    p.preset.recording.enabled = true;
    p.preset.recording.format = format;
  };
}

// Presets that cover every field and mode: each field's values on each mode,
// and the fields that scrcpy checks against each other crossed.
std::vector<Variant> plans() {
  std::vector<Variant> out;
  auto add = [&](const std::vector<Variant>& more) { out.insert(out.end(), more.begin(), more.end()); };

  // These groups are crossed with the modes but not with each other, so a field here meets the
  // default values of the others. A group of several entries holds alternatives, of which a plan
  // gets one.
  std::vector<Group> singles = {
      each<VideoResolution>("resolution", kVideoResolutionNames,
                            [](LaunchPlan& p, VideoResolution v) { p.preset.video.resolution = v; }),
      {{"max fps 0", [](LaunchPlan& p) { p.preset.video.max_fps = 0; }},
       {"no max fps", [](LaunchPlan& p) { p.preset.video.max_fps = std::nullopt; }},
       {"bitrate 0", [](LaunchPlan& p) { p.preset.video.bitrate_mbps = 0; }},
       {"bitrate 500", [](LaunchPlan& p) { p.preset.video.bitrate_mbps = 500; }}},
      each<VideoCodec>("codec", kVideoCodecNames, [](LaunchPlan& p, VideoCodec v) { p.preset.video.codec = v; }),
      flag("ignore encoder constraints", [](LaunchPlan& p) { p.preset.video.ignore_encoder_constraints = true; }),
      each<AudioSource>("audio source", kAudioSourceNames,
                        [](LaunchPlan& p, AudioSource v) { p.preset.audio.source = v; }),
      each<SessionAudioCodec>("behaviour audio codec", json::Enum<SessionAudioCodec>::names,
                              [](LaunchPlan& p, SessionAudioCodec v) { p.behavior->audio_codec = v; }),
      each<AudioCodec>("preset audio codec without behaviour", kAudioCodecNames,
                       [](LaunchPlan& p, AudioCodec v) {
                         // Drops the behaviour so that the codec of the preset is used without
                         // one. A change that runs after this must not write through p.behavior;
                         // here only a mode runs with it, and runs before.
                         p.behavior.reset();
                         p.preset.audio.codec = v;
                       }),
      flag("turn screen off", [](LaunchPlan& p) { p.behavior->turn_screen_off = true; }),
      flag("no stay awake", [](LaunchPlan& p) { p.behavior->stay_awake = false; }),
      flag("keep active", [](LaunchPlan& p) { p.behavior->keep_active = true; }),
      flag("always on top", [](LaunchPlan& p) { p.behavior->always_on_top = true; }),
      flag("borderless", [](LaunchPlan& p) { p.behavior->borderless = true; }),
      flag("fullscreen", [](LaunchPlan& p) { p.behavior->fullscreen = true; }),
      flag("no aspect ratio lock", [](LaunchPlan& p) { p.preset.window.no_aspect_ratio_lock = true; }),
      each<RenderFit>("render fit", kRenderFitNames,
                      [](LaunchPlan& p, RenderFit v) { p.preset.window.render_fit = v; }),
      {{"colour #ABC", [](LaunchPlan& p) { p.preset.window.background_color = " #ABC "; }},
       {"bad colour", [](LaunchPlan& p) { p.preset.window.background_color = "red"; }}},
      {{"saved window",
        [](LaunchPlan& p) {
          p.behavior->remember_window_position = true;
          p.window_geometry = WindowGeometry{-40, 30, 800, 1600};
        }},
       {"saved window out of range",
        [](LaunchPlan& p) {
          // Values far outside any screen: 4000000000 fits an unsigned 32-bit number but not a
          // signed one, and 70000 is beyond 16 bits. Builder and parser must still agree on the
          // line that results.
          p.behavior->remember_window_position = true;
          p.window_geometry = WindowGeometry{-2000000, 40000, 4000000000u, 70000};
        }}},
      each<GamepadMode>("gamepad", kGamepadModeNames, [](LaunchPlan& p, GamepadMode v) { p.preset.input.gamepad = v; }),
      flag("pure hid", [](LaunchPlan& p) { p.preset.input.pure_hid = true; }),
      flag("no clipboard autosync", [](LaunchPlan& p) { p.preset.input.no_clipboard_autosync = true; }),
      {{"shortcut lalt", [](LaunchPlan& p) { p.preset.input.shortcut_mod = "lalt"; }},
       {"shortcut list", [](LaunchPlan& p) { p.preset.input.shortcut_mod = "lctrl,rsuper"; }},
       {"shortcut with +", [](LaunchPlan& p) { p.preset.input.shortcut_mod = "lctrl+lalt"; }},
       {"shortcut blank", [](LaunchPlan& p) { p.preset.input.shortcut_mod = " "; }},
       {"shortcut unknown", [](LaunchPlan& p) { p.preset.input.shortcut_mod = "ctrl"; }}},
      each<CameraFacing>("facing", kCameraFacingNames,
                         [](LaunchPlan& p, CameraFacing v) { p.preset.camera.facing = v; }),
      {{"camera id", [](LaunchPlan& p) { p.preset.camera.camera_id = "1"; }},
       {"torch", [](LaunchPlan& p) { p.preset.camera.torch = true; }},
       {"zoom", [](LaunchPlan& p) { p.preset.camera.zoom = 2.5f; }},
       {"camera fps 70000", [](LaunchPlan& p) { p.preset.camera.fps = 70000; }}},
      {{"display 1920x1080/420",
        [](LaunchPlan& p) {
          p.preset.virtual_display.width = 1920;
          p.preset.virtual_display.height = 1080;
          p.preset.virtual_display.dpi = 420;
        }},
       {"display width only", [](LaunchPlan& p) { p.preset.virtual_display.width = 1920; }},
       {"display zero height",
        [](LaunchPlan& p) {
          p.preset.virtual_display.width = 1920;
          p.preset.virtual_display.height = 0;
        }},
       {"display dpi only", [](LaunchPlan& p) { p.preset.virtual_display.dpi = 320; }},
       {"keep content", [](LaunchPlan& p) { p.preset.virtual_display.destroy_content = false; }},
       {"flex display", [](LaunchPlan& p) { p.preset.virtual_display.flex_display = true; }},
       {"no system decorations", [](LaunchPlan& p) { p.preset.virtual_display.no_system_decorations = true; }}},
      each<HwDecoder>("hwdec", json::Enum<HwDecoder>::names, [](LaunchPlan& p, HwDecoder v) { p.engine.hwdec = v; }),
      each<RendererKind>("renderer", json::Enum<RendererKind>::names,
                         [](LaunchPlan& p, RendererKind v) { p.engine.renderer = v; }),
      each<Verbosity>("verbosity", json::Enum<Verbosity>::names,
                      [](LaunchPlan& p, Verbosity v) { p.engine.verbosity = v; }),
      {{"recording enabled without a path", [](LaunchPlan& p) { p.preset.recording.enabled = true; }}},
  };
  // Each group gives four times its size in plans, one set for each mode.
  for (const Group& group : singles) add(cross({kModes, group}));

  // What turns video, audio and control off, on every mode, with and without a recording.
  add(cross({kModes,
             flag("no video", [](LaunchPlan& p) { p.preset.video.no_video = true; }),
             flag("no window", [](LaunchPlan& p) { p.preset.window.no_window = true; }),
             flag("no control", [](LaunchPlan& p) { p.preset.input.no_control = true; }),
             flag("no audio", [](LaunchPlan& p) { p.behavior->forward_audio = false; }),
             flag("no audio playback", [](LaunchPlan& p) { p.preset.audio.no_audio_playback = true; }),
             {{"no recording", [](LaunchPlan&) {}}, {"mkv", recording(RecordingFormat::Mkv)}},
             {{"no app", [](LaunchPlan&) {}},
              {"start app", [](LaunchPlan& p) { p.preset.virtual_display.start_app = "org.example"; }}}}));

  // Containers against codecs and streams.
  Group formats;
  // Walks the names by index, so the formats must count up from 0 in the order of their names, as
  // in each().
  for (std::size_t i = 0; i < kRecordingFormatNames.size(); ++i) {
    formats.push_back({"record " + std::string(kRecordingFormatNames[i]), recording(static_cast<RecordingFormat>(i))});
  }
  // Only mirror and camera take part. The two switches give 4 combinations of streams, which are
  // tried with each container and each audio codec.
  add(cross({{kModes[0], kModes[1]},
             formats,
             each<SessionAudioCodec>("audio codec", json::Enum<SessionAudioCodec>::names,
                                     [](LaunchPlan& p, SessionAudioCodec v) { p.behavior->audio_codec = v; }),
             flag("no video", [](LaunchPlan& p) { p.preset.video.no_video = true; }),
             flag("no audio", [](LaunchPlan& p) { p.behavior->forward_audio = false; })}));

  // Input modes against each other, OTG and control.
  auto key_mode = [](bool keyboard) {
    // One function serves both fields. The conditional yields the field itself, not a copy,
    // because both have the same type, so it can be assigned to.
    return each<KeyboardMouseMode>(keyboard ? "keyboard" : "mouse", kKeyboardMouseModeNames,
                                   [keyboard](LaunchPlan& p, KeyboardMouseMode v) {
                                     (keyboard ? p.preset.input.keyboard : p.preset.input.mouse) = v;
                                   });
  };
  // Mirror and otg only. Apart from the modes of keyboard and mouse, the groups give 2 * 2 * 3 * 2
  // * 2 = 48 combinations, so each mode added to that enum makes this block grow with the square
  // of its size.
  add(cross({{kModes[0], kModes[3]},
             key_mode(true),
             key_mode(false),
             {{"no gamepad", [](LaunchPlan&) {}},
              {"gamepad", [](LaunchPlan& p) { p.preset.input.gamepad = GamepadMode::Aoa; }}},
             {{"plain keys", [](LaunchPlan&) {}},
              {"prefer text", [](LaunchPlan& p) { p.preset.input.prefer_text = true; }},
              {"raw keys", [](LaunchPlan& p) { p.preset.input.raw_key_events = true; }}},
             flag("no control", [](LaunchPlan& p) { p.preset.input.no_control = true; }),
             flag("no video", [](LaunchPlan& p) { p.preset.video.no_video = true; })}));

  // The camera's size, aspect ratio, rate and high speed.
  add(cross({{kModes[1]},
             {{"no size", [](LaunchPlan& p) { p.preset.camera.size = std::nullopt; }},
              {"default size", [](LaunchPlan&) {}},
              {"chosen size", [](LaunchPlan& p) { p.preset.camera.size = "1280x720"; }}},
             {{"no ratio", [](LaunchPlan&) {}}, {"ratio", [](LaunchPlan& p) { p.preset.camera.aspect_ratio = "4:3"; }}},
             {{"no fps", [](LaunchPlan& p) { p.preset.camera.fps = std::nullopt; }},
              {"fps 0", [](LaunchPlan& p) { p.preset.camera.fps = 0; }},
              {"fps 60", [](LaunchPlan& p) { p.preset.camera.fps = 60; }}},
             flag("high speed", [](LaunchPlan& p) { p.preset.camera.high_speed = true; }),
             flag("turn screen off", [](LaunchPlan& p) { p.behavior->turn_screen_off = true; })}));
  return out;
}

// The plan that every variant starts from. The behaviour must be present, because many changes
// write through p.behavior without checking it.
LaunchPlan base_plan() {
  LaunchPlan plan;
  plan.serial = "R5CT20";
  plan.preset = default_preset();
  plan.title = "Velmaro";
  plan.behavior = SessionBehavior{};
  return plan;
}

// Uses a temporary folder in place of a checkout and passes the environment value as an argument,
// so the result does not depend on the variables of the machine.
TEST(ScrcpyAcceptsLookup, FindsTheToolBesideTheCheckoutOrFromTheEnvironment) {
  testing::TempDir dir;
  const fs::path clone = dir / "x";
  fs::create_directories(clone);
  EXPECT_EQ(testing::scrcpy_accepts_tool(clone, nullptr), std::nullopt);  // a user's own clone
  // An empty value counts as unset.
  EXPECT_EQ(testing::scrcpy_accepts_tool(clone, ""), std::nullopt);
  // Nothing here creates this path: a value from the environment is returned as given.
  EXPECT_EQ(testing::scrcpy_accepts_tool(clone, "/opt/oracle"), fs::path("/opt/oracle"));
  // The clone is the folder x in the temporary folder, so this places shared/tools right beside
  // it.
  fs::create_directories(dir / "shared/tools");
  testing::write_file(dir / "shared/tools/scrcpy-accepts", "#!/bin/sh\n");
  EXPECT_EQ(testing::scrcpy_accepts_tool(clone, nullptr), dir / "shared/tools/scrcpy-accepts");
  // A worktree one folder further down still finds it.
  fs::create_directories(dir / "wt/x");
  // The folder wt has no shared/tools of its own, so the search has to climb one more level to
  // find the tool.
  EXPECT_EQ(testing::scrcpy_accepts_tool(dir / "wt/x", nullptr), dir / "shared/tools/scrcpy-accepts");
}

// First collects the distinct argument lists with the builder's verdict on each, then runs the
// parser once per list, and last compares the verdicts in both directions. A refusal by only one
// side fails the test.
TEST(ScrcpyAccepts, EveryLineForScrcpy334IsTakenOrRefusedByTheBuilder) {
  const auto tool = testing::scrcpy_accepts_tool(testing::source_dir(), std::getenv("VELMARO_SCRCPY_ACCEPTS"));
  if (!tool) {
    GTEST_SKIP() << "The scrcpy 3.3.4 parser is not here: no "
                 << (testing::source_dir().parent_path() / "shared/tools/scrcpy-accepts")
                 << " beside the checkout and no VELMARO_SCRCPY_ACCEPTS.";
  }

  AsyncRuntime runtime;
  // The first use builds the scrcpy client, which takes a while once.
  auto built = runtime.block_on(run_hidden_command(*tool, {"--build"}, {}, 1800s));
  // Two failures are told apart: a command that gave no result shows the runner's error, and one
  // that ran without success shows its own error output.
  ASSERT_TRUE(built && built->success) << (built ? built->stderr_text : built.error().display());

  // One run per distinct line.
  std::map<std::vector<std::string>, std::vector<std::string>> lines;  // args -> plan names
  // Shares its keys with the map above and holds the builder's verdict for each line; no value
  // means that the builder accepts it.
  std::map<std::vector<std::string>, std::optional<std::string>> errors;
  std::size_t plan_count = 0;
  for (const Variant& v : plans()) {
    LaunchPlan plan = base_plan();
    v.change(plan);
    const ScrcpyInvocation invocation = build_scrcpy_args(plan, "3.3.4");
    ++plan_count;
    lines[invocation.args].push_back(v.name);
    // Many plans end in the same line: "mirror, fullscreen off" and "mirror, borderless off" both
    // change nothing. The first verdict is kept, and a later plan with the same line must bring an
    // equal one, or the comparison with the parser would have no single answer.
    auto [it, fresh] = errors.emplace(invocation.args, invocation.error);
    if (!fresh && it->second != invocation.error) ADD_FAILURE() << "one line, two verdicts: " << v.name;
  }

  // Gives the lines an index for the workers. The pointers lead to keys in the map, which stay in
  // place because a std::map does not move its elements.
  std::vector<const std::vector<std::string>*> order;
  for (const auto& [args, names] : lines) order.push_back(&args);
  // One slot per line, sized beforehand. Each worker writes only the slots whose index it drew, so
  // the vector needs no lock.
  std::vector<std::optional<CommandOutput>> results(order.size());
  std::atomic<std::size_t> next{0};
  auto worker = [&]() -> asio::awaitable<void> {
    // The atomic increment hands out each index once, whichever worker asks. A worker ends when it
    // draws an index past the last line.
    for (std::size_t i; (i = next++) < order.size();) {
      // The separator keeps the scrcpy options apart from the tool's own, such as --build above.
      std::vector<std::string> args = {"--"};
      args.insert(args.end(), order[i]->begin(), order[i]->end());
      auto out = co_await run_hidden_command(*tool, std::move(args), {}, 60s);
      // A run that gave no result leaves its slot empty, which the check below reports for that
      // line.
      if (out) results[i] = std::move(*out);
    }
  };
  std::vector<std::future<void>> workers;
  for (int w = 0; w < 4; ++w) workers.push_back(runtime.spawn(worker(), asio::use_future));
  // Waits for all workers before the results are read, as they use the local variables by
  // reference. An exception inside a worker comes out here.
  for (auto& w : workers) w.get();

  std::size_t refused = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto& args = *order[i];
    const auto& error = errors[args];
    // Names the first plan that gave this line; others may share it.
    SCOPED_TRACE(lines[args].front() + ": " + display_command_line("scrcpy", args));
    ASSERT_TRUE(results[i]) << "the parser did not run";
    // Code 0 means taken and 1 means refused. Any other code fails here, so that a crash of the
    // tool does not pass for a refusal the builder expected.
    ASSERT_TRUE(results[i]->code == 0 || results[i]->code == 1) << results[i]->stderr_text;
    const bool accepted = results[i]->code == 0;
    if (error) {
      ++refused;
      EXPECT_FALSE(accepted) << "the builder refuses a line that scrcpy takes: " << *error;
    } else {
      EXPECT_TRUE(accepted) << results[i]->stderr_text;
    }
  }
  // Shows how far the plans shrink to distinct lines; the refused count is in lines, not in plans.
  std::printf("%zu plans, %zu distinct lines, %zu refused by the builder\n", plan_count, order.size(), refused);
}

}  // namespace
}  // namespace velmaro
