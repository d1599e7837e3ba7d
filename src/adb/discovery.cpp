#include "adb/discovery.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <re2/re2.h>

#include "adb/auto_wifi.h"
#include "adb/device_listing.h"
#include "adb/wireless.h"
#include "config/config_store.h"
#include "core/engine_log.h"
#include "core/process_runner.h"
#include "core/time_stamps.h"
#include "core/unicode.h"

namespace velmaro::adb {

namespace {

using namespace asio::experimental::awaitable_operators;

constexpr std::chrono::seconds kMdnsLimit{6};
constexpr std::string_view kTlsConnectType = "_adb-tls-connect._tcp";
constexpr std::string_view kAdbType = "_adb._tcp";
// A public DNS server: a UDP connect towards it picks the default route's source address without sending anything.
constexpr std::string_view kRouteProbeAddress = "1.1.1.1";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// "adb-R3CN90ABCDE-Xy12Zq._adb-tls-connect._tcp." -> "R3CN90ABCDE"; the TLS
// service's instance name ends in a random "-suffix" that is not the serial.
std::optional<std::string> serial_from_instance_name(std::string_view line) {
  std::string_view name;
  for (auto token : split_white_space(line)) {
    if (starts_with_ignoring_case(token, "adb-")) {
      name = token;
      break;
    }
  }
  if (name.empty()) return std::nullopt;
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (auto cut = name.find("._adb"); cut != std::string_view::npos) name = name.substr(0, cut);
  if (name.size() < 5 || !starts_with_ignoring_case(name, "adb-")) return std::nullopt;
  std::string_view candidate = name.substr(4);
  if (line.find(kTlsConnectType) != std::string_view::npos) {
    auto dash = candidate.rfind('-');
    if (dash != std::string_view::npos && dash != 0) {
      std::size_t after = candidate.size() - dash - 1;
      if (after >= 1 && after <= 12) candidate = candidate.substr(0, dash);
    }
  }
  candidate = trim_white_space(candidate);
  if (candidate.empty() || candidate.find(':') != std::string_view::npos || holds_white_space(candidate)) {
    return std::nullopt;
  }
  return normalize_hardware_serial(std::string(candidate));
}

std::string host_or_whole(const std::string& endpoint) {
  auto parsed = parse_endpoint(endpoint);
  return parsed ? parsed->host : endpoint;
}

// One kept endpoint's serial, from the hosts it shares with other sources.
class HostSerials {
 public:
  void record(const std::string& host, const std::optional<std::string>& serial) {
    auto clean = normalize_hardware_serial(serial);
    if (!clean || ambiguous_.count(host) != 0) return;
    auto [it, inserted] = serials_.emplace(host, *clean);
    if (inserted || it->second == *clean) return;
    // Two devices seen on one address: neither serial can be trusted for it.
    serials_.erase(it);
    ambiguous_.insert(host);
  }
  std::optional<std::string> find(const std::string& host) const {
    auto it = serials_.find(host);
    if (it == serials_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string> serials_;
  std::set<std::string> ambiguous_;
};

asio::awaitable<bool> bounded_connect(const DiscoveryOptions& options, asio::ip::tcp::endpoint to,
                                      std::chrono::milliseconds limit) {
  // The limit is kept here as well, so that a connector that never answers cannot hold the discovery.
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto outcome = co_await (options.connect(to, limit) || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  co_return outcome.index() == 0 && std::get<0>(outcome);
}

std::optional<asio::ip::tcp::endpoint> numeric_socket_address(const std::string& endpoint) {
  auto parsed = parse_endpoint(endpoint);
  if (!parsed) return std::nullopt;
  boost::system::error_code error;
  std::string host = parsed->host;
  asio::ip::address address;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    address = asio::ip::make_address_v6(host.substr(1, host.size() - 2), error);
  } else {
    address = asio::ip::make_address_v4(host, error);
  }
  if (error) return std::nullopt;
  return asio::ip::tcp::endpoint(address, parsed->port);
}

// The discovery running flag is cleared however the discovery ends, so that a
// discovery that was cut off does not leave every later one answering the old result.
class DiscoveryTurn {
 public:
  explicit DiscoveryTurn(DeviceManager& manager) : manager_(manager) {}
  DiscoveryTurn(const DiscoveryTurn&) = delete;
  DiscoveryTurn& operator=(const DiscoveryTurn&) = delete;
  ~DiscoveryTurn() {
    if (!finished_) manager_.end_discovery(manager_.last_discovery());
  }
  void finish(std::vector<Device> result) {
    finished_ = true;
    manager_.end_discovery(std::move(result));
  }

 private:
  DeviceManager& manager_;
  bool finished_ = false;
};

}  // namespace

std::vector<MdnsService> parse_mdns_services(std::string_view text) {
  static const RE2 endpoint_pattern(R"((\d{1,3}(?:\.\d{1,3}){3}:\d{2,5}))");
  static const RE2 serial_key(R"re((?i)(?:^|[\s"';,])(?:serial|serialno|ro\.serialno)\s*=\s*["']?([A-Za-z0-9._-]+))re");
  std::vector<MdnsService> services;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view line = trim_white_space(raw);
    if (line.empty()) continue;
    if (line.find(kTlsConnectType) == std::string_view::npos && line.find(kAdbType) == std::string_view::npos) continue;
    std::string endpoint;
    if (!RE2::PartialMatch(line, endpoint_pattern, &endpoint)) continue;
    if (!parse_ipv4(std::string_view(endpoint).substr(0, endpoint.find(':')))) continue;

    std::optional<std::string> serial;
    std::string keyed;
    if (RE2::PartialMatch(line, serial_key, &keyed)) serial = normalize_hardware_serial(keyed);
    if (!serial) serial = serial_from_instance_name(line);

    auto known = std::find_if(services.begin(), services.end(),
                              [&](const MdnsService& s) { return s.endpoint == endpoint; });
    if (known == services.end()) {
      services.push_back(MdnsService{std::move(endpoint), std::move(serial)});
    } else if (!known->serial) {
      known->serial = std::move(serial);
    }
  }
  return services;
}

asio::awaitable<Result<CommandOutput>> run_mdns_services(std::string adb_path, std::chrono::seconds limit) {
  std::vector<std::string> args{"mdns", "services"};
  co_return co_await run_hidden_command(adb_path, std::move(args), {}, limit);
}

asio::awaitable<std::vector<MdnsService>> query_mdns_services(std::shared_ptr<DeviceManager> manager) {
  auto path = manager->resolve_adb_path();
  if (!path) co_return std::vector<MdnsService>{};
  auto run = co_await run_mdns_services(*path, kMdnsLimit);
  if (!run) {
    emit_debug_log(manager->logger(), "wireless", fmt::format("mDNS discovery unavailable: {}", run.error().display()));
    co_return std::vector<MdnsService>{};
  }
  co_return parse_mdns_services(joined_output(*run));
}

asio::awaitable<bool> tcp_connect_with_timeout(asio::ip::tcp::endpoint to, std::chrono::milliseconds limit) {
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::socket socket(executor);
  asio::steady_timer timer(executor, limit);
  auto outcome = co_await (socket.async_connect(to, asio::as_tuple(asio::use_awaitable)) ||
                           timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  boost::system::error_code ignored;
  socket.close(ignored);
  co_return outcome.index() == 0 && !std::get<0>(std::get<0>(outcome));
}

std::optional<asio::ip::address_v4> local_ipv4_address() {
  asio::io_context io;
  asio::ip::udp::socket socket(io);
  boost::system::error_code error;
  socket.open(asio::ip::udp::v4(), error);
  if (error) return std::nullopt;
  socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0), error);
  if (!error) {
    socket.connect(asio::ip::udp::endpoint(asio::ip::make_address_v4(kRouteProbeAddress), 80), error);
  }
  asio::ip::udp::endpoint local;
  if (!error) local = socket.local_endpoint(error);
  boost::system::error_code ignored;
  socket.close(ignored);
  if (error || !local.address().is_v4()) return std::nullopt;
  auto address = local.address().to_v4();
  if (address.is_unspecified() || address.is_loopback()) return std::nullopt;
  return address;
}

asio::awaitable<std::optional<std::string>> probe_adb_port(std::shared_ptr<AsyncSemaphore> permits,
                                                           asio::ip::address_v4 address,
                                                           const DiscoveryOptions& options) {
  auto permit = co_await permits->acquire();
  asio::ip::tcp::endpoint to(address, options.scan_port);
  if (!co_await bounded_connect(options, to, kScanProbeLimit)) co_return std::nullopt;
  co_return fmt::format("{}:{}", address.to_string(), options.scan_port);
}

asio::awaitable<std::vector<std::string>> scan_subnet_for_adb(const DiscoveryOptions& options) {
  auto own = options.local_address ? options.local_address() : std::nullopt;
  if (!own) co_return std::vector<std::string>{};
  auto permits = std::make_shared<AsyncSemaphore>(co_await asio::this_coro::executor, kScanConcurrency);
  const auto base = own->to_bytes();
  std::vector<asio::awaitable<std::optional<std::string>>> probes;
  for (unsigned host = 1; host <= 254; ++host) {
    if (host == base[3]) continue;
    asio::ip::address_v4::bytes_type bytes = base;
    bytes[3] = static_cast<unsigned char>(host);
    probes.push_back(probe_adb_port(permits, asio::ip::address_v4(bytes), options));
  }
  std::vector<std::string> found;
  for (auto& endpoint : co_await run_all_in_end_order(std::move(probes))) {
    if (endpoint) found.push_back(std::move(*endpoint));
  }
  co_return found;
}

asio::awaitable<SavedProbe> probe_saved_endpoint(std::string endpoint, std::shared_ptr<AsyncSemaphore> permits,
                                                 const DiscoveryOptions& options) {
  auto permit = co_await permits->acquire();
  auto to = numeric_socket_address(endpoint);
  if (!to) co_return SavedProbe{std::move(endpoint), false};
  const bool answered = co_await bounded_connect(options, *to, kSavedProbeLimit);
  co_return SavedProbe{std::move(endpoint), answered};
}

std::vector<Device> discovery_result(const DiscoveryFindings& findings) {
  // Endpoints and hosts adb already has: discovery offers only new ones.
  std::set<std::string> listed_endpoints;
  std::set<std::string> listed_hosts;
  for (const auto& d : findings.listed) {
    listed_endpoints.insert(d.serial);
    if (d.ip) {
      listed_endpoints.insert(fmt::format("{}:{}", *d.ip, d.port.value_or(5555)));
      listed_hosts.insert(*d.ip);
    }
    if (auto parsed = parse_endpoint(d.serial)) {
      listed_endpoints.insert(fmt::format("{}:{}", parsed->host, parsed->port));
      listed_hosts.insert(parsed->host);
    }
  }

  // The first source to name an endpoint decides its state.
  std::map<std::string, std::string> states;
  std::map<std::string, std::string> mdns_serials;
  for (const auto& service : findings.mdns) {
    if (service.serial) mdns_serials.emplace(service.endpoint, *service.serial);
    states.emplace(service.endpoint, "available");
  }
  for (const auto& endpoint : findings.scanned) states.emplace(endpoint, "available");
  for (const auto& saved : findings.saved) states.emplace(saved.endpoint, saved.answered ? "available" : "saved");

  std::vector<std::pair<std::string, std::string>> kept;  // sorted by endpoint, as the map is
  for (const auto& [endpoint, state] : states) {
    if (listed_endpoints.count(endpoint) != 0) continue;
    auto parsed = parse_endpoint(endpoint);
    if (parsed && listed_hosts.count(parsed->host) != 0) continue;
    kept.emplace_back(endpoint, state);
  }

  std::map<std::string, std::string> saved_serials;
  for (const auto& saved : findings.config.saved_devices) {
    auto endpoint = normalize_endpoint(saved.address);
    if (!endpoint) continue;
    if (auto serial = normalize_hardware_serial(saved.hardware_serial)) saved_serials[*endpoint] = *serial;
  }
  const auto& cache = findings.probe_cache;
  auto candidate_for = [&](const std::string& endpoint) -> std::optional<std::string> {
    if (auto it = mdns_serials.find(endpoint); it != mdns_serials.end()) return it->second;
    if (auto it = saved_serials.find(endpoint); it != saved_serials.end()) return it->second;
    if (auto it = cache.find(endpoint); it != cache.end()) return it->second.hardware_serial;
    return std::nullopt;
  };

  HostSerials hosts;
  for (const auto& [endpoint, state] : kept) hosts.record(host_or_whole(endpoint), candidate_for(endpoint));
  for (const auto& [key, probe] : cache) {
    if (!probe.hardware_serial) continue;
    if (key.find(':') != std::string::npos) {
      hosts.record(host_or_whole(key), probe.hardware_serial);
    } else if (probe.wifi_ip) {
      hosts.record(*probe.wifi_ip, probe.hardware_serial);
    }
  }
  for (const auto& [endpoint, serial] : saved_serials) hosts.record(host_or_whole(endpoint), serial);

  std::vector<Device> devices;
  devices.reserve(kept.size());
  for (const auto& [endpoint, state] : kept) {
    Device device;
    device.serial = endpoint;
    device.state = state;
    device.connection = ConnectionKind::Wifi;
    auto parsed = parse_endpoint(endpoint);
    device.ip = parsed ? parsed->host : endpoint;
    device.port = parsed ? parsed->port : 5555;
    device.hardware_serial = normalize_hardware_serial(candidate_for(endpoint));
    if (!device.hardware_serial) device.hardware_serial = hosts.find(host_or_whole(endpoint));

    if (auto alias = findings.config.aliases.find(endpoint); alias != findings.config.aliases.end()) {
      device.alias = alias->second;
    } else {
      for (const auto& saved : findings.config.saved_devices) {
        auto normalized = normalize_endpoint(saved.address);
        if (normalized && *normalized == endpoint) {
          device.alias = saved.alias;
          break;
        }
      }
    }

    if (auto it = cache.find(endpoint); it != cache.end() && it->second.model) {
      device.model = it->second.model;
    } else {
      for (const auto& [key, probe] : cache) {
        if (probe.model && probe.wifi_ip && *probe.wifi_ip == *device.ip) {
          device.model = probe.model;
          break;
        }
      }
    }
    device.last_seen = findings.now_millis;
    devices.push_back(std::move(device));
  }
  return devices;
}

asio::awaitable<std::vector<Device>> discover_wireless_devices(std::shared_ptr<DeviceManager> manager,
                                                               DiscoveryOptions options) {
  auto listed = co_await list_adb_devices(manager);
  if (!manager->try_begin_discovery()) co_return manager->last_discovery();
  DiscoveryTurn turn(*manager);

  DiscoveryFindings findings;
  if (listed) findings.listed = std::move(*listed);
  if (manager->config()) findings.config = config_snapshot(*manager->config());

  std::tie(findings.mdns, findings.scanned) = co_await (query_mdns_services(manager) && scan_subnet_for_adb(options));

  auto permits = std::make_shared<AsyncSemaphore>(co_await asio::this_coro::executor, kSavedProbeConcurrency);
  std::vector<asio::awaitable<SavedProbe>> checks;
  for (const auto& saved : findings.config.saved_devices) {
    if (auto endpoint = normalize_endpoint(saved.address)) {
      checks.push_back(probe_saved_endpoint(std::move(*endpoint), permits, options));
    }
  }
  findings.saved = co_await run_all_in_end_order(std::move(checks));

  findings.probe_cache = manager->probe_cache_copy();
  findings.now_millis = options.now_millis ? options.now_millis() : now_epoch_millis();
  std::vector<Device> devices = discovery_result(findings);

  emit_engine_log(manager->logger(), "info", "wireless",
                  fmt::format("Network scan finished: {} wireless endpoint(s) found", devices.size()));
  turn.finish(devices);
  co_return devices;
}

}  // namespace velmaro::adb
