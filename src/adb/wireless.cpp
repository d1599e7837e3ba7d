#include "adb/wireless.h"

#include <mutex>

#include <fmt/format.h>

#include "adb/adb_log.h"
#include "adb/device_listing.h"
#include "adb/discovery.h"
#include "config/config_store.h"
#include "core/app_error.h"
#include "core/async_runtime.h"
#include "core/engine_log.h"
#include "core/process_runner.h"
#include "core/selections.h"
#include "core/time_stamps.h"
#include "core/unicode.h"
#include "core/uuid.h"

namespace velmaro::adb {

namespace {

constexpr std::string_view kAdbScheme = "adb://";
constexpr std::chrono::seconds kQueryLimit{10};
constexpr std::chrono::milliseconds kQueryRetryDelay{500};
constexpr std::chrono::seconds kPairLimit{60};
constexpr std::chrono::seconds kConnectLimit{20};
constexpr std::chrono::seconds kDisconnectLimit{10};
constexpr std::chrono::seconds kPairingMdnsLimit{8};
// The index of the code in `adb pair ENDPOINT CODE`: every shown form of the line masks it.
constexpr std::size_t kPairCodeArgument = 2;

std::mutex timings_mutex;
WirelessTimings current_timings;

std::string trimmed_output(const CommandOutput& output) {
  return std::string(trim_white_space(joined_output(output)));
}

// Debian's adb 29 predates pairing: "adb: unknown command pair".
bool lacks_pair_command(const CommandOutput& output) { return output_mentions(output, "unknown command"); }

asio::awaitable<std::optional<Device>> listed_device(std::shared_ptr<DeviceManager> manager, std::string serial) {
  auto listed = co_await list_adb_devices(manager);
  if (!listed) co_return std::nullopt;
  co_return take_device_by_serial(std::move(*listed), serial);
}

asio::awaitable<void> list_and_drop(std::shared_ptr<DeviceManager> manager) {
  (void)co_await list_adb_devices(std::move(manager));
}

asio::awaitable<Result<CommandOutput>> run_connect(DeviceManager& manager, const std::string& endpoint) {
  std::vector<std::string> args{"connect", endpoint};
  co_return co_await manager.run_adb(std::move(args), kConnectLimit, true);
}

}  // namespace

WirelessTimings wireless_timings() {
  std::lock_guard lock(timings_mutex);
  return current_timings;
}

void set_wireless_timings(const WirelessTimings& timings) {
  std::lock_guard lock(timings_mutex);
  current_timings = timings;
}

Result<std::string> normalize_endpoint(std::string_view text) {
  std::string_view rest = trim_white_space(text);
  if (rest.empty()) return AppError::message(std::string(kInvalidEndpointText));
  if (rest.substr(0, kAdbScheme.size()) == kAdbScheme) {
    rest.remove_prefix(kAdbScheme.size());
    if (rest.empty()) return AppError::message(std::string(kInvalidEndpointText));
  }
  if (holds_white_space(rest)) return AppError::message(std::string(kInvalidEndpointText));
  std::string endpoint(rest);
  if (endpoint.find(':') == std::string::npos) endpoint += ":5555";
  return endpoint;
}

std::optional<Endpoint> parse_endpoint(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  auto port = parse_u16_decimal(text.substr(colon + 1));
  if (!port) return std::nullopt;
  return Endpoint{std::string(text.substr(0, colon)), *port};
}

bool holds_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = 0;
    next_code_point(text, pos, c);
    if (is_white_space(c)) return true;
  }
  return false;
}

bool is_all_ascii_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string joined_output(const CommandOutput& output) { return output.stdout_text + "\n" + output.stderr_text; }

bool output_mentions(const CommandOutput& output, std::string_view word) {
  return ascii_lower(joined_output(output)).find(word) != std::string::npos;
}

bool connect_accepted(const CommandOutput& output) { return output.success && !output_mentions(output, "failed"); }

asio::awaitable<Result<DeviceStates>> query_adb_devices(std::shared_ptr<DeviceManager> manager) {
  auto path = manager->resolve_adb_path();
  if (!path) co_return std::move(path).error();
  co_await manager->ensure_adb_server(*path);
  const std::vector<std::string> args{"devices"};
  auto run = co_await run_hidden_command(*path, args, {}, kQueryLimit);
  if (!run) co_return std::move(run).error();
  if (!run->success && is_server_connect_error(*run)) {
    co_await sleep_for(kQueryRetryDelay);
    run = co_await run_hidden_command(*path, args, {}, kQueryLimit);
    if (!run) co_return std::move(run).error();
  }
  if (!run->success) co_return command_output_error(std::move(*run));
  DeviceStates pairs;
  for (auto& line : parse_adb_devices(run->stdout_text)) pairs.emplace_back(std::move(line.serial), std::move(line.state));
  co_return pairs;
}

asio::awaitable<bool> wait_for_device(std::shared_ptr<DeviceManager> manager, std::string endpoint) {
  const WirelessTimings timings = wireless_timings();
  for (int attempt = 1; attempt <= timings.ready_attempts; ++attempt) {
    auto pairs = co_await query_adb_devices(manager);
    if (pairs) {
      for (const auto& [serial, state] : *pairs) {
        if (serial == endpoint && state == "device") {
          write_adb_log(fmt::format("wait_for_device: {} reached ready state (attempt {})", endpoint, attempt));
          co_return true;
        }
      }
    }
    co_await sleep_for(timings.ready_interval);
  }
  write_adb_log(fmt::format(
      "wait_for_device: {} never reached the ready state after {} attempts (offline/unauthorized/absent)", endpoint,
      timings.ready_attempts));
  co_return false;
}

Result<void> remember_wireless_device(DeviceManager& manager, const std::string& endpoint,
                                      const std::optional<std::string>& alias) {
  if (!manager.config()) return AppError::message("The configuration is not loaded");
  auto existing = find_saved_device_by_address(config_snapshot(*manager.config()).saved_devices, endpoint);
  std::optional<std::string> cached_serial;
  if (auto probe = manager.cached_probe(endpoint)) cached_serial = probe->hardware_serial;

  SavedWirelessDevice device;
  device.id = existing ? existing->id : new_uuid_v4();
  device.address = endpoint;
  device.alias = alias ? alias : (existing ? existing->alias : std::nullopt);
  device.hardware_serial = existing ? normalize_hardware_serial(existing->hardware_serial) : std::nullopt;
  if (!device.hardware_serial) device.hardware_serial = normalize_hardware_serial(cached_serial);
  device.last_connected_at = format_rfc3339_utc(std::chrono::system_clock::now());
  device.auto_connect = existing ? existing->auto_connect : true;

  auto saved = upsert_saved_wireless_device(*manager.config(), std::move(device));
  if (!saved) return std::move(saved).error();
  // The page holds a copy of the configuration; without this it could send the old list back.
  emit_config_updated(manager.shell(), *saved);
  return {};
}

asio::awaitable<std::optional<std::string>> read_hardware_serial(std::shared_ptr<DeviceManager> manager,
                                                                 std::string serial) {
  auto told = normalize_hardware_serial(co_await manager->adb_shell_output(serial, "getprop ro.serialno"));
  if (told) co_return told;
  if (auto probe = manager->cached_probe(serial)) co_return normalize_hardware_serial(probe->hardware_serial);
  co_return std::nullopt;
}

asio::awaitable<Result<void>> check_endpoint_reaches(std::shared_ptr<DeviceManager> manager, std::string endpoint,
                                                     std::string serial, std::optional<std::string> expected) {
  if (!expected) co_return Result<void>{};
  // Asked afresh: the probe cache may still hold what an earlier device at this address told.
  auto found = normalize_hardware_serial(co_await manager->adb_shell_output(endpoint, "getprop ro.serialno"));
  if (!found || *found == *expected) co_return Result<void>{};
  write_adb_log(fmt::format("enable_tcpip: {} reached device {}, not {} ({})", endpoint, *found, serial, *expected));
  co_return AppError::message(fmt::format(
      "The connection to {} reached another device (serial {}), not {} (serial {}); it was not saved", endpoint,
      *found, serial, *expected));
}

asio::awaitable<Result<ConnectResult>> pair_device(std::shared_ptr<DeviceManager> manager, std::string ip,
                                                   std::uint16_t pairing_port, std::string code,
                                                   std::uint16_t connect_port) {
  const std::string host(trim_white_space(ip));
  if (host.empty() || holds_white_space(host)) co_return AppError::message("Enter a valid device IP address");
  if (code.size() != 6 || !is_all_ascii_digits(code)) {
    co_return AppError::message("The pairing code must be exactly 6 digits");
  }
  if (pairing_port == 0 || connect_port == 0) co_return AppError::message("Ports must be between 1 and 65535");

  const std::string pairing_endpoint = fmt::format("{}:{}", host, pairing_port);
  write_adb_log(fmt::format("pair_device: pairing with {}", pairing_endpoint));
  std::vector<std::string> pair_args{"pair", pairing_endpoint, std::move(code)};
  auto paired = co_await manager->run_adb(std::move(pair_args), kPairLimit, true, kPairCodeArgument);
  if (!paired) co_return std::move(paired).error();
  if (!paired->success) {
    if (lacks_pair_command(*paired)) {
      co_return AppError::message(fmt::format(
          "The installed adb is too old for pairing: it has no `pair` command (pairing needs adb 30 or newer). {}",
          stderr_or_stdout(*paired)));
    }
    co_return command_output_error(std::move(*paired));
  }
  // adb answers a refused pairing ("Failed: Wrong password or connection was dropped.") with exit 0;
  // going on would report the device as paired.
  if (output_mentions(*paired, "failed")) co_return command_output_error(std::move(*paired));

  std::string endpoint = fmt::format("{}:{}", host, connect_port);
  auto connected = co_await run_connect(*manager, endpoint);
  if (!connected) co_return std::move(connected).error();
  bool accepted = connect_accepted(*connected);

  if (!accepted) {
    // A device shows its connect port in the pairing screen only until it changes; its announcement knows the current one.
    if (auto path = manager->resolve_adb_path()) {
      if (auto mdns = co_await run_mdns_services(*path, kPairingMdnsLimit)) {
        for (const auto& service : parse_mdns_services(joined_output(*mdns))) {
          auto parsed = parse_endpoint(service.endpoint);
          if ((parsed ? parsed->host : service.endpoint) != host) continue;
          emit_engine_log(manager->logger(), "info", "wireless",
                          fmt::format("mDNS discovered connect endpoint {}", service.endpoint));
          endpoint = service.endpoint;
          connected = co_await run_connect(*manager, endpoint);
          if (!connected) co_return std::move(connected).error();
          accepted = connect_accepted(*connected);
          break;
        }
      }
    }
  }
  if (!accepted) {
    co_return AppError::message(fmt::format("Paired with {}, but connecting to {} failed: {}", pairing_endpoint,
                                            endpoint, trimmed_output(*connected)));
  }

  const bool ready = co_await wait_for_device(manager, endpoint);
  std::optional<Device> device;
  if (ready) device = co_await listed_device(manager, endpoint);
  (void)remember_wireless_device(*manager, endpoint, std::nullopt);

  ConnectResult result;
  result.success = ready;
  result.address = endpoint;
  result.device = std::move(device);
  result.message = ready ? fmt::format("Paired and connected to {}", endpoint)
                         : fmt::format("Paired with {}; {} is not online yet", pairing_endpoint, endpoint);
  co_await list_and_drop(manager);
  co_return result;
}

asio::awaitable<Result<ConnectResult>> connect_wireless(std::shared_ptr<DeviceManager> manager,
                                                        std::string address) {
  auto endpoint = normalize_endpoint(address);
  if (!endpoint) co_return std::move(endpoint).error();
  write_adb_log(fmt::format("connect_wireless: connecting to {}", *endpoint));
  auto connected = co_await run_connect(*manager, *endpoint);
  if (!connected) co_return std::move(connected).error();
  if (!connect_accepted(*connected)) {
    co_return AppError::message(fmt::format(
        "Could not connect to {}: {}. If the connection was refused (os error 10061), run `adb tcpip 5555` on the "
        "target device and verify its IP address.",
        *endpoint, trimmed_output(*connected)));
  }

  const bool ready = co_await wait_for_device(manager, *endpoint);
  std::optional<Device> device;
  if (ready) device = co_await listed_device(manager, *endpoint);
  (void)remember_wireless_device(*manager, *endpoint, std::nullopt);

  ConnectResult result;
  result.success = ready;
  result.address = *endpoint;
  if (ready) {
    result.message = fmt::format("Connected to {}", *endpoint);
    result.device = std::move(device);
  } else {
    result.message = fmt::format(
        "{} \u2014 the device never reached the ready state. Verify it is online and running `adb tcpip 5555`, then "
        "retry.",
        fmt::format("adb accepted {}, but the device is not online yet", *endpoint));
  }
  co_await list_and_drop(manager);
  co_return result;
}

asio::awaitable<Result<ConnectResult>> disconnect_wireless(std::shared_ptr<DeviceManager> manager,
                                                           std::string address) {
  auto endpoint = normalize_endpoint(address);
  if (!endpoint) co_return std::move(endpoint).error();
  write_adb_log(fmt::format("disconnect_wireless: disconnecting {}", *endpoint));
  std::vector<std::string> args{"disconnect", *endpoint};
  auto run = co_await manager->run_adb(std::move(args), kDisconnectLimit, true);
  if (!run) co_return std::move(run).error();
  if (!run->success) co_return command_output_error(std::move(*run));

  ConnectResult result;
  result.success = true;
  result.address = *endpoint;
  const std::string_view said = trim_white_space(run->stdout_text);
  result.message = said.empty() ? fmt::format("Disconnected {}", *endpoint) : std::string(said);
  co_await list_and_drop(manager);
  co_return result;
}

}  // namespace velmaro::adb
