/*
 * Builds the shared session manager and answers read-only questions about the running sessions.
 * The queries all rest on list_running_sessions, which copies the table under its mutex and sorts
 * the copy after releasing it. Callers therefore hold a snapshot: a session in it may have ended
 * by the time it is used.
 */
#include "sessions/session_manager.h"

#include <algorithm>

#include "core/selections.h"
#include "platform/xdg_dirs.h"

namespace velmaro::inline sessions {

std::shared_ptr<SessionManager> new_session_manager(std::shared_ptr<DesktopShell> app,
                                                    std::shared_ptr<ConfigStore> config,
                                                    std::shared_ptr<EngineSlot> engine,
                                                    std::shared_ptr<EngineLogger> logger,
                                                    boost::asio::any_io_executor executor) {
  // `locate_window` stays empty and `timings` keeps its defaults; a caller that wants others sets
  // them on the returned manager.
  auto manager = std::make_shared<SessionManager>();
  manager->app = std::move(app);
  manager->config = std::move(config);
  manager->engine = std::move(engine);
  manager->logger = std::move(logger);
  manager->sessions = std::make_shared<SessionTable>();
  manager->executor = std::move(executor);
  manager->logs_dir = platform::logs_dir();
  return manager;
}

std::vector<RunningSession> list_running_sessions(const SessionManager& manager) {
  std::vector<RunningSession> out;
  {
    std::lock_guard lock(manager.sessions->mutex);
    out.reserve(manager.sessions->entries.size());
    for (const auto& [id, entry] : manager.sessions->entries) out.push_back({entry.info, entry.args});
  }
  // The unordered map yields entries in no useful order, so the age order comes from this sort,
  // done on the copy to keep the lock short.
  std::stable_sort(out.begin(), out.end(), [](const RunningSession& a, const RunningSession& b) {
    return a.info.started_at < b.info.started_at;
  });
  return out;
}

std::vector<SessionInfo> list_sessions(const SessionManager& manager) {
  std::vector<SessionInfo> out;
  for (auto& running : list_running_sessions(manager)) out.push_back(std::move(running.info));
  return out;
}

Result<std::string> find_running_session(const SessionManager& manager, std::string_view id) {
  auto found = find_session_entry_by_id(list_sessions(manager), id);
  // An unknown id and an ended session look the same here, since both are simply absent from the
  // snapshot.
  if (!found) return AppError::not_found("The mirroring session is no longer running");
  return std::move(found->serial);
}

}  // namespace velmaro::sessions
