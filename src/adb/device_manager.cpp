/*
 * Runs adb commands and keeps the state that listings, probes, automatic Wi-Fi, discovery and the
 * device watcher share. A command goes through `run_adb`, which finds the program, warms up the
 * server, runs the child and repeats it once if the server could not be reached. Overlapping
 * probes and listings meet through join-or-begin calls: one caller does the work, the others wait
 * on a signal, and the matching finish call publishes the result before it sets that signal. The
 * remaining methods are short exchanges under a table's mutex that hand out copies, so callers
 * work on their results without holding a lock.
 */
#include "adb/device_manager.h"

#include <fmt/format.h>

#include "adb/adb_log.h"
#include "adb/task_sets.h"
#include "core/async_runtime.h"
#include "core/command_line.h"
#include "core/engine_log.h"
#include "core/paths.h"
#include "core/process_runner.h"
#include "core/shell.h"
#include "core/unicode.h"
#include "engine/engine_info.h"

namespace velmaro::adb {

namespace {

constexpr std::string_view kMask = "******";
constexpr std::chrono::seconds kStartServerLimit{15};
constexpr std::chrono::milliseconds kRetryDelay{500};

std::string code_debug(const std::optional<int>& code) {
  return code ? fmt::format("Some({})", *code) : std::string("None");
}

}  // namespace

DeviceManager::DeviceManager(std::shared_ptr<DesktopShell> shell, std::shared_ptr<ConfigStore> config,
                             std::shared_ptr<EngineSlot> engine, std::shared_ptr<EngineLogger> logger)
    : shell_(std::move(shell)), config_(std::move(config)), engine_(std::move(engine)), logger_(std::move(logger)) {}

std::shared_ptr<DeviceManager> new_device_manager(std::shared_ptr<DesktopShell> shell,
                                                  std::shared_ptr<ConfigStore> config,
                                                  std::shared_ptr<EngineSlot> engine,
                                                  std::shared_ptr<EngineLogger> logger) {
  return std::make_shared<DeviceManager>(std::move(shell), std::move(config), std::move(engine), std::move(logger));
}

// A missing engine slot, an empty slot and an engine without adb end in the same not-found error,
// so callers have one case to handle.
Result<std::string> DeviceManager::resolve_adb_path() const {
  auto info = engine_ ? engine_->get() : std::nullopt;
  if (!info || !info->adb) return AppError::not_found("adb is not available. Check Settings / Engine.");
  return strip_verbatim_prefix(info->adb->path).string();
}

Result<std::string> DeviceManager::resolve_scrcpy_path() const {
  auto info = engine_ ? engine_->get() : std::nullopt;
  if (!info || !info->scrcpy) return AppError::not_found("scrcpy is not available. Check Settings / Engine.");
  return strip_verbatim_prefix(info->scrcpy->path).string();
}

asio::awaitable<void> DeviceManager::ensure_adb_server(std::string adb_path) {
  // The flag goes up before the server is started, so of several simultaneous callers one sees
  // false and runs `start-server`. The others return here without waiting for it to finish.
  if (adb_warm_.exchange(true)) co_return;
  emit_debug_log(*logger_, "adb", "Warming up adb server (start-server)");
  std::vector<std::string> args{"start-server"};
  auto run = co_await run_hidden_command(adb_path, std::move(args), {}, kStartServerLimit);
  if (!run) {
    // Lowering the flag after a failure lets the next command try the start again; left up, no
    // later call would. The failure is logged but not returned, so the caller's own command still
    // runs.
    adb_warm_.store(false);
    emit_engine_log(*logger_, "warn", "adb", fmt::format("adb start-server failed: {}", run.error().display()));
  } else if (!run->success) {
    adb_warm_.store(false);
    emit_engine_log(*logger_, "warn", "adb", fmt::format("adb start-server failed: {}", stderr_or_stdout(*run)));
  } else {
    emit_debug_log(*logger_, "adb", "adb server is up");
  }
}

// Returns an error without running anything when adb cannot be resolved. A child that ran and
// exited with a failure comes back as a value, so callers must look at `success` as well as at the
// result itself.
asio::awaitable<Result<CommandOutput>> DeviceManager::run_adb(std::vector<std::string> args,
                                                              std::chrono::seconds limit, bool log,
                                                              std::optional<std::size_t> mask) {
  auto path = resolve_adb_path();
  if (!path) co_return std::move(path).error();

  std::vector<std::string> shown = args;
  // Works on a copy, since the child needs the real argument. With args {"pair", "host", "123"}
  // and mask 2, the shown line ends in "pair host ******". An index past the end hides nothing.
  if (mask && *mask < shown.size()) shown[*mask] = std::string(kMask);
  const std::string display = display_command_line(*path, shown);
  // The runner's own texts quote the real arguments; a masked run reports the masked line instead.
  auto masked = [&](Result<CommandOutput> run) -> Result<CommandOutput> {
    if (!mask) return run;
    if (run) {
      run->command = display;
      return run;
    }
    if (run.error().kind() == AppError::Kind::Timeout) {
      return AppError::timeout(fmt::format("Command timed out after {}s: {}", limit.count(), display));
    }
    return run;
  };

  if (log) emit_engine_log(*logger_, "command", "adb", display);
  co_await ensure_adb_server(*path);

  // `args` is passed without a move because the retry below needs the same arguments again.
  auto run = masked(co_await run_hidden_command(*path, args, {}, limit));
  if (!run) co_return run;
  // Only a finished run whose output shows a server connection error is repeated; a time-out or a
  // failed start has already returned above. There is one retry, after 500 ms, with the full
  // `limit` again, and its outcome stands whatever it is.
  if (!run->success && is_server_connect_error(*run)) {
    write_adb_log(fmt::format("command retry (server connect error): {} \u2014 {}", display, command_failure_text(*run)));
    co_await sleep_for(kRetryDelay);
    run = masked(co_await run_hidden_command(*path, args, {}, limit));
    if (!run) co_return run;
  }
  if (log) {
    write_adb_log(fmt::format("command: {} -> success={} code={} stdout=\"{}\" stderr=\"{}\"", display, run->success,
                              code_debug(run->code), trim_white_space(run->stdout_text),
                              trim_white_space(run->stderr_text)));
  }
  co_return run;
}

asio::awaitable<Result<CommandOutput>> DeviceManager::adb_shell(std::string serial, std::string command) {
  std::vector<std::string> args{"-s", std::move(serial), "shell", std::move(command)};
  co_return co_await run_adb(std::move(args), std::chrono::seconds(30), true);
}

// Turns a non-zero exit into an error, for callers that need the command to have worked. The
// message joins the command line with the error output, or standard output in its place.
asio::awaitable<Result<CommandOutput>> DeviceManager::adb_shell_checked(std::string serial, std::string command) {
  auto run = co_await adb_shell(std::move(serial), std::move(command));
  if (!run) co_return run;
  if (!run->success) co_return AppError::command_failed(fmt::format("{}: {}", run->command, stderr_or_stdout(*run)));
  co_return run;
}

// Folds errors, failed exits and blank output into none, so the reason is lost to the caller. It
// allows 5 seconds instead of the 30 of `adb_shell` and leaves the command out of the engine log.
asio::awaitable<std::optional<std::string>> DeviceManager::adb_shell_output(std::string serial, std::string command) {
  std::vector<std::string> args{"-s", std::move(serial), "shell", std::move(command)};
  auto run = co_await run_adb(std::move(args), std::chrono::seconds(5), false);
  if (!run || !run->success || trim_white_space(run->stdout_text).empty()) co_return std::nullopt;
  co_return std::move(run->stdout_text);
}

std::optional<DeviceProbe> DeviceManager::cached_probe(const std::string& serial) const {
  std::lock_guard lock(probe_mutex_);
  auto it = probe_cache_.find(serial);
  if (it == probe_cache_.end()) return std::nullopt;
  return it->second;
}

// Replaces the whole record, including fields the new probe left empty. A caller that wants to
// keep older values has to merge them first with `merge_device_probe`.
void DeviceManager::store_probe(const std::string& serial, DeviceProbe probe) {
  std::lock_guard lock(probe_mutex_);
  probe_cache_[serial] = std::move(probe);
}

std::pair<std::shared_ptr<DeviceManager::ProbeInFlight>, bool> DeviceManager::join_or_begin_probe(
    const std::string& serial) {
  std::lock_guard lock(probe_mutex_);
  // `try_emplace` looks up and reserves in one step under the lock, so two callers cannot both
  // begin a probe of the same serial. The null pointer it inserts is filled before the lock is
  // released.
  auto [it, begun] = probes_in_flight_.try_emplace(serial);
  if (begun) it->second = std::make_shared<ProbeInFlight>();
  return {it->second, begun};
}

void DeviceManager::finish_probe(const std::string& serial, const std::shared_ptr<ProbeInFlight>& flight,
                                 std::optional<DeviceProbe> probe) {
  {
    std::lock_guard lock(probe_mutex_);
    // The identity check keeps a late finish from removing a newer probe of the same serial. Once
    // the entry is gone the next caller begins a fresh probe, while those already waiting still
    // hold this flight.
    if (auto it = probes_in_flight_.find(serial); it != probes_in_flight_.end() && it->second == flight)
      probes_in_flight_.erase(it);
    flight->probe = std::move(probe);
  }
  // Set after the probe is stored and the lock released, so a woken waiter finds the result in
  // place and can take `probe_mutex_` at once.
  flight->done.set();
}

// Fills at most two slots, running and waiting. With path A throughout, the first caller leads the
// running slot, the second leads the waiting slot and gets the first run as `after`, and the third
// joins the second's run without leading. A caller with path B meanwhile gets an empty turn and
// runs alone.
DeviceManager::DeviceListTurn DeviceManager::join_or_begin_device_list(const std::string& adb_path) {
  std::lock_guard lock(device_list_mutex_);
  auto make = [&] {
    auto run = std::make_shared<DeviceListRun>();
    run->adb_path = adb_path;
    return run;
  };
  if (!device_list_running_) {
    device_list_running_ = make();
    return {device_list_running_, nullptr, true};
  }
  if (device_list_waiting_) {
    if (device_list_waiting_->adb_path != adb_path) return {};
    return {device_list_waiting_, nullptr, false};
  }
  // A listing of another adb path must not queue behind this one, since its answer would come from
  // a different program.
  if (device_list_running_->adb_path != adb_path) return {};
  device_list_waiting_ = make();
  return {device_list_waiting_, device_list_running_, true};
}

void DeviceManager::finish_device_list(const std::shared_ptr<DeviceListRun>& run,
                                       std::optional<Result<std::string>> output) {
  {
    std::lock_guard lock(device_list_mutex_);
    // Promotion happens under the same lock as the ending, so no caller can see both slots empty
    // while a waiting leader is about to start. A run that sits in neither slot changes no slot
    // but still gets its output and signal.
    if (device_list_running_ == run) {
      // The waiting run's leader starts as soon as `done` is set.
      device_list_running_ = std::move(device_list_waiting_);
      device_list_waiting_.reset();
    } else if (device_list_waiting_ == run) {
      device_list_waiting_.reset();  // its leader stopped before its turn
    }
    run->output = std::move(output);
  }
  run->done.set();
}

void DeviceManager::store_screen_size(const std::string& serial, ScreenSize size, std::int64_t now_millis) {
  std::lock_guard lock(probe_mutex_);
  // An existing record keeps its other fields. Size and time change under one lock, so a
  // concurrent `store_probe` cannot land between them.
  DeviceProbe& record = probe_cache_[serial];
  record.screen_size = size;
  record.probed_at = now_millis;
}

std::map<std::string, DeviceProbe> DeviceManager::probe_cache_copy() const {
  std::lock_guard lock(probe_mutex_);
  return probe_cache_;
}

void DeviceManager::forget_departed_probes(const std::set<std::string>& listed, std::int64_t now_millis) {
  std::lock_guard lock(probe_mutex_);
  std::erase_if(probe_cache_, [&](const auto& item) {
    // Both conditions must hold: a serial missing from one listing keeps its probe for up to 30
    // seconds, so a device that briefly drops out returns with its details.
    return listed.count(item.first) == 0 && now_millis - item.second.probed_at > kProbeMaxAgeMillis;
  });
}

std::shared_ptr<AsyncSemaphore> DeviceManager::probe_permits(const asio::any_io_executor& executor) {
  std::lock_guard lock(probe_permits_mutex_);
  // `lock` either takes a share in the living semaphore or yields null once the last holder has
  // let go. The caller must keep the returned pointer while it uses permits, or the next caller
  // gets a separate limit.
  auto permits = probe_permits_.lock();
  if (!permits) {
    permits = std::make_shared<AsyncSemaphore>(executor, kDeviceProbeConcurrency);
    probe_permits_ = permits;
  }
  return permits;
}

bool DeviceManager::needs_device_probe(const std::string& serial, std::int64_t now_millis) const {
  auto cached = cached_probe(serial);
  // With the window hidden, age is ignored once a screen size is known. A missing record or size
  // still calls for a probe.
  if (!main_window_shown_ && cached && cached->screen_size) return false;
  return probe_is_stale(cached, now_millis);
}

// Forgetting a serial that is no longer ready over USB is what lets automatic Wi-Fi act again when
// it is plugged back in. Handled marks and retry times go together, so no old back-off carries
// over.
void DeviceManager::retain_auto_wifi_handled(const std::set<std::string>& usb_ready) {
  std::lock_guard lock(auto_wifi_mutex_);
  std::erase_if(auto_wifi_handled_, [&](const std::string& serial) { return usb_ready.count(serial) == 0; });
  std::erase_if(auto_wifi_retries_, [&](const auto& entry) { return usb_ready.count(entry.first) == 0; });
}

bool DeviceManager::auto_wifi_is_handled(const std::string& serial) const {
  std::lock_guard lock(auto_wifi_mutex_);
  return auto_wifi_handled_.count(serial) != 0;
}

bool DeviceManager::mark_auto_wifi_handled(const std::string& serial) {
  std::lock_guard lock(auto_wifi_mutex_);
  // Test and mark are one step here; calling `auto_wifi_is_handled` first and marking later would
  // let two listings both go on.
  return auto_wifi_handled_.insert(serial).second;
}

std::optional<DeviceManager::AddressRetry> DeviceManager::auto_wifi_address_retry(const std::string& serial) const {
  std::lock_guard lock(auto_wifi_mutex_);
  auto it = auto_wifi_retries_.find(serial);
  if (it == auto_wifi_retries_.end()) return std::nullopt;
  return it->second;
}

void DeviceManager::set_auto_wifi_address_retry(const std::string& serial, std::optional<AddressRetry> retry) {
  std::lock_guard lock(auto_wifi_mutex_);
  if (retry) auto_wifi_retries_[serial] = *retry;
  else auto_wifi_retries_.erase(serial);
}

void DeviceManager::emit_devices_updated(const std::vector<Device>& devices) {
  std::string bytes = device_list_json(devices);
  // The lock covers the comparison and the sending, so overlapping listings emit in the same order
  // in which `last_emitted_` changes.
  std::lock_guard lock(emitted_mutex_);
  if (bytes == last_emitted_) return;
  last_emitted_ = bytes;
  shell_->emit_all(kDevicesUpdatedEvent, std::move(bytes));
}

// Installs the new handle and returns the old one without calling its `abort`; that is left to the
// caller. Passing none takes the current handle out.
std::optional<DeviceManager::WatcherHandle> DeviceManager::exchange_watcher(std::optional<WatcherHandle> handle) {
  std::lock_guard lock(watcher_mutex_);
  std::swap(watcher_, handle);
  return handle;
}

// For the calls A, A, none, A the results are true, false, false, true: clearing makes the same
// warning count as new again.
bool DeviceManager::note_watcher_warning(std::optional<std::string> warning) {
  std::lock_guard lock(warning_mutex_);
  if (!warning) {
    last_warning_.reset();
    return false;
  }
  if (last_warning_ == warning) return false;
  last_warning_ = std::move(warning);
  return true;
}

// A caller that gets true must call `end_discovery`, even with an empty result, or the flag stays
// up and later attempts are refused.
bool DeviceManager::try_begin_discovery() {
  bool expected = false;
  return discovery_running_.compare_exchange_strong(expected, true);
}

void DeviceManager::end_discovery(std::vector<Device> result) {
  {
    std::lock_guard lock(discovery_mutex_);
    last_discovery_ = std::move(result);
  }
  // Lowered after the result is stored, so whoever begins the next discovery cannot have its
  // result overwritten by this one.
  discovery_running_.store(false);
}

std::vector<Device> DeviceManager::last_discovery() const {
  std::lock_guard lock(discovery_mutex_);
  return last_discovery_;
}

void DeviceManager::set_auto_wifi_attempt(AutoWifiAttempt attempt) {
  std::lock_guard lock(auto_wifi_attempt_mutex_);
  auto_wifi_attempt_ = std::move(attempt);
}

// Returns a copy, so the attempt can run for long without holding the lock. It is empty until one
// has been set.
DeviceManager::AutoWifiAttempt DeviceManager::auto_wifi_attempt() const {
  std::lock_guard lock(auto_wifi_attempt_mutex_);
  return auto_wifi_attempt_;
}

void DeviceManager::set_bridge_refresh(std::function<void(const std::vector<Device>&)> hook) {
  std::lock_guard lock(bridge_mutex_);
  bridge_refresh_ = std::move(hook);
}

void DeviceManager::refresh_bridge_targets(const std::vector<Device>& devices) const {
  std::function<void(const std::vector<Device>&)> hook;
  {
    std::lock_guard lock(bridge_mutex_);
    // The hook is copied out and called after the lock is released, so it may itself call
    // `set_bridge_refresh` without a deadlock.
    hook = bridge_refresh_;
  }
  if (hook) hook(devices);
}

}  // namespace velmaro::adb
