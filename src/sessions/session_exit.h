#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "config/app_config.h"
#include "config/config_store.h"
#include "core/process_runner.h"
#include "core/result.h"
#include "sessions/session_manager.h"
#include "sessions/session_output.h"

namespace velmaro::inline sessions {

// What the launch hands to the exit monitor of its session.
struct SessionMonitor {
  std::shared_ptr<SessionManager> manager;
  std::shared_ptr<ChildProcess> child;
  std::uint32_t pid = 0;
  std::string id;
  std::string serial;
  std::shared_ptr<SessionOutputSink> output;
  std::filesystem::path executable;
  std::string display;
  std::vector<std::string> args;
  std::chrono::steady_clock::time_point started;
  std::shared_ptr<StopSender::Channel> stop;
  bool remember_window_position = false;
};

// Waits until scrcpy ends by itself or is stopped (SIGTERM, then SIGKILL after
// the grace period), saves the last window rectangle when it is remembered,
// removes the session from the table, reports the exit in the engine log and
// sends "session-exited" as its last act.
boost::asio::awaitable<void> monitor_session_exit(SessionMonitor monitor);

// Fires the stop signal of one session and returns at once. Message "Session
// is already stopping" when its stop was requested before; NotFound "Session
// is not running" when no such session is in the table.
Result<void> stop_session_by_id(SessionManager& manager, std::string_view id);

// Fires every pending stop signal and waits, within the stop-all bound, until
// the table is empty. Returns how many signals this call fired.
boost::asio::awaitable<std::size_t> stop_all_and_wait(std::shared_ptr<SessionManager> manager);

// Stores the rectangle under `serial` in `windowPositions` and saves; a
// failed save changes nothing.
Result<AppConfig> save_window_position(ConfigStore& store, const std::string& serial, const WindowGeometry& rect);

}  // namespace velmaro::sessions
