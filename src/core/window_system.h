#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/shell.h"

namespace velmaro {

// A top-level window of the display (an X11 window id).
using NativeWindow = std::uint64_t;

// One client window as the window manager shows it. Physical pixels.
struct ClientWindow {
  NativeWindow window = 0;
  // The outer rectangle, the window manager's frame included.
  WindowRect frame;
  // The client area alone.
  WindowRect client;
  // Iconic: unmapped by the window manager, still there.
  bool minimised = false;
};

// What the Escape watch knows of one Escape press.
struct EscapePress {
  // The client window that has the keyboard focus (0: none found) and its process.
  NativeWindow window = 0;
  std::uint32_t pid = 0;
  bool fullscreen = false;
};

// What becomes of one Escape press: passed on to its window unchanged, or
// swallowed and replaced by `replacement` (keysym names, typed as
// `type_keys` does), after which `after` runs on the watch's thread.
struct EscapeAnswer {
  bool swallow = false;
  std::vector<std::string> replacement;
  std::function<void()> after;
};

// Decides one Escape press; runs on the watch's own thread and must return
// within a millisecond or two, since the keyboard is frozen meanwhile.
using EscapeJudge = std::function<EscapeAnswer(const EscapePress&)>;

// Everything the program asks of the window system beyond its own windows:
// other processes' windows, their frames and states, the stacking of a
// toolbar beside its mirror, and the keyboard around fullscreen mirrors.
// The X11 layer implements it; tests use a recording fake.
//
// Threads: every member may be called from any thread; none calls GTK.
// Failures of the window system (a window that vanished, a refused request)
// are logged by the implementation and never end the program.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // The largest visible window whose process is `pid` (a minimised one
  // counts; on equal areas one that is not minimised wins). Searches every
  // client window: cache the answer and look up `window_state` after it.
  virtual std::optional<ClientWindow> find_process_window(std::uint32_t pid) = 0;
  // The current state of one window; none when it is gone.
  virtual std::optional<ClientWindow> window_state(NativeWindow window) = 0;
  // The work area of the monitor that holds most of `window`.
  virtual std::optional<WindowRect> work_area(NativeWindow window) = 0;
  // Fullscreen: the window manager's fullscreen state, or a frame-less window
  // covering its monitor to within 2 pixels on every edge.
  virtual bool is_fullscreen(NativeWindow window) = 0;

  // Moves a window's outer corner to (x, y).
  virtual void move_window(NativeWindow window, int x, int y) = 0;
  // Keeps `toolbar` directly above `mirror` in the stacking order: transient
  // for it, and the mirror in the above layer when `above` is set (the
  // toolbar's own layer stays its window's).
  virtual void keep_above(NativeWindow toolbar, NativeWindow mirror, bool above) = 0;
  // Gives the window the keyboard focus and raises it (this also restores a
  // minimised window: callers that must not restore check first).
  virtual void activate(NativeWindow window) = 0;

  // Watches Escape presses from now on; each press is passed on to its
  // window or swallowed as `judge` says. Keys are never recorded otherwise.
  virtual Result<void> watch_escape(EscapeJudge judge) = 0;
  // Types the keys (X keysym names such as "Alt_L", "f"): each pressed in
  // order, then released in reverse order.
  virtual Result<void> type_keys(const std::vector<std::string>& keysyms) = 0;

  // Whether an XEmbed system tray owns its selection on the default screen.
  virtual bool system_tray_exists() = 0;
};

}  // namespace velmaro
