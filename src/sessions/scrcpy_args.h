#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "presets/preset.h"

namespace velmaro::inline sessions {

// Everything one scrcpy command line is made from.
struct LaunchPlan {
  std::string serial;  // sanitised again by the builder
  Preset preset;
  std::string title;  // blank: "Velmaro - {serial}"
  std::optional<std::filesystem::path> recording_path;
  EngineConfig engine;  // only hwdec, renderer and verbosity are read
  std::optional<SessionBehavior> behavior;  // when present it wins over several preset fields
  std::optional<WindowGeometry> window_geometry;
};

struct ScrcpyInvocation {
  std::vector<std::string> args;  // without the program
  std::vector<std::string> warnings;  // in the order they arose
  PresetMode mode = PresetMode::Mirror;
  std::string display;  // display_command_line("scrcpy", args)
};

// The scrcpy command line of a plan, for scrcpy `version` (none: unknown, every
// option allowed). Pure and never failing: what the version cannot take, or
// what makes no sense, becomes a warning and is left out or replaced.
ScrcpyInvocation build_scrcpy_args(const LaunchPlan& plan, const std::optional<std::string>& version);

// What a started session's argument list says about it. The arguments are
// looked at one by one, never as one text, so an option's name inside another
// argument's value does not count.
bool scrcpy_args_show_window(std::span<const std::string> args);
bool scrcpy_args_always_on_top(std::span<const std::string> args);
bool scrcpy_args_allow_control(std::span<const std::string> args);

}  // namespace velmaro::sessions
