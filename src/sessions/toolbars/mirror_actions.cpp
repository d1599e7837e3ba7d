/*
 * Answers requests about one mirroring session: it describes the session, gives its mirror window
 * the focus and works out the next device rotation. Focus tries the window handle cached by the
 * toolbar's watcher before it searches by process id, while the geometry locator keeps a handle
 * cache of its own.
 */
#include "sessions/toolbars/mirror_actions.h"

#include <charconv>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "core/unicode.h"

namespace velmaro {

namespace {

std::optional<SessionInfo> session_by_id(const SessionManager& sessions, std::string_view id) {
  for (auto& info : list_sessions(sessions))
    if (info.id == id) return info;
  return std::nullopt;
}

}  // namespace

Result<ToolbarContext> get_toolbar_context(const SessionManager& sessions, std::string_view id,
                                           const RecordingLookup& recording_of) {
  auto info = session_by_id(sessions, id);
  if (!info) return AppError::not_found("The mirroring session is no longer running");
  ToolbarContext context;
  context.session_id = info->id;
  context.serial = info->serial;
  context.title = info->title;
  if (recording_of) context.recording = recording_of(info->serial);
  return context;
}

void focus_mirror(const SessionManager& sessions, ToolbarManager& toolbars, std::string_view id) {
  auto info = session_by_id(sessions, id);
  if (!info || !toolbars.windows) return;
  WindowSystem& windows = *toolbars.windows;
  // The toolbar's watcher has the window at hand; a search is the fallback.
  std::optional<ClientWindow> mirror;
  if (auto cached = cached_mirror_window(toolbars, id)) mirror = windows.window_state(*cached);
  if (!mirror) mirror = windows.find_process_window(info->pid);
  if (mirror && !mirror->minimised) windows.activate(mirror->window);
}

int next_rotation(const Result<CommandOutput>& reading) {
  if (!reading || !reading->success) return 1;
  std::string_view text = trim_white_space(reading->stdout_text);
  if (text.empty()) return 1;
  // from_chars accepts no leading plus, so it is taken off here; a lone "+" leaves an empty text,
  // which ends as 1.
  if (text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "3" gives (3 + 1) % 4 = 0, while "1x" stops before its end
  // and gives 1.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 1;
  if (value < 0 || value > 3) return 1;
  return (value + 1) % 4;
}

std::string rotation_command(int rotation) {
  return fmt::format("settings put system accelerometer_rotation 0; settings put system user_rotation {}", rotation);
}

MirrorWindowLocator mirror_window_locator(std::shared_ptr<WindowSystem> windows) {
  struct Cache {
    std::mutex mutex;
    std::map<std::uint32_t, NativeWindow> by_pid;
  };
  auto cache = std::make_shared<Cache>();
  return [windows, cache](std::uint32_t pid) -> std::optional<WindowGeometry> {
    std::optional<ClientWindow> window;
    NativeWindow cached = 0;
    {
      // The lock covers only the map, not the window system calls, so a slow search for one
      // process does not hold up lookups of others.
      std::lock_guard lock(cache->mutex);
      if (auto it = cache->by_pid.find(pid); it != cache->by_pid.end()) cached = it->second;
    }
    if (cached) window = windows->window_state(cached);
    if (!window) window = windows->find_process_window(pid);
    {
      std::lock_guard lock(cache->mutex);
      if (window) {
        cache->by_pid[pid] = window->window;
      } else {
        // Forgetting the process keeps the map from collecting handles of windows that are gone.
        cache->by_pid.erase(pid);
      }
    }
    // A minimised or empty window has no usable geometry, but its handle stays cached for the next
    // call.
    if (!window || window->minimised || window->client.width <= 0 || window->client.height <= 0) return std::nullopt;
    return WindowGeometry{window->frame.x, window->frame.y, static_cast<std::uint32_t>(window->client.width),
                          static_cast<std::uint32_t>(window->client.height)};
  };
}

}  // namespace velmaro
