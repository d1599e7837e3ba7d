#include "adb/auto_wifi.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "adb/adb_log.h"
#include "adb/device_listing.h"
#include "adb/device_probe.h"
#include "adb/task_sets.h"
#include "core/app_error.h"
#include "core/engine_log.h"
#include "core/selections.h"
#include "core/unicode.h"

namespace velmaro::adb {

namespace {

constexpr std::chrono::seconds kTcpipLimit{15};
constexpr std::chrono::seconds kSwitchConnectLimit{15};
constexpr std::uint16_t kAutoWifiPort = 5555;

}  // namespace

bool parse_ipv4(std::string_view text) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    auto value = parse_u32_decimal(part);
    if (!value || *value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

asio::awaitable<Result<std::string>> detect_wifi_ip(std::shared_ptr<DeviceManager> manager, std::string serial) {
  // The three sources are asked at once and read in order of preference: the
  // answer is the one asking them in turn would give, in one round trip
  // instead of three for a device without Wi-Fi, which every listing asks again.
  std::vector<asio::awaitable<std::optional<std::string>>> queries;
  for (const char* command : {"ip route", "ip -f inet addr show wlan0", "getprop dhcp.wlan0.ipaddress"}) {
    queries.push_back(manager->adb_shell_output(serial, command));
  }
  const std::optional<std::string> nothing;
  auto outputs = co_await run_all_in_task_order(std::move(queries), nothing);
  for (std::size_t i = 0; i < 2; ++i) {
    if (!outputs[i]) continue;
    if (auto address = parse_ip_output_ipv4(*outputs[i])) co_return *address;
  }
  if (outputs[2]) {
    std::string address(trim_white_space(*outputs[2]));
    if (parse_ipv4(address)) co_return address;
  }
  co_return AppError::message("Could not determine the device Wi-Fi IP. Ensure the device is connected to Wi-Fi, then retry.");
}

asio::awaitable<Result<ConnectResult>> switch_device_to_tcpip(std::shared_ptr<DeviceManager> manager,
                                                              std::string serial, std::uint16_t port,
                                                              std::function<bool()> before_tcpip) {
  if (port < 1024) co_return AppError::message("TCP port must be between 1024 and 65535");
  // The address comes first, so a device without Wi-Fi stays in USB mode.
  auto address = co_await detect_wifi_ip(manager, serial);
  if (!address) co_return std::move(address).error();

  // Read before the switch: a USB device's adbd leaves USB when it restarts in TCP mode.
  auto hardware_serial = co_await read_hardware_serial(manager, serial);

  write_adb_log(fmt::format("enable_tcpip: switching {} to tcpip mode on port {}", serial, port));
  if (before_tcpip && !before_tcpip()) co_return AppError::message(fmt::format("{} is already being switched", serial));
  std::vector<std::string> tcpip_args{"-s", serial, "tcpip", std::to_string(port)};
  auto switched = co_await manager->run_adb(std::move(tcpip_args), kTcpipLimit, true);
  if (!switched) co_return std::move(switched).error();
  if (!switched->success) co_return command_output_error(std::move(*switched));

  emit_engine_log(manager->logger(), "info", "wireless",
                  fmt::format("Enabled TCP/IP on {} at port {}; connecting to {}", serial, port, *address));
  {
    // adbd restarts in TCP mode; a connect sent at once finds nobody listening yet.
    asio::steady_timer settle(co_await asio::this_coro::executor, wireless_timings().tcpip_settle);
    co_await settle.async_wait(asio::use_awaitable);
  }

  const std::string endpoint = fmt::format("{}:{}", *address, port);
  std::vector<std::string> connect_args{"connect", endpoint};
  auto connected = co_await manager->run_adb(std::move(connect_args), kSwitchConnectLimit, true);
  if (!connected) co_return std::move(connected).error();
  // Unlike the other connects, this one also reads "cannot" ("cannot connect to …").
  if (!connected->success || output_mentions(*connected, "failed") || output_mentions(*connected, "cannot")) {
    const std::string text(trim_white_space(joined_output(*connected)));
    write_adb_log(fmt::format("enable_tcpip: `adb connect {}` failed: {}", endpoint, text));
    co_return AppError::message(fmt::format("adb connect failed for {}: {}", endpoint, text));
  }

  const bool ready = co_await wait_for_device(manager, endpoint);
  // Another device at that address must not be reported, nor saved, as this one.
  if (ready) {
    auto same = co_await check_endpoint_reaches(manager, endpoint, serial, hardware_serial);
    if (!same) co_return std::move(same).error();
  }
  std::optional<Device> device;
  if (ready) {
    if (auto listed = co_await list_adb_devices(manager)) device = take_device_by_serial(std::move(*listed), endpoint);
  }
  if (auto saved = remember_wireless_device(*manager, endpoint, std::nullopt); !saved) {
    emit_engine_log(manager->logger(), "warn", "wireless",
                    fmt::format("Could not save wireless device: {}", saved.error().display()));
  }

  ConnectResult result;
  result.success = ready;
  result.address = endpoint;
  result.device = std::move(device);
  result.message = ready ? fmt::format("Connected wirelessly to {}", endpoint)
                         : fmt::format("TCP/IP is enabled, but {} did not appear yet. Try reconnecting in a moment.",
                                       endpoint);
  co_return result;
}

asio::awaitable<void> auto_enable_wifi(std::shared_ptr<DeviceManager> manager, std::string serial,
                                       std::set<std::string> listed_serials) {
  // A device whose address could not be read is not asked at every listing
  // (three shell sessions on it each time, for ever): again once its wait has
  // passed, or at once when a probe made since found an address (the listing
  // refreshes probes every 30 s while the main window shows).
  const auto retry = manager->auto_wifi_address_retry(serial);
  if (retry && std::chrono::steady_clock::now() < retry->not_before) {
    const auto probe = manager->cached_probe(serial);
    if (!probe || !probe->wifi_ip || probe->probed_at <= retry->probed_at) co_return;
  }
  auto address = co_await detect_wifi_ip(manager, serial);
  if (!address) {
    emit_engine_log(manager->logger(), "debug", "wireless",
                    fmt::format("Auto Wi-Fi for {}: could not resolve device IP ({})", serial, address.error().display()));
    const auto timings = wireless_timings();
    const auto delay = retry ? std::min(retry->delay * 2, timings.address_retry_longest) : timings.address_retry_first;
    const auto probe = manager->cached_probe(serial);
    manager->set_auto_wifi_address_retry(
        serial, DeviceManager::AddressRetry{std::chrono::steady_clock::now() + delay, delay, probe ? probe->probed_at : 0});
    co_return;
  }
  if (retry) manager->set_auto_wifi_address_retry(serial, std::nullopt);
  const std::string endpoint = fmt::format("{}:{}", *address, kAutoWifiPort);
  if (listed_serials.count(endpoint) != 0) {
    manager->mark_auto_wifi_handled(serial);
    co_return;
  }

  // One tcpip per USB connection, whatever its outcome: the serial is marked as
  // the command goes out, so neither a failure nor a second listing running at
  // the same time restarts the device's adbd again and again.
  bool claimed_elsewhere = false;
  auto claim = [&] {
    if (manager->mark_auto_wifi_handled(serial)) return true;
    claimed_elsewhere = true;
    return false;
  };
  auto result = co_await switch_device_to_tcpip(manager, serial, kAutoWifiPort, claim);
  if (claimed_elsewhere) co_return;
  if (!result) {
    emit_engine_log(manager->logger(), "warn", "wireless",
                    fmt::format("Auto Wi-Fi for {} failed: {}", serial, result.error().display()));
    co_return;
  }
  if (result->success) {
    emit_engine_log(manager->logger(), "info", "wireless",
                    fmt::format("Auto-enabled Wi-Fi ADB on {} at {}", serial, endpoint));
  } else {
    emit_engine_log(manager->logger(), "warn", "wireless", fmt::format("Auto Wi-Fi for {}: {}", serial, result->message));
  }
}

}  // namespace velmaro::adb
