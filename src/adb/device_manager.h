#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "adb/device_lines.h"
#include "adb/device_probe.h"
#include "adb/recording_table.h"
#include "core/process_output.h"
#include "core/ready_signal.h"
#include "core/result.h"

namespace velmaro::inline core {
class DesktopShell;
class EngineLogger;
}  // namespace velmaro::core
namespace velmaro::inline engine {
class EngineSlot;
}
namespace velmaro::inline config {
class ConfigStore;
}

namespace velmaro::adb {

namespace asio = boost::asio;

class AsyncSemaphore;

// The state of the adb bridge between calls, shared by the application state,
// the device watcher and every command task. Each table has its own lock, held
// only for a look-up, an exchange or an insert, never while waiting.
class DeviceManager {
 public:
  DeviceManager(std::shared_ptr<DesktopShell> shell, std::shared_ptr<ConfigStore> config,
                std::shared_ptr<EngineSlot> engine, std::shared_ptr<EngineLogger> logger);

  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  DesktopShell& shell() const { return *shell_; }
  const std::shared_ptr<DesktopShell>& shell_handle() const { return shell_; }
  const std::shared_ptr<ConfigStore>& config() const { return config_; }
  EngineLogger& logger() const { return *logger_; }
  const std::shared_ptr<EngineLogger>& logger_handle() const { return logger_; }

  // Runs adb with `args`. A failed exit is a normal result; only a program
  // that cannot start or runs past `limit` is an error. `mask` names the one
  // argument (by index) that every logged and reported command line hides.
  asio::awaitable<Result<CommandOutput>> run_adb(std::vector<std::string> args, std::chrono::seconds limit,
                                                 bool log, std::optional<std::size_t> mask = std::nullopt);

  Result<std::string> resolve_adb_path() const;
  Result<std::string> resolve_scrcpy_path() const;

  // Starts the adb server once per run; concurrent callers go on at once.
  asio::awaitable<void> ensure_adb_server(std::string adb_path);

  asio::awaitable<Result<CommandOutput>> adb_shell(std::string serial, std::string command);
  asio::awaitable<Result<CommandOutput>> adb_shell_checked(std::string serial, std::string command);
  // The untrimmed output of a successful, non-blank run; none otherwise.
  asio::awaitable<std::optional<std::string>> adb_shell_output(std::string serial, std::string command);

  // The active on-device screen recordings, for the application's lifetime.
  RecordingTable& recordings() { return recordings_; }

  // Probe cache.
  std::optional<DeviceProbe> cached_probe(const std::string& serial) const;
  void store_probe(const std::string& serial, DeviceProbe probe);
  // Sets the screen size and the probe time of the serial's record (a new
  // record has every other field empty) in one step under the cache's lock.
  void store_screen_size(const std::string& serial, ScreenSize size, std::int64_t now_millis);
  // While the main window is hidden a complete probe is not refreshed: it
  // serves the list the user sees, and the page lists again as it shows.
  bool needs_device_probe(const std::string& serial, std::int64_t now_millis) const;
  void set_main_window_shown(bool shown) { main_window_shown_ = shown; }
  bool main_window_shown() const { return main_window_shown_; }
  std::map<std::string, DeviceProbe> probe_cache_copy() const;
  // A probe under way. A listing that needs the serial meanwhile (the page's
  // first listing beside the watcher's) waits for it rather than starting
  // seven more adb processes for the same answers.
  struct ProbeInFlight {
    ReadySignal done;
    std::optional<DeviceProbe> probe;  // set before `done` when the probe came back
  };
  // The serial's probe under way, and true when the caller has just begun it
  // and must end it with `finish_probe`.
  std::pair<std::shared_ptr<ProbeInFlight>, bool> join_or_begin_probe(const std::string& serial);
  void finish_probe(const std::string& serial, const std::shared_ptr<ProbeInFlight>& flight,
                    std::optional<DeviceProbe> probe);
  // The `adb devices -l` run of the listings. One runs at a time; a listing
  // asked while one runs waits for the next, which starts when the running one
  // has ended and serves every listing asked meanwhile. So a flood of listings
  // keeps at most one adb child for them, and no listing gets an answer older
  // than its asking (a device connected just before is in it).
  struct DeviceListRun {
    std::string adb_path;
    ReadySignal done;
    std::optional<Result<std::string>> output;  // standard output or the error; set before `done`
  };
  struct DeviceListTurn {
    std::shared_ptr<DeviceListRun> run;    // null: run alone (another adb path is being listed)
    std::shared_ptr<DeviceListRun> after;  // for a leader: the run to wait for before starting
    bool leads = false;                    // the caller runs `run` and must end it with `finish_device_list`
  };
  DeviceListTurn join_or_begin_device_list(const std::string& adb_path);
  // Ends the run; without an output (its leader stopped) those who waited run their own.
  void finish_device_list(const std::shared_ptr<DeviceListRun>& run, std::optional<Result<std::string>> output);
  // Drops the probes of serials not in `listed` once they are too old to be
  // used again, so devices that came and went do not pile up.
  void forget_departed_probes(const std::set<std::string>& listed, std::int64_t now_millis);
  // The one limit on devices probed at once, whichever listings (watcher,
  // page, automatic Wi-Fi) overlap: shared while any listing holds it, made
  // anew with the caller's executor when none does.
  std::shared_ptr<AsyncSemaphore> probe_permits(const asio::any_io_executor& executor);

  // Automatic Wi-Fi bookkeeping: serials handled during their current USB connection.
  void retain_auto_wifi_handled(const std::set<std::string>& usb_ready);
  bool auto_wifi_is_handled(const std::string& serial) const;
  // True when the serial was not marked yet, so one caller alone goes on to switch it.
  bool mark_auto_wifi_handled(const std::string& serial);
  // When a ready USB serial whose Wi-Fi address could not be read is asked
  // again (automatic Wi-Fi's back-off); kept, like the handled serials, for
  // the serial's current USB connection.
  struct AddressRetry {
    std::chrono::steady_clock::time_point not_before;
    std::chrono::milliseconds delay{0};  // the wait that set `not_before`
    std::int64_t probed_at = 0;          // the serial's probe time when its address was missing
  };
  std::optional<AddressRetry> auto_wifi_address_retry(const std::string& serial) const;
  void set_auto_wifi_address_retry(const std::string& serial, std::optional<AddressRetry> retry);

  // Sends "devices-updated" when the list's JSON differs from the last one sent.
  void emit_devices_updated(const std::vector<Device>& devices);

  // Watcher bookkeeping (the task itself lives in the device watcher).
  struct WatcherHandle {
    std::function<void()> abort;
  };
  std::optional<WatcherHandle> exchange_watcher(std::optional<WatcherHandle> handle);
  // True when `warning` differs from the last one reported (and remembers it); none clears it.
  bool note_watcher_warning(std::optional<std::string> warning);

  // Discovery: one at a time; the others get the last result.
  bool try_begin_discovery();
  void end_discovery(std::vector<Device> result);
  std::vector<Device> last_discovery() const;

  // The automatic Wi-Fi attempt for one ready USB serial, given the serials of the listing.
  using AutoWifiAttempt = std::function<asio::awaitable<void>(std::shared_ptr<DeviceManager>, std::string,
                                                             std::set<std::string>)>;
  void set_auto_wifi_attempt(AutoWifiAttempt attempt);
  AutoWifiAttempt auto_wifi_attempt() const;

  // The Tailscale bridge manager's hook: every listing's device list.
  void set_bridge_refresh(std::function<void(const std::vector<Device>&)> hook);
  void refresh_bridge_targets(const std::vector<Device>& devices) const;

 private:
  std::shared_ptr<DesktopShell> shell_;
  std::shared_ptr<ConfigStore> config_;
  std::shared_ptr<EngineSlot> engine_;
  std::shared_ptr<EngineLogger> logger_;

  RecordingTable recordings_;

  mutable std::mutex probe_mutex_;
  std::map<std::string, DeviceProbe> probe_cache_;
  std::map<std::string, std::shared_ptr<ProbeInFlight>> probes_in_flight_;  // under probe_mutex_

  std::mutex device_list_mutex_;
  std::shared_ptr<DeviceListRun> device_list_running_;  // under device_list_mutex_
  std::shared_ptr<DeviceListRun> device_list_waiting_;  // under device_list_mutex_; starts after the running one

  // Held by the listings that run, not by the manager: a channel must not
  // outlive the io context it was made on, and the manager can.
  std::mutex probe_permits_mutex_;
  std::weak_ptr<AsyncSemaphore> probe_permits_;

  mutable std::mutex emitted_mutex_;
  std::string last_emitted_;

  mutable std::mutex watcher_mutex_;
  std::optional<WatcherHandle> watcher_;

  mutable std::mutex warning_mutex_;
  std::optional<std::string> last_warning_;

  mutable std::mutex discovery_mutex_;
  std::vector<Device> last_discovery_;
  std::atomic<bool> discovery_running_{false};

  mutable std::mutex auto_wifi_mutex_;
  std::set<std::string> auto_wifi_handled_;
  std::map<std::string, AddressRetry> auto_wifi_retries_;  // under auto_wifi_mutex_

  mutable std::mutex auto_wifi_attempt_mutex_;
  AutoWifiAttempt auto_wifi_attempt_;

  mutable std::mutex bridge_mutex_;
  std::function<void(const std::vector<Device>&)> bridge_refresh_;

  std::atomic<bool> adb_warm_{false};
  std::atomic<bool> main_window_shown_{true};
};

std::shared_ptr<DeviceManager> new_device_manager(std::shared_ptr<DesktopShell> shell,
                                                  std::shared_ptr<ConfigStore> config,
                                                  std::shared_ptr<EngineSlot> engine,
                                                  std::shared_ptr<EngineLogger> logger);

inline constexpr std::string_view kDevicesUpdatedEvent = "devices-updated";

// Devices probed at once over all listings, seven children each: a hub of new
// devices must not start hundreds of adb processes (and their pipes and
// buffers) in one go.
inline constexpr std::size_t kDeviceProbeConcurrency = 8;

}  // namespace velmaro::adb
