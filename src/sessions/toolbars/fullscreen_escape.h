#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/window_system.h"
#include "sessions/session_manager.h"
#include "sessions/toolbars/toolbar_manager.h"

namespace velmaro {

// The X keysym of a "--shortcut-mod=" value: its first known name (trimmed,
// any letter case) of lsuper/lmeta, rsuper/rmeta, lctrl, rctrl, lalt, ralt.
std::optional<std::string> shortcut_mod_keysym(std::string_view value);

// The session whose fullscreen mirror has the focus, and the keys that leave
// fullscreen in it (its shortcut modifier + F).
struct EscapeTarget {
  std::string session_id;
  std::uint32_t pid = 0;
  std::vector<std::string> keys;
};

// Only a fullscreen mirror of a running session that takes keys qualifies,
// and only when its shortcut modifier is known.
std::optional<EscapeTarget> escape_target(const EscapePress& press, const std::vector<RunningSession>& sessions);

// Watches Escape from now until the program ends: Escape in a qualifying
// mirror becomes its fullscreen shortcut, and `resync_delay` later its
// toolbar is placed beside the windowed mirror, which gets the focus back.
// Failures go to the standard error stream.
void start_fullscreen_escape_watcher(std::shared_ptr<WindowSystem> windows, std::shared_ptr<SessionManager> sessions,
                                     std::shared_ptr<ToolbarManager> toolbars);

}  // namespace velmaro
