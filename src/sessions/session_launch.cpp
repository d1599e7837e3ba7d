/*
 * Starts a scrcpy session for one device, from the raw request to an entry in the session table
 * and a detached exit monitor. The launch reserves the serial first, then gathers tool paths and
 * settings, builds the argument list, starts the child with an output sink and publishes the
 * session. A launch that fails after the reservation frees the serial through the destructor.
 * Running and starting sessions share one mutex, and a serial passes from one list to the other
 * under a single hold of it, so a second launch cannot slip in between.
 */
#include "sessions/session_launch.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "core/async_runtime.h"
#include "core/command_line.h"
#include "core/paths.h"
#include "core/process_runner.h"
#include "core/time_stamps.h"
#include "core/unicode.h"
#include "core/uuid.h"
#include "sessions/device_serial.h"
#include "sessions/scrcpy_args.h"
#include "sessions/session_exit.h"
#include "sessions/session_output.h"
#include "sessions/session_recording.h"

namespace velmaro::inline sessions {

namespace fs = std::filesystem;

namespace {

void log_scrcpy(EngineLogger& logger, std::string_view level, std::string message) {
  emit_engine_log(logger, level, "scrcpy", std::move(message));
}

// Holds a serial as "starting" from the duplicate check to the insertion into
// the table, or to the failure of the launch.
class SerialReservation {
 public:
  SerialReservation(std::shared_ptr<SessionTable> table, std::string serial)
      : table_(std::move(table)), serial_(std::move(serial)) {}
  // A copy would release the serial a second time and could drop the hold of another launch.
  SerialReservation(const SerialReservation&) = delete;
  SerialReservation& operator=(const SerialReservation&) = delete;
  // Locks the mutex itself, so a reservation still held must not be destroyed while that mutex is
  // held.
  ~SerialReservation() {
    if (!held_) return;
    std::lock_guard lock(table_->mutex);
    release_locked();
  }
  // With the table's mutex held.
  void release_locked() {
    // With duplicates allowed a serial can be listed more than once. Only one item goes, so of two
    // launches of one device the other keeps its hold.
    auto it = std::find(table_->starting.begin(), table_->starting.end(), serial_);
    if (it != table_->starting.end()) table_->starting.erase(it);
    held_ = false;
  }

 private:
  std::shared_ptr<SessionTable> table_;
  std::string serial_;
  bool held_ = true;
};

// Checks for a running or starting session of `serial` and, when the launch
// may go on, reserves the serial, under one hold of the table's mutex.
Result<std::unique_ptr<SerialReservation>> reserve_serial(const std::shared_ptr<SessionTable>& table,
                                                          const std::string& serial, bool allow_duplicate) {
  std::lock_guard lock(table->mutex);
  if (!allow_duplicate) {
    const bool running = std::any_of(table->entries.begin(), table->entries.end(),
                                     [&](const auto& item) { return item.second.info.serial == serial; });
    const bool starting = std::find(table->starting.begin(), table->starting.end(), serial) != table->starting.end();
    if (running || starting) {
      return AppError::message(
          fmt::format("A session is already running for {}. Stop it first or allow duplicates.", serial));
    }
  }
  // Recorded also when duplicates are allowed, so that a parallel launch that does not allow them
  // is refused.
  table->starting.push_back(serial);
  return std::make_unique<SerialReservation>(table, serial);
}

bool environment_has(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

std::string path_text(const fs::path& path) { return decode_utf8_lossy(path.native()); }

}  // namespace

// A given title wins, even an empty one; then comes the alias, then the serial. For a serial R5
// with the alias Desk the title ends in Desk, without the alias in R5.
std::string default_window_title(const std::optional<std::string>& window_title,
                                 const std::map<std::string, std::string>& aliases, const std::string& serial) {
  if (window_title) return *window_title;
  auto alias = aliases.find(serial);
  return fmt::format("Velmaro - {}", alias != aliases.end() ? alias->second : serial);
}

boost::asio::awaitable<Result<SessionInfo>> start_scrcpy_session(std::shared_ptr<SessionManager> manager,
                                                                 StartSessionRequest request) {
  EngineLogger& logger = *manager->logger;

  // The duplicate check, the alias lookup and the table use the sanitised serial, so two spellings
  // that give the same text count as one device.
  const std::string serial = sanitize_device_serial(request.serial);
  if (serial.empty()) co_return AppError::message("A device serial is required");
  if (serial != request.serial) log_scrcpy(logger, "info", fmt::format("Using sanitized device target {}", serial));

  auto reservation = reserve_serial(manager->sessions, serial, request.allow_duplicate);
  if (!reservation) co_return std::move(reservation).error();

  const std::optional<EngineInfo> engine = manager->engine->get();
  if (!engine) co_return AppError::message("Engine information is not available");
  // The tool set for sessions goes before the general one. The version comes from the same tool,
  // because the options are chosen to fit it.
  const std::optional<EngineTool>& scrcpy_tool = engine->scrcpy_session ? engine->scrcpy_session : engine->scrcpy;
  if (!scrcpy_tool) co_return AppError::not_found("scrcpy is not available");
  if (!engine->adb) co_return AppError::not_found("adb is not available");
  const fs::path executable = strip_verbatim_prefix(fs::path(scrcpy_tool->path));
  const std::optional<std::string> version = scrcpy_tool->version;
  const fs::path adb_path = strip_verbatim_prefix(fs::path(engine->adb->path));
  if (!engine->server || !engine->server->present) {
    co_return AppError::message(
        "scrcpy-server is missing. Download the matching server into bin/ or configure SCRCPY_SERVER_PATH.");
  }
  const fs::path server_path = strip_verbatim_prefix(fs::path(engine->server->path));

  // One snapshot serves the recording path, the title and the plan, so a change of the settings
  // during the launch cannot mix old and new values.
  const AppConfig config = config_snapshot(*manager->config);
  const SessionBehavior behavior = config.session_behavior;

  auto recording = session_recording_path(request.preset, config, serial, behavior);
  if (!recording) co_return std::move(recording).error();

  const std::string title = default_window_title(request.window_title, config.aliases, serial);

  // Moves only the preset out of recording; its path is read again for the session info.
  const LaunchPlan plan = make_launch_plan(config, serial, std::move(recording->preset), title, recording->path);
  const ScrcpyInvocation invocation = build_scrcpy_args(plan, version);
  // scrcpy would refuse the line and start nothing.
  if (invocation.error) co_return AppError::message(*invocation.error);

  for (const auto& warning : invocation.warnings) log_scrcpy(logger, "warn", warning);
  const std::string display = display_command_line(path_text(executable), invocation.args);
  log_scrcpy(logger, "info", fmt::format("Starting session for {}", serial));
  log_scrcpy(logger, "command", display);

  ChildLaunch launch;
  launch.program = executable;
  launch.args = invocation.args;
  // scrcpy reads both variables, so it uses the adb and the server that were checked above.
  launch.env = {{"ADB", path_text(adb_path)}, {"SCRCPY_SERVER_PATH", path_text(server_path)}};
  // scrcpy's window must be an X11 window for the toolbar and the window
  // position to follow it, also on a Wayland desktop.
  if (environment_has("DISPLAY") && !environment_has("SDL_VIDEODRIVER")) launch.env.emplace_back("SDL_VIDEODRIVER", "x11");
  // The id and the log file come first so that the output handler has them
  // from the first line on; a failed start removes the file again.
  std::string id = new_uuid_v4();
  auto sink = std::make_shared<SessionOutputSink>();
  sink->session_id = id;
  sink->logger = manager->logger;
  sink->log_file = SessionLogFile::open(manager->logs_dir / fmt::format("session-{}.log", id));
  auto started = ChildProcess::start(manager->executor, launch, [sink](OutputStream stream, std::string line) {
    sink->read_session_output(stream, std::move(line));
  });
  if (!started) {
    if (sink->log_file) sink->log_file->discard();
    co_return AppError::message(
        fmt::format("Could not start scrcpy at {}: {}", path_text(executable), started.error().text()));
  }
  std::shared_ptr<ChildProcess> child = std::move(*started);
  // A negative pid becomes 0; the cast alone would turn -1 into 4294967295.
  const auto pid = static_cast<std::uint32_t>(std::max(child->pid(), 0));

  SessionInfo info;
  info.id = id;
  info.serial = serial;
  info.title = title;
  info.pid = pid;
  info.started_at = now_epoch_millis();
  info.command = display;
  info.mode = invocation.mode;
  if (recording->path) info.recording_path = path_text(*recording->path);

  // Room for one signal: a stop fired before the monitor begins to wait is kept, not lost.
  auto stop_channel = std::make_shared<StopSender::Channel>(manager->executor, 1);
  {
    // The entry must be in the table before the monitor is spawned. For a child that ends at once
    // the erase could otherwise run before the insertion, and the dead entry would stay.
    std::lock_guard lock(manager->sessions->mutex);
    manager->sessions->entries.insert_or_assign(id, SessionEntry{StopSender(stop_channel), info, invocation.args});
    (*reservation)->release_locked();
  }

  SessionMonitor monitor;
  monitor.manager = manager;
  monitor.child = std::move(child);
  monitor.pid = pid;
  monitor.id = id;
  monitor.serial = serial;
  monitor.output = std::move(sink);
  monitor.executable = executable;
  monitor.display = display;
  monitor.args = invocation.args;
  // Steady time, from which the monitor works out the duration; started_at above is wall-clock
  // time.
  monitor.started = std::chrono::steady_clock::now();
  monitor.stop = std::move(stop_channel);
  monitor.remember_window_position = behavior.remember_window_position;
  spawn_detached(manager->executor, monitor_session_exit(std::move(monitor)));

  // Sent after the insertion, so a listener can already stop the session by its id.
  manager->app->emit_all(kSessionStartedEvent, to_reply_json(info));
  co_return info;
}

}  // namespace velmaro::sessions
