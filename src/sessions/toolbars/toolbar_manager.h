#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/config_store.h"
#include "core/engine_log.h"
#include "core/result.h"
#include "core/shell.h"
#include "core/window_system.h"
#include "sessions/session_manager.h"

namespace velmaro {

// The `stop` flag of a toolbar and its watcher. The watcher sleeps on it
// between passes, so it wakes once per period, or at once when stopped.
class WatcherStop {
 public:
  bool load() const { return flag_.load(); }
  void store(bool stop) {
    {
      std::lock_guard lock(mutex_);
      flag_.store(stop);
    }
    woken_.notify_all();
  }
  // Sleeps for `period` unless stopped meanwhile; true when stopped.
  bool wait_for(std::chrono::milliseconds period) {
    std::unique_lock lock(mutex_);
    return woken_.wait_for(lock, period, [&] { return flag_.load(); });
  }

 private:
  std::atomic<bool> flag_{false};
  std::mutex mutex_;
  std::condition_variable woken_;
};

// The watcher threads that have not ended yet. A watcher's thread is detached
// and frees itself when it ends; shutdown waits for the count to reach 0.
struct RunningWatchers {
  std::mutex mutex;
  std::condition_variable ended;
  int count = 0;
};

// One toolbar this manager believes open. The flags and the mirror cache are
// shared with its watcher, which ends once `stop` is set.
struct ToolbarEntry {
  std::string label;
  std::uint32_t pid = 0;
  std::shared_ptr<WatcherStop> stop;
  std::shared_ptr<std::atomic<bool>> collapsed;
  // The mirror window the watcher last found (0: none yet).
  std::shared_ptr<std::atomic<NativeWindow>> mirror;
};

// A toolbar window lowered for a native dialog.
struct DialogToolbarState {
  std::string label;
  bool was_always_on_top = false;
};

struct ToolbarEntries {
  std::mutex mutex;
  std::map<std::string, ToolbarEntry, std::less<>> map;
};

// Sessions whose toolbar the user closed (or that vanished while watched):
// they get no new one while they run.
struct DismissedToolbars {
  std::mutex mutex;
  std::set<std::string, std::less<>> ids;
};

struct ToolbarTimings {
  std::chrono::milliseconds period{120};
  std::chrono::milliseconds resync_delay{350};
};

// The side toolbars of the running sessions: one window "toolbar-{id}" and
// one watcher thread "scrcpy-toolbar-{id}" per session that shows a mirror.
// Window creation, showing, hiding, sizing and closing are posted to the UI
// thread; the X11 work is the watchers' own.
struct ToolbarManager {
  std::shared_ptr<DesktopShell> app;
  std::shared_ptr<EngineLogger> logger;
  // None without a display: no toolbar then.
  std::shared_ptr<WindowSystem> windows;
  std::shared_ptr<ToolbarEntries> entries = std::make_shared<ToolbarEntries>();
  std::shared_ptr<DismissedToolbars> dismissed = std::make_shared<DismissedToolbars>();
  ToolbarTimings timings;

  std::shared_ptr<RunningWatchers> watchers = std::make_shared<RunningWatchers>();

  ToolbarManager() = default;
  ToolbarManager(const ToolbarManager&) = delete;
  ToolbarManager& operator=(const ToolbarManager&) = delete;
  // Stops and joins every watcher.
  ~ToolbarManager();
};

std::shared_ptr<ToolbarManager> new_toolbar_manager(std::shared_ptr<DesktopShell> app, std::shared_ptr<EngineLogger> logger,
                                                    std::shared_ptr<WindowSystem> windows);

// Makes the toolbars match the running sessions and `showSideToolbar`. Never
// fails; never waits for the UI thread.
void sync_toolbars(ToolbarManager& manager, const SessionManager& sessions, const ConfigStore& config);

void close_toolbar_window(ToolbarManager& manager, std::string_view id);
void close_all_toolbars(ToolbarManager& manager);
// Ends every watcher and waits for them (the shutdown step), at most
// `limit`: a watcher holds its own references to what it uses.
void join_toolbar_watchers(ToolbarManager& manager, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The command bodies. `close_toolbar` always succeeds; `set_toolbar_collapsed`
// fails with NotFound "The side toolbar is not running" or "The side toolbar
// window is not available". Both run on the UI thread.
void close_toolbar(ToolbarManager& manager, std::string_view id);
Result<void> set_toolbar_collapsed(ToolbarManager& manager, std::string_view id, bool collapsed);

// Places one toolbar at once beside its mirror's current frame (after a
// fullscreen toggle); shows, hides and restacks nothing.
void reposition_toolbar(ToolbarManager& manager, std::string_view id);

// The mirror window of a session's toolbar as its watcher last saw it.
std::optional<NativeWindow> cached_mirror_window(ToolbarManager& manager, std::string_view id);

// Around a native dialog (UI thread): every visible toolbar loses its
// always-on-top until the dialog has answered.
std::vector<DialogToolbarState> hide_toolbars_for_dialog(DesktopShell& shell);
void restore_toolbars_after_dialog(DesktopShell& shell, const std::vector<DialogToolbarState>& states);

}  // namespace velmaro
