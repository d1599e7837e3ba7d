#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "presets/preset.h"
#include "sessions/launch_plan.h"

namespace velmaro::inline sessions {

struct ScrcpyInvocation {
  std::vector<std::string> args;  // without the program
  std::vector<std::string> warnings;  // in the order they arose
  PresetMode mode = PresetMode::Mirror;
  std::string display;  // display_command_line("scrcpy", args)
  // Set when the preset's own choices make a line that scrcpy refuses (it
  // would start nothing): the sentence to show. Such a line is never run.
  std::optional<std::string> error;
};

// The scrcpy command line of a plan, for scrcpy `version` (none: unknown, taken
// as the newest release whose options are known). Pure. What the version
// cannot take, a value that makes no sense, and an option that scrcpy refuses
// beside a default or a session setting become warnings and are left out or
// replaced; choices of the preset that scrcpy refuses together set `error`.
ScrcpyInvocation build_scrcpy_args(const LaunchPlan& plan, const std::optional<std::string>& version);

// What a started session's argument list says about it. The arguments are
// looked at one by one, never as one text, so an option's name inside another
// argument's value does not count.
bool scrcpy_args_show_window(std::span<const std::string> args);
bool scrcpy_args_always_on_top(std::span<const std::string> args);
bool scrcpy_args_allow_control(std::span<const std::string> args);
// Whether the mirror window takes keys from the PC: control on, a window,
// the keyboard not disabled and no OTG mode.
bool scrcpy_args_take_keys(std::span<const std::string> args);
// The value of the first "--shortcut-mod=" argument, else scrcpy's default "lalt,lsuper".
std::string scrcpy_args_shortcut_mod(std::span<const std::string> args);

}  // namespace velmaro::sessions
