#include "adb/device_listing.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "adb/adb_log.h"
#include "adb/task_sets.h"
#include "core/app_error.h"
#include "core/heap_limits.h"
#include "core/process_runner.h"
#include "core/time_stamps.h"
#include "core/unicode.h"

namespace velmaro::adb {

namespace {

constexpr std::chrono::seconds kListLimit{12};
constexpr std::chrono::seconds kProbeLimit{4};
constexpr std::chrono::milliseconds kRetryDelay{500};

asio::awaitable<std::pair<std::string, DeviceProbe>> probe_with_permit(std::shared_ptr<AsyncSemaphore> permits,
                                                                       std::string adb_path, std::string serial) {
  auto permit = co_await permits->acquire();
  co_return co_await probe_device_info(std::move(adb_path), std::move(serial));
}

// The serial's probe for this listing: run here, or the one another listing
// has under way. A probe that came to nothing gives an empty serial, which
// matches no line.
asio::awaitable<std::pair<std::string, DeviceProbe>> probe_or_join(std::shared_ptr<DeviceManager> manager,
                                                                   std::shared_ptr<AsyncSemaphore> permits,
                                                                   std::string adb_path, std::string serial) {
  auto [flight, begun] = manager->join_or_begin_probe(serial);
  if (!begun) {
    co_await flight->done.wait();
    if (!flight->probe) co_return std::pair<std::string, DeviceProbe>{};
    co_return std::pair{std::move(serial), *flight->probe};
  }
  // Ended on every way out, so no waiting listing is left hanging.
  struct Finish {
    DeviceManager& manager;
    const std::string& serial;
    const std::shared_ptr<DeviceManager::ProbeInFlight>& flight;
    std::optional<DeviceProbe> probe;
    ~Finish() { manager.finish_probe(serial, flight, std::move(probe)); }
  } finish{*manager, serial, flight, std::nullopt};
  auto probed = co_await probe_with_permit(std::move(permits), std::move(adb_path), serial);
  finish.probe = probed.second;
  co_return probed;
}

// `adb devices -l`, retried once after a server-connect failure: its
// standard output, or the error of the listing.
asio::awaitable<Result<std::string>> run_device_list(const std::string& path) {
  const std::vector<std::string> list_args{"devices", "-l"};
  auto run = co_await run_hidden_command(path, list_args, {}, kListLimit);
  if (!run) co_return std::move(run).error();
  if (!run->success && is_server_connect_error(*run)) {
    write_adb_log("list_devices: first `adb devices -l` failed (server connect error) \u2014 retrying once");
    asio::steady_timer timer(co_await asio::this_coro::executor, kRetryDelay);
    co_await timer.async_wait(asio::use_awaitable);
    run = co_await run_hidden_command(path, list_args, {}, kListLimit);
    if (!run) co_return std::move(run).error();
  }
  if (!run->success) {
    write_adb_log(fmt::format("list_devices: `adb devices -l` failed (code {}): {}",
                              run->code ? fmt::format("Some({})", *run->code) : std::string("None"),
                              command_failure_text(*run)));
    co_return command_output_error(*run);
  }
  co_return std::move(run->stdout_text);
}

// This listing's `adb devices -l`: the next run to start, shared with every
// listing asked before it starts.
asio::awaitable<Result<std::string>> shared_device_list(DeviceManager& manager, const std::string& path) {
  auto turn = manager.join_or_begin_device_list(path);
  if (!turn.run) co_return co_await run_device_list(path);
  if (!turn.leads) {
    co_await turn.run->done.wait();
    if (turn.run->output) co_return *turn.run->output;
    co_return co_await run_device_list(path);
  }
  // Ended on every way out, so no waiting listing is left hanging.
  struct Finish {
    DeviceManager& manager;
    const std::shared_ptr<DeviceManager::DeviceListRun>& run;
    std::optional<Result<std::string>> output;
    ~Finish() { manager.finish_device_list(run, std::move(output)); }
  } finish{manager, turn.run, std::nullopt};
  if (turn.after) co_await turn.after->done.wait();
  finish.output = co_await run_device_list(path);
  co_return *finish.output;
}

}  // namespace

std::string endpoints_log_line(const std::vector<Device>& devices) {
  std::string items;
  for (const auto& d : devices) {
    if (!items.empty()) items += ", ";
    items += d.serial + "=" + d.state;
  }
  return fmt::format("list_devices: {} endpoint(s) \u2014 [{}]", devices.size(), items);
}

asio::awaitable<std::optional<std::string>> probe_shell_step(std::string adb_path, std::string serial,
                                                             std::string command) {
  std::vector<std::string> args{"-s", serial, "shell", command};
  auto run = co_await run_hidden_command(adb_path, std::move(args), {}, kProbeLimit);
  if (!run || !run->success || trim_white_space(run->stdout_text).empty()) co_return std::nullopt;
  co_return std::move(run->stdout_text);
}

asio::awaitable<std::pair<std::string, DeviceProbe>> probe_device_info(std::string adb_path, std::string serial) {
  std::vector<asio::awaitable<std::optional<std::string>>> steps;
  for (const char* command : kProbeCommands) steps.push_back(probe_shell_step(adb_path, serial, command));
  const std::optional<std::string> nothing;
  auto results = co_await run_all_in_task_order(std::move(steps), nothing);
  std::optional<std::string> outputs[7];
  for (std::size_t i = 0; i < 7; ++i) outputs[i] = std::move(results[i]);
  co_return std::pair{std::move(serial), probe_from_outputs(outputs, now_epoch_millis())};
}

asio::awaitable<Result<std::vector<Device>>> list_adb_devices(std::shared_ptr<DeviceManager> manager) {
  auto path = manager->resolve_adb_path();
  if (!path) co_return std::move(path).error();
  co_await manager->ensure_adb_server(*path);

  auto listed = co_await shared_device_list(*manager, *path);
  if (!listed) co_return std::move(listed).error();

  auto lines = parse_adb_devices(*listed);
  ListingSettings settings = listing_settings(*manager);

  std::vector<asio::awaitable<std::pair<std::string, DeviceProbe>>> probes;
  const std::int64_t now = now_epoch_millis();
  auto permits = manager->probe_permits(co_await asio::this_coro::executor);
  for (const auto& line : lines) {
    if (line.state == "device" && manager->needs_device_probe(line.serial, now)) {
      probes.push_back(probe_or_join(manager, permits, *path, line.serial));
    }
  }
  std::map<std::string, DeviceProbe> fresh;
  if (!probes.empty()) {
    // A task that failed leaves an empty serial, which matches no line.
    const std::pair<std::string, DeviceProbe> failed;
    auto finished = co_await run_all_in_task_order(std::move(probes), failed);
    for (auto& [serial, probe] : finished) {
      if (!serial.empty()) fresh[serial] = std::move(probe);
    }
    // What the round's children and their output buffers took goes back to
    // the system rather than staying in the heap.
    give_back_free_heap();
  }

  std::vector<Device> devices;
  devices.reserve(lines.size());
  for (const auto& line : lines) {
    auto cached = manager->cached_probe(line.serial);
    DeviceProbe probe;
    if (auto it = fresh.find(line.serial); it != fresh.end()) {
      probe = merge_device_probe(cached.value_or(DeviceProbe{}), it->second);
      fresh.erase(it);
    } else if (cached) {
      probe = *cached;
    }
    devices.push_back(build_device(line, probe, settings.names, now_epoch_millis()));
    manager->store_probe(line.serial, std::move(probe));
  }
  {
    std::set<std::string> listed;
    for (const auto& line : lines) listed.insert(line.serial);
    manager->forget_departed_probes(listed, now_epoch_millis());
  }
  std::stable_sort(devices.begin(), devices.end(),
                   [](const Device& a, const Device& b) { return a.serial < b.serial; });
  write_adb_log(endpoints_log_line(devices));

  auto attempt = manager->auto_wifi_attempt();
  if (attempt && listing_settings(*manager).auto_enable_wifi_on_usb) {
    std::set<std::string> usb_ready;
    std::set<std::string> listed;
    for (const auto& d : devices) {
      listed.insert(d.serial);
      if (d.connection == ConnectionKind::Usb && d.state == "device") usb_ready.insert(d.serial);
    }
    manager->retain_auto_wifi_handled(usb_ready);
    for (const auto& d : devices) {
      if (d.connection != ConnectionKind::Usb || d.state != "device") continue;
      if (manager->auto_wifi_is_handled(d.serial)) continue;
      co_await attempt(manager, d.serial, listed);
    }
  }

  manager->refresh_bridge_targets(devices);
  manager->emit_devices_updated(devices);
  co_return devices;
}

}  // namespace velmaro::adb
