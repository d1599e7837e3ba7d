#include "adb/wireless_batch.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

#include <fmt/format.h>

#include "adb/adb_log.h"
#include "adb/device_listing.h"
#include "core/process_runner.h"
#include "core/selections.h"
#include "core/unicode.h"

namespace velmaro::adb {

namespace {

constexpr std::chrono::seconds kBatchConnectLimit{5};

std::optional<Device> device_with_serial(const std::vector<Device>& devices, const std::string& serial) {
  for (const auto& d : devices) {
    if (d.serial == serial) return d;
  }
  return std::nullopt;
}

}  // namespace

asio::awaitable<BatchOutcome> connect_batch_task(std::string endpoint, std::string adb_path,
                                                 std::shared_ptr<AsyncSemaphore> permits) {
  auto permit = co_await permits->acquire();
  std::vector<std::string> args{"connect", endpoint};
  auto run = co_await run_hidden_command(adb_path, std::move(args), {}, kBatchConnectLimit);
  if (!run) {
    write_adb_log(fmt::format("connect_batch: `adb connect {}` failed to run: {}", endpoint, run.error().display()));
    co_return BatchOutcome{std::move(endpoint), false};
  }
  const bool connected = connect_accepted(*run);
  write_adb_log(fmt::format("connect_batch: `adb connect {}` -> success={} {}", endpoint, connected,
                            trim_white_space(joined_output(*run))));
  co_return BatchOutcome{std::move(endpoint), connected};
}

std::vector<ConnectResult> connect_batch_results(const std::vector<BatchOutcome>& outcomes, DeviceManager& manager,
                                                 const std::vector<Device>& devices,
                                                 std::set<std::string>& collected) {
  std::vector<ConnectResult> results;
  results.reserve(outcomes.size());
  for (const auto& outcome : outcomes) {
    ConnectResult result;
    result.success = outcome.connected;
    result.address = outcome.endpoint;
    if (outcome.connected) {
      (void)remember_wireless_device(manager, outcome.endpoint, std::nullopt);
      collected.insert(outcome.endpoint);
      result.message = fmt::format("Connected to {}", outcome.endpoint);
    } else {
      result.message = fmt::format("Could not connect to {}", outcome.endpoint);
    }
    result.device = device_with_serial(devices, outcome.endpoint);
    results.push_back(std::move(result));
  }
  return results;
}

asio::awaitable<Result<std::vector<ConnectResult>>> connect_wireless_batch(std::shared_ptr<DeviceManager> manager,
                                                                           std::vector<std::string> addresses) {
  std::vector<std::string> batch;
  for (const auto& address : addresses) {
    auto endpoint = normalize_endpoint(address);
    if (!endpoint) continue;
    if (std::find(batch.begin(), batch.end(), *endpoint) == batch.end()) batch.push_back(std::move(*endpoint));
  }

  std::vector<ConnectResult> results;
  if (!batch.empty()) {
    auto checked = co_await query_adb_devices(manager);
    DeviceStates pre_check = checked ? std::move(*checked) : DeviceStates{};
    std::vector<std::string> pending = endpoints_not_listed(std::move(batch), pre_check);
    if (pending.empty()) {
      write_adb_log("connect_batch: all endpoints already managed by adb \u2014 nothing to do");
    } else {
      auto path = manager->resolve_adb_path();
      if (!path) co_return std::move(path).error();

      auto permits = std::make_shared<AsyncSemaphore>(co_await asio::this_coro::executor, kBatchConcurrency);
      std::vector<asio::awaitable<BatchOutcome>> tasks;
      tasks.reserve(pending.size());
      for (const auto& endpoint : pending) tasks.push_back(connect_batch_task(endpoint, *path, permits));
      auto outcomes = co_await run_all_in_end_order(std::move(tasks));
      std::stable_sort(outcomes.begin(), outcomes.end(),
                       [](const BatchOutcome& a, const BatchOutcome& b) { return a.endpoint < b.endpoint; });

      // adb lists a fresh connection a moment after it answered.
      asio::steady_timer settle(co_await asio::this_coro::executor, wireless_timings().batch_settle);
      co_await settle.async_wait(asio::use_awaitable);

      auto listed = co_await list_adb_devices(manager);
      const std::vector<Device> devices = listed ? std::move(*listed) : std::vector<Device>{};
      std::set<std::string> collected;
      results = connect_batch_results(outcomes, *manager, devices, collected);
      for (const auto& [serial, state] : pre_check) {
        if (state != "device" || collected.count(serial) != 0) continue;
        ConnectResult ready;
        ready.success = true;
        ready.address = serial;
        ready.message = fmt::format("Connected to {}", serial);
        ready.device = device_with_serial(devices, serial);
        results.push_back(std::move(ready));
      }
    }
  }
  (void)co_await list_adb_devices(manager);
  co_return results;
}

}  // namespace velmaro::adb
