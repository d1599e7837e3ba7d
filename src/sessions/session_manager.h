#pragma once

#include <cstdint>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "config/app_config.h"
#include "config/config_store.h"
#include "core/engine_log.h"
#include "core/result.h"
#include "core/shell.h"
#include "engine/engine_info.h"
#include "presets/preset.h"
#include "sessions/session_info.h"

namespace velmaro::inline sessions {

// Fires a session's stop signal once; the exit monitor holds the other end.
class StopSender {
 public:
  using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  explicit StopSender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  // A monitor that is already gone is no error.
  void fire() { channel_->try_send(boost::system::error_code{}); }

 private:
  std::shared_ptr<Channel> channel_;
};

struct SessionEntry {
  std::optional<StopSender> stop;  // taken by the first stop request
  SessionInfo info;
  std::vector<std::string> args;  // what scrcpy was given: the window, control and on-top choices
};

// A running session with the argument list it was started with.
struct RunningSession {
  SessionInfo info;
  std::vector<std::string> args;
};

// The running sessions, behind one mutex held only for a scan, an insertion,
// a removal, a copy or taking a stop sender.
class SessionTable {
 public:
  std::mutex mutex;
  std::unordered_map<std::string, SessionEntry> entries;
  // Serials of launches between their duplicate check and their insertion
  // (one element per launch), so two overlapping launches of a serial cannot
  // both pass the check.
  std::vector<std::string> starting;
};

// The outer rectangle of a process's mirror window while it is not minimised;
// none when it has none or it is minimised. Given by the window layer.
using MirrorWindowLocator = std::function<std::optional<WindowGeometry>(std::uint32_t pid)>;

// The time limits of stopping and of the window sampling.
struct SessionTimings {
  std::chrono::milliseconds stop_grace{3000};       // SIGTERM to SIGKILL
  std::chrono::milliseconds stop_all_bound{5000};   // stop_all_and_wait
  std::chrono::milliseconds stop_all_poll{120};
  std::chrono::milliseconds reader_join_bound{2000};
  std::chrono::milliseconds window_sample_period{900};
};

struct SessionManager {
  std::shared_ptr<DesktopShell> app;
  std::shared_ptr<ConfigStore> config;
  std::shared_ptr<EngineSlot> engine;
  std::shared_ptr<EngineLogger> logger;
  std::shared_ptr<SessionTable> sessions;
  // Where the readers and exit monitors run.
  boost::asio::any_io_executor executor;
  // The session logs' folder.
  std::filesystem::path logs_dir;
  // Set by the window layer; without it no window position is sampled.
  MirrorWindowLocator locate_window;
  SessionTimings timings;
};

std::shared_ptr<SessionManager> new_session_manager(std::shared_ptr<DesktopShell> app,
                                                    std::shared_ptr<ConfigStore> config,
                                                    std::shared_ptr<EngineSlot> engine,
                                                    std::shared_ptr<EngineLogger> logger,
                                                    boost::asio::any_io_executor executor);

// The running sessions, oldest `startedAt` first.
std::vector<SessionInfo> list_sessions(const SessionManager& manager);
std::vector<RunningSession> list_running_sessions(const SessionManager& manager);

// The serial of a running session; NotFound "The mirroring session is no longer running".
Result<std::string> find_running_session(const SessionManager& manager, std::string_view id);

}  // namespace velmaro::sessions
