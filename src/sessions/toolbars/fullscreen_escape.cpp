/*
 * Makes Escape leave fullscreen in a scrcpy mirror by replacing the key press with that session's
 * own fullscreen shortcut. For a press, the judge given to the window system takes a fresh list of
 * running sessions and asks escape_target whether one qualifies. If so, its answer carries the
 * replacement keys and a follow-up that starts a short-lived thread. That thread waits,
 * repositions the toolbar and gives the mirror the focus again.
 */
#include "sessions/toolbars/fullscreen_escape.h"

#include <pthread.h>

#include <iostream>
#include <thread>

#include "core/unicode.h"
#include "sessions/scrcpy_args.h"

namespace velmaro {

std::optional<std::string> shortcut_mod_keysym(std::string_view value) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"lsuper", "Super_L"}, {"lmeta", "Super_L"},   {"rsuper", "Super_R"}, {"rmeta", "Super_R"},
      {"lctrl", "Control_L"}, {"rctrl", "Control_R"}, {"lalt", "Alt_L"},     {"ralt", "Alt_R"},
  };
  std::size_t start = 0;
  // The first known name wins: in "x, LAlt,rctrl" the piece "x" is skipped, " LAlt" is trimmed and
  // lower-cased to give Alt_L, and rctrl is never reached. A combination such as "lctrl+lalt" is
  // one piece and matches nothing. The last piece sets `start` past the end, which stops the loop.
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    const std::string piece = ascii_lower(trim_white_space(value.substr(start, comma - start)));
    for (const auto& [name, keysym] : kNames)
      if (piece == name) return std::string(keysym);
    start = comma + 1;
  }
  return std::nullopt;
}

std::optional<EscapeTarget> escape_target(const EscapePress& press, const std::vector<RunningSession>& sessions) {
  // Without this test a press with pid 0 could match a session whose stored pid is 0.
  if (press.pid == 0 || press.window == 0) return std::nullopt;
  const RunningSession* session = nullptr;
  for (const auto& s : sessions) {
    if (s.info.pid == press.pid) {
      session = &s;
      break;
    }
  }
  // A mirror started without key input would not react to the shortcut, so its Escape is left
  // alone, as it is in a windowed mirror.
  if (!session || !scrcpy_args_take_keys(session->args) || !press.fullscreen) return std::nullopt;
  auto modifier = shortcut_mod_keysym(scrcpy_args_shortcut_mod(session->args));
  if (!modifier) return std::nullopt;
  // With the modifier lalt the keys are {"Alt_L", "f"}.
  return EscapeTarget{session->info.id, session->info.pid, {*modifier, "f"}};
}

namespace {

void resync_after_fullscreen(std::weak_ptr<WindowSystem> weak_windows, std::weak_ptr<ToolbarManager> toolbars,
                             EscapeTarget target, std::chrono::milliseconds delay) {
  // Sleeps before locking the weak pointers, so the wait does not keep the window system or the
  // toolbar manager alive during shutdown.
  std::this_thread::sleep_for(delay);
  auto windows = weak_windows.lock();
  if (!windows) return;
  std::optional<NativeWindow> mirror;
  if (auto manager = toolbars.lock()) {
    reposition_toolbar(*manager, target.session_id);
    mirror = cached_mirror_window(*manager, target.session_id);
  }
  // The cached window may be absent or have no readable state any more; the process's window is
  // then looked up by pid.
  if (!mirror || !windows->window_state(*mirror)) {
    if (auto found = windows->find_process_window(target.pid)) mirror = found->window;
  }
  if (mirror) windows->activate(*mirror);
}

}  // namespace

void start_fullscreen_escape_watcher(std::shared_ptr<WindowSystem> windows, std::shared_ptr<SessionManager> sessions,
                                     std::shared_ptr<ToolbarManager> toolbars) {
  if (!windows || !sessions) return;
  // Toolbars are optional: without them the wait is 350 ms and only the focus is restored.
  const std::chrono::milliseconds delay = toolbars ? toolbars->timings.resync_delay : std::chrono::milliseconds(350);
  std::weak_ptr<SessionManager> weak_sessions = sessions;
  std::weak_ptr<ToolbarManager> weak_toolbars = toolbars;
  // Weak, and never locked on the watch's thread: the window system owns the
  // watch that owns this judge.
  std::weak_ptr<WindowSystem> weak_windows = windows;
  auto judge = [weak_windows, weak_sessions, weak_toolbars, delay](const EscapePress& press) -> EscapeAnswer {
    auto manager = weak_sessions.lock();
    if (!manager) return {};
    auto target = escape_target(press, list_running_sessions(*manager));
    if (!target) return {};
    EscapeAnswer answer;
    answer.swallow = true;
    answer.replacement = target->keys;
    // Captures copies, because the follow-up runs after this call has returned and `target` is
    // gone.
    answer.after = [weak_windows, weak_toolbars, target = *target, delay] {
      // Starting a thread can throw; caught here, that costs only the resync and the key
      // replacement still stands.
      try {
        std::thread([weak_windows, weak_toolbars, target, delay] {
          // Linux limits a thread name to 15 characters, and a longer one would be refused; this
          // has 14.
          pthread_setname_np(pthread_self(), "fullscreen-esc");
          resync_after_fullscreen(weak_windows, weak_toolbars, target, delay);
        }).detach();
      } catch (const std::system_error& e) {
        std::cerr << "Could not resync the side toolbar after fullscreen: " << e.what() << "\n";
      }
    };
    return answer;
  };
  if (auto watching = windows->watch_escape(std::move(judge)); !watching)
    std::cerr << "Could not start the fullscreen Escape watcher: " << watching.error().display() << "\n";
}

}  // namespace velmaro
