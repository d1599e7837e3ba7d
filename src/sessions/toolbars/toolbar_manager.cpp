/*
 * Keeps a side toolbar window beside the mirror window of each running session that shows one. A
 * sync compares the running sessions with the entry map, takes an entry, posts the window's
 * creation to the UI thread and starts a detached watcher. The watcher follows the mirror once per
 * period and posts shell calls back; the UI thread answers through the atomics of a shared view.
 * An entry's stop object both ends its watcher and identifies the entry, so late work of an old
 * toolbar leaves a newer one under the same id alone.
 */
#include "sessions/toolbars/toolbar_manager.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "core/window_kinds.h"
#include "sessions/scrcpy_args.h"
#include "sessions/toolbars/toolbar_placement.h"

namespace velmaro {

namespace {

bool side_toolbar_enabled(const ConfigStore& config) {
  return config_snapshot(config).session_behavior.show_side_toolbar;
}

bool session_running(const SessionTable& table, const std::string& id) {
  // Locking needs a mutable mutex; the cast serves only that, and the table itself is not changed.
  auto& t = const_cast<SessionTable&>(table);
  std::lock_guard lock(t.mutex);
  return t.entries.count(id) > 0;
}

double toolbar_height(bool collapsed) { return collapsed ? kToolbarCollapsedHeight : kToolbarExpandedHeight; }

// What the UI thread last told a watcher about its window.
struct WindowView {
  // Set by the build task after its first refresh. Until then the watcher ignores the other
  // fields, so a window still being built is not taken for one that vanished.
  std::atomic<bool> opened{false};
  std::atomic<bool> exists{false};
  std::atomic<NativeWindow> handle{0};
  std::atomic<double> scale{1.0};
  // Off while a native dialog has lowered the toolbar: not raised again meanwhile.
  std::atomic<bool> on_top{true};
  // Where the window is on the screen, once it has been read.
  std::atomic<bool> placed{false};
  std::atomic<std::int32_t> x{0};
  std::atomic<std::int32_t> y{0};
  // Keeps at most one refresh from the watcher in the UI queue; a busy UI thread would otherwise
  // collect another one each period.
  std::atomic<bool> refresh_pending{false};
};

// Reads the window's state on the UI thread (shell calls belong there).
void refresh_view(DesktopShell& app, const std::string& label, WindowView& view) {
  const bool exists = app.window_exists(label);
  // The handle is read until one is found and then kept, while scale, level and position are read
  // anew each time.
  if (exists && view.handle.load() == 0) {
    if (auto handle = app.native_handle(label)) view.handle = *handle;
  }
  if (exists) {
    // A failed or non-positive reading keeps the previous scale, so the geometry is never computed
    // with zero.
    if (auto scale = app.scale_factor(label); scale && *scale > 0) view.scale = *scale;
    if (auto on_top = app.is_always_on_top(label)) view.on_top = *on_top;
    if (auto rect = app.window_rect(label)) {
      view.x = rect->x;
      view.y = rect->y;
      view.placed = true;
    }
  }
  view.exists = exists;
}

// The mirror window: the cached one while it exists, else a new search.
std::optional<ClientWindow> locate_mirror(WindowSystem& windows, std::uint32_t pid,
                                          std::atomic<NativeWindow>& cache) {
  if (NativeWindow cached = cache.load()) {
    if (auto state = windows.window_state(cached)) return state;
  }
  auto found = windows.find_process_window(pid);
  // A failed search stores 0, so the next call goes straight to searching and cached_mirror_window
  // reports nothing.
  cache = found ? found->window : 0;
  return found;
}

ToolbarGeometry geometry_beside(WindowSystem& windows, const ClientWindow& mirror, double scale, double height) {
  return toolbar_geometry(mirror.frame, windows.work_area(mirror.window), scale, height);
}

// Sizes and moves the toolbar through the shell (UI thread).
void apply_geometry(DesktopShell& app, const std::string& label, const ToolbarGeometry& g, double height) {
  (void)app.set_window_size(label, kToolbarWidth, height);
  (void)app.set_window_position(label, g.x, g.y);
}

// What a watcher needs for its whole life. The shared pointers let its detached thread, and the
// tasks it posts, outlast the manager.
struct WatcherArgs {
  std::shared_ptr<DesktopShell> app;
  std::shared_ptr<EngineLogger> logger;
  std::shared_ptr<WindowSystem> windows;
  std::shared_ptr<ToolbarEntries> entries;
  std::shared_ptr<DismissedToolbars> dismissed;
  std::shared_ptr<SessionTable> sessions;
  std::shared_ptr<ConfigStore> config;
  std::string label;
  std::string id;
  std::uint32_t pid = 0;
  bool always_on_top = false;
  std::shared_ptr<WatcherStop> stop;
  std::shared_ptr<std::atomic<bool>> collapsed;
  std::shared_ptr<std::atomic<NativeWindow>> mirror;
  std::shared_ptr<WindowView> view;
  std::chrono::milliseconds period;
};

// Each pass checks the reasons to end, asks for a fresh view, finds the mirror and then hides,
// shows or moves the toolbar. What it reads from the view comes from an earlier refresh, so
// changes made by the UI thread may be noticed a pass later.
void run_toolbar_watcher(WatcherArgs a) {
  DesktopShell& app = *a.app;
  bool shown = false;
  std::optional<ToolbarGeometry> last;
  double last_height = kToolbarExpandedHeight;
  bool window_gone = false;

  for (;;) {
    if (a.stop->load()) break;
    if (!side_toolbar_enabled(*a.config)) break;
    if (!session_running(*a.sessions, a.id)) break;
    WindowView& view = *a.view;
    if (view.opened.load()) {
      if (!view.exists.load()) {
        // Of the ways out of the loop, only this one is recorded as a dismissal; a stop, a
        // disabled setting or an ended session is not.
        window_gone = true;
        break;
      }
      if (!view.refresh_pending.exchange(true)) {
        a.app->post([app = a.app, label = a.label, view = a.view] {
          refresh_view(*app, label, *view);
          view->refresh_pending = false;
        });
      }
      auto mirror = locate_mirror(*a.windows, a.pid, *a.mirror);
      if (!mirror || mirror->minimised) {
        if (shown) app.post([app = a.app, label = a.label] { (void)app->hide_window(label); });
        // Clearing this sends the next appearance of the mirror through the full show path, with
        // size, position and unminimise.
        shown = false;
      } else {
        const double height = toolbar_height(a.collapsed->load());
        const ToolbarGeometry wanted = geometry_beside(*a.windows, *mirror, view.scale.load(), height);
        // A window manager that maps the toolbar late places it itself, after
        // the position asked for at the show: it is put back where it belongs.
        const int slack = std::max(1, static_cast<int>(view.scale.load()));
        // The tolerance is one logical pixel in whole physical pixels, at least 1: scale 1.5
        // allows 1 and scale 2 allows 2. Exact comparison could post a move on each pass over a
        // rounding difference.
        const bool misplaced = shown && view.placed.load() &&
                               (std::abs(view.x.load() - wanted.x) > slack || std::abs(view.y.load() - wanted.y) > slack);
        // Nothing is posted while the toolbar is shown, the wanted geometry is unchanged and the
        // window sits where it should, so an idle mirror costs the UI thread only the refresh.
        if (!(last && *last == wanted && shown) || misplaced) {
          const bool show = !shown;
          // A plain move leaves the size alone; only showing the window or a change between
          // collapsed and expanded sets it.
          const bool resize = show || height != last_height;
          app.post([app = a.app, logger = a.logger, label = a.label, wanted, height, show, resize] {
            if (resize) (void)app->set_window_size(label, kToolbarWidth, height);
            (void)app->set_window_position(label, wanted.x, wanted.y);
            if (!show) return;
            if (auto shown_now = app->show_window(label); !shown_now)
              emit_engine_log(*logger, "debug", "toolbar",
                              fmt::format("Could not show the side toolbar: {}", shown_now.error().display()));
            // The window manager minimises a transient with its mirror; the
            // toolbar would come back minimised without this.
            (void)app->unminimize_window(label);
            // The window manager may place a newly mapped window itself.
            (void)app->set_window_position(label, wanted.x, wanted.y);
          });
          last = wanted;
          last_height = height;
        }
        // The handle is 0 until a refresh has read it. Stacking is renewed on each pass with a
        // visible mirror, and the view's flag keeps the toolbar lowered while a dialog has taken
        // its always-on-top away.
        if (NativeWindow handle = view.handle.load())
          a.windows->keep_above(handle, mirror->window, a.always_on_top && view.on_top.load());
        shown = true;
      }
    }
    // One wake-up per period; a stop ends the wait at once.
    a.stop->wait_for(a.period);
  }

  // In this order: the window is closed, the dismissal is recorded, then the
  // entry goes. A sync in between finds the entry or the dismissal, never
  // neither, so a toolbar the user closed is not opened again. Only this
  // watcher's own window and entry: a newer toolbar of the session may
  // already have taken the label.
  auto newer_than_this = [entries = a.entries, id = a.id, stop = a.stop] {
    std::lock_guard lock(entries->mutex);
    auto it = entries->map.find(id);
    // Copies of an entry share one stop object, so comparing the pointers tells this watcher's
    // entry from a later one with the same id.
    return it != entries->map.end() && it->second.stop != stop;
  };
  if (!newer_than_this()) {
    a.app->post([app = a.app, label = a.label, newer_than_this] {
      // Asked again on the UI thread, because a newer toolbar may have taken the label between the
      // post and this task.
      if (!newer_than_this() && app->window_exists(label)) (void)app->close_window(label);
    });
  }
  if (window_gone) {
    std::lock_guard lock(a.dismissed->mutex);
    a.dismissed->ids.insert(a.id);
  }
  {
    std::lock_guard lock(a.entries->mutex);
    auto it = a.entries->map.find(a.id);
    if (it != a.entries->map.end() && it->second.stop == a.stop) a.entries->map.erase(it);
  }
}

// Stops the watcher and posts the close; removing the entry from the map is left to the caller.
// The flag is set first so that a build task still queued returns without opening a window.
void close_window_by_label(ToolbarManager& manager, const ToolbarEntry& entry) {
  entry.stop->store(true);
  manager.app->post([app = manager.app, label = entry.label] {
    if (app->window_exists(label)) (void)app->close_window(label);
  });
}

// Returns a copy, so the caller can use the shared flags and the mirror cache after the lock is
// released, even if the entry is erased meanwhile.
std::optional<ToolbarEntry> find_entry(ToolbarManager& manager, std::string_view id) {
  std::lock_guard lock(manager.entries->mutex);
  auto it = manager.entries->map.find(id);
  if (it == manager.entries->map.end()) return std::nullopt;
  return it->second;
}

}  // namespace

ToolbarManager::~ToolbarManager() { join_toolbar_watchers(*this); }

std::shared_ptr<ToolbarManager> new_toolbar_manager(std::shared_ptr<DesktopShell> app, std::shared_ptr<EngineLogger> logger,
                                                    std::shared_ptr<WindowSystem> windows) {
  auto manager = std::make_shared<ToolbarManager>();
  manager->app = std::move(app);
  manager->logger = std::move(logger);
  manager->windows = std::move(windows);
  return manager;
}

void sync_toolbars(ToolbarManager& manager, const SessionManager& sessions, const ConfigStore& config) {
  if (!side_toolbar_enabled(config)) {
    close_all_toolbars(manager);
    std::lock_guard lock(manager.dismissed->mutex);
    // Switching the setting off also forgets the dismissals, so switching it on again offers a
    // toolbar to sessions where it had been closed.
    manager.dismissed->ids.clear();
    return;
  }
  const std::vector<RunningSession> running = list_running_sessions(sessions);
  std::set<std::string, std::less<>> running_ids;
  for (const auto& s : running) running_ids.insert(s.info.id);

  {
    std::lock_guard lock(manager.dismissed->mutex);
    // A dismissal lasts only as long as its session runs, which also keeps the set from growing.
    std::erase_if(manager.dismissed->ids, [&](const std::string& id) { return !running_ids.count(id); });
  }
  {
    std::lock_guard lock(manager.entries->mutex);
    for (auto it = manager.entries->map.begin(); it != manager.entries->map.end();) {
      if (running_ids.count(it->first)) {
        ++it;
        continue;
      }
      close_window_by_label(manager, it->second);
      it = manager.entries->map.erase(it);
    }
  }

  for (const RunningSession& session : running) {
    const SessionInfo& info = session.info;
    // A session started without a window has no mirror to stand beside.
    if (!scrcpy_args_show_window(session.args)) continue;
    {
      std::lock_guard lock(manager.dismissed->mutex);
      if (manager.dismissed->ids.count(info.id)) continue;
    }
    // Without a window system nothing can be placed beside the mirror.
    if (!manager.windows) continue;

    const bool on_top = scrcpy_args_always_on_top(session.args);
    WindowOptions options =
        window_options(WindowKindId::Toolbar, info.id, fmt::format("Velmaro - {}", info.title));
    options.always_on_top = on_top;

    ToolbarEntry entry;
    entry.label = options.label;
    entry.pid = info.pid;
    entry.stop = std::make_shared<WatcherStop>();
    entry.collapsed = std::make_shared<std::atomic<bool>>(false);
    entry.mirror = std::make_shared<std::atomic<NativeWindow>>(0);
    {
      // Looked up and taken at once: two syncs never build one toolbar twice.
      std::lock_guard lock(manager.entries->mutex);
      // emplace leaves an existing entry untouched, so a repeated sync keeps the running toolbar
      // and drops the objects just made.
      if (!manager.entries->map.emplace(info.id, entry).second) continue;
    }
    // Asked again now the entry is held: an ending watcher records its
    // dismissal before it gives its entry up, so one that ended since the
    // first look is seen here.
    bool dismissed_since = false;
    {
      std::lock_guard lock(manager.dismissed->mutex);
      dismissed_since = manager.dismissed->ids.count(info.id) > 0;
    }
    if (dismissed_since) {
      std::lock_guard lock(manager.entries->mutex);
      if (auto it = manager.entries->map.find(info.id); it != manager.entries->map.end() && it->second.stop == entry.stop)
        manager.entries->map.erase(it);
      continue;
    }

    auto view = std::make_shared<WindowView>();
    // The values follow the member order of WatcherArgs; a member added or moved there must be
    // matched here.
    WatcherArgs args{manager.app,     manager.logger,   manager.windows, manager.entries, manager.dismissed,
                     sessions.sessions, sessions.config, entry.label,     info.id,         info.pid,
                     on_top,          entry.stop,       entry.collapsed, entry.mirror,    view,
                     manager.timings.period};

    // The window is built on the UI thread; a failure takes the entry away
    // again, so the next sync tries anew.
    manager.app->post([app = manager.app, logger = manager.logger, entries = manager.entries, options, view,
                       stop = entry.stop, id = info.id, serial = info.serial] {
      // The toolbar may have been closed between the post and this task; opening the window now
      // would leave it without a watcher.
      if (stop->load()) return;
      // The label is reused for the session, so a window left from an earlier toolbar has to go
      // first.
      if (app->window_exists(options.label)) (void)app->close_window(options.label);
      auto built = app->open_window(options);
      if (!built) {
        emit_engine_log(*logger, "warn", "toolbar",
                        fmt::format("Could not create the side toolbar for {}: {}", serial, built.error().display()));
        // The view never becomes opened after a failed build, so without the stop the watcher
        // would keep waking for nothing.
        stop->store(true);
        std::lock_guard lock(entries->mutex);
        if (auto it = entries->map.find(id); it != entries->map.end() && it->second.stop == stop)
          entries->map.erase(it);
        return;
      }
      // The first refresh must come before opened is set: a watcher seeing opened with exists
      // still false would record a dismissal.
      refresh_view(*app, options.label, *view);
      view->opened = true;
    });

    {
      std::lock_guard lock(manager.watchers->mutex);
      // Counted before the thread starts, so a shutdown at this moment cannot see 0 and miss a
      // watcher about to run.
      ++manager.watchers->count;
    }
    try {
      // Detached: the thread and its stack are given back as soon as the
      // watcher ends, however many toolbar sessions come and go.
      std::thread([args = std::move(args), watchers = manager.watchers]() mutable {
        const std::string name = ("scrcpy-toolbar-" + args.id).substr(0, 15);  // the system keeps 15 bytes
        pthread_setname_np(pthread_self(), name.c_str());
        run_toolbar_watcher(std::move(args));
        // The count drops last, after the watcher has posted its close and given up its entry.
        std::lock_guard lock(watchers->mutex);
        --watchers->count;
        watchers->ended.notify_all();
      }).detach();
    } catch (const std::system_error& e) {
      {
        std::lock_guard lock(manager.watchers->mutex);
        // No thread started, so nothing else would take this count back.
        --manager.watchers->count;
      }
      emit_engine_log(*manager.logger, "warn", "toolbar",
                      fmt::format("Could not start the side toolbar watcher: {}", e.what()));
      // The build task is already posted: it either sees the stop and returns, or its window is
      // closed by the task posted here.
      close_toolbar_window(manager, info.id);
    }
  }
}

// Records no dismissal, so the next sync may open the toolbar again while the session runs;
// close_toolbar is the lasting variant.
void close_toolbar_window(ToolbarManager& manager, std::string_view id) {
  std::optional<ToolbarEntry> entry;
  {
    std::lock_guard lock(manager.entries->mutex);
    auto it = manager.entries->map.find(id);
    if (it != manager.entries->map.end()) {
      entry = std::move(it->second);
      manager.entries->map.erase(it);
    }
  }
  if (entry) {
    close_window_by_label(manager, *entry);
  } else {
    // A window left without an entry (its build was still on the way).
    manager.app->post([app = manager.app, label = window_label(WindowKindId::Toolbar, id)] {
      if (app->window_exists(label)) (void)app->close_window(label);
    });
  }
}

void close_all_toolbars(ToolbarManager& manager) {
  std::map<std::string, ToolbarEntry, std::less<>> taken;
  {
    std::lock_guard lock(manager.entries->mutex);
    // The map is emptied in one step under the lock, and the windows are closed after it is
    // released.
    taken.swap(manager.entries->map);
  }
  for (const auto& [id, entry] : taken) close_window_by_label(manager, entry);
}

void join_toolbar_watchers(ToolbarManager& manager, std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(manager.entries->mutex);
    // The entries stay in the map here; each watcher removes its own as it ends.
    for (auto& [id, entry] : manager.entries->map) entry.stop->store(true);
  }
  std::unique_lock lock(manager.watchers->mutex);
  // Running into the limit is not reported; the function simply returns.
  manager.watchers->ended.wait_for(lock, limit, [&] { return manager.watchers->count == 0; });
}

void close_toolbar(ToolbarManager& manager, std::string_view id) {
  {
    std::lock_guard lock(manager.dismissed->mutex);
    // Recorded before the entry goes, in the same order as in the watcher, so a sync in between
    // does not open the toolbar again.
    manager.dismissed->ids.insert(std::string(id));
  }
  close_toolbar_window(manager, id);
}

Result<void> set_toolbar_collapsed(ToolbarManager& manager, std::string_view id, bool collapsed) {
  auto entry = find_entry(manager, id);
  if (!entry) return AppError::not_found("The side toolbar is not running");
  DesktopShell& app = *manager.app;
  if (!app.window_exists(entry->label)) return AppError::not_found("The side toolbar window is not available");
  // Stored before the resize, so the watcher's next pass works with the same height instead of
  // undoing it.
  entry->collapsed->store(collapsed);
  const double height = toolbar_height(collapsed);
  std::optional<ClientWindow> mirror;
  if (manager.windows) mirror = locate_mirror(*manager.windows, entry->pid, *entry->mirror);
  // Without a mirror there is nothing to align with: only the size changes, and its result is the
  // command's result.
  if (!mirror) return app.set_window_size(entry->label, kToolbarWidth, height);
  double scale = 1.0;
  if (auto s = app.scale_factor(entry->label); s && *s > 0) scale = *s;
  apply_geometry(app, entry->label, geometry_beside(*manager.windows, *mirror, scale, height), height);
  return {};
}

void reposition_toolbar(ToolbarManager& manager, std::string_view id) {
  auto entry = find_entry(manager, id);
  if (!entry || !manager.windows) return;
  auto mirror = locate_mirror(*manager.windows, entry->pid, *entry->mirror);
  if (!mirror) return;
  const double height = toolbar_height(entry->collapsed->load());
  // The mirror is looked up on the calling thread and captured by value; the shell calls wait for
  // the UI thread and use the frame as it was at the call.
  manager.app->post([app = manager.app, windows = manager.windows, label = entry->label, mirror = *mirror, height] {
    if (!app->window_exists(label)) return;
    double scale = 1.0;
    if (auto s = app->scale_factor(label); s && *s > 0) scale = *s;
    apply_geometry(*app, label, geometry_beside(*windows, mirror, scale, height), height);
  });
}

std::optional<NativeWindow> cached_mirror_window(ToolbarManager& manager, std::string_view id) {
  auto entry = find_entry(manager, id);
  if (!entry) return std::nullopt;
  // The handle is not checked here and its window may be gone; focus_mirror asks the window system
  // for its state before using it.
  if (NativeWindow w = entry->mirror->load()) return w;
  return std::nullopt;
}

std::vector<DialogToolbarState> hide_toolbars_for_dialog(DesktopShell& shell) {
  std::vector<DialogToolbarState> out;
  for (const std::string& label : shell.window_labels()) {
    if (window_kind_of_label(label) != WindowKindId::Toolbar) continue;
    auto visible = shell.is_window_visible(label);
    if (!visible || !*visible) continue;
    auto on_top = shell.is_always_on_top(label);
    // An unreadable level counts as not on top, so the restore leaves that toolbar alone.
    const bool was = on_top && *on_top;
    (void)shell.set_always_on_top(label, false);
    out.push_back({label, was});
  }
  return out;
}

void restore_toolbars_after_dialog(DesktopShell& shell, const std::vector<DialogToolbarState>& states) {
  for (const auto& s : states) {
    // Only toolbars that were on top before the dialog are raised again, and one closed meanwhile
    // is skipped.
    if (!s.was_always_on_top) continue;
    if (shell.window_exists(s.label)) (void)shell.set_always_on_top(s.label, true);
  }
}

}  // namespace velmaro
