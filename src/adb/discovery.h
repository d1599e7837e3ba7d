#pragma once

// Finding adb endpoints on the local network that adb is not connected to:
// mDNS announcements, hosts of the PC's own /24 that accept TCP on port 5555,
// and the remembered wireless devices.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adb/device_lines.h"
#include "adb/device_manager.h"
#include "adb/device_probe.h"
#include "adb/task_sets.h"
#include "config/app_config.h"
#include "core/process_output.h"
#include "core/result.h"

namespace velmaro::adb {

struct MdnsService {
  std::string endpoint;  // "192.168.1.30:37099"
  std::optional<std::string> serial;
  bool operator==(const MdnsService&) const = default;
};

// Lines of `adb mdns services`, for example
//   adb-R3CN90ABCDE-Xy12Zq	_adb-tls-connect._tcp.	192.168.1.30:37099
// Lines without an adb service type or a dotted-quad endpoint are skipped;
// an endpoint is listed once.
std::vector<MdnsService> parse_mdns_services(std::string_view text);

// `adb mdns services` without the runner's warm-up, retry or log lines.
asio::awaitable<Result<CommandOutput>> run_mdns_services(std::string adb_path, std::chrono::seconds limit);

// True when a TCP connection to `to` opened within `limit`; it is closed at once.
asio::awaitable<bool> tcp_connect_with_timeout(asio::ip::tcp::endpoint to, std::chrono::milliseconds limit);

// The PC's own IPv4 address on its default route (no packet is sent); none
// for 0.0.0.0, a loopback address or no route.
std::optional<asio::ip::address_v4> local_ipv4_address();

// What discovery reaches outside the process through; tests put loopback and
// instrumented stand-ins here.
struct DiscoveryOptions {
  using Connector = std::function<asio::awaitable<bool>(asio::ip::tcp::endpoint, std::chrono::milliseconds)>;
  // The address whose /24 is scanned.
  std::function<std::optional<asio::ip::address_v4>()> local_address = local_ipv4_address;
  // Asked with the probe's limit; the limit is also kept around the call.
  Connector connect = tcp_connect_with_timeout;
  std::function<std::int64_t()> now_millis;  // empty: the system clock
  std::uint16_t scan_port = 5555;
};

inline constexpr std::size_t kScanConcurrency = 48;
inline constexpr std::size_t kSavedProbeConcurrency = 8;
inline constexpr std::chrono::milliseconds kScanProbeLimit{350};
inline constexpr std::chrono::milliseconds kSavedProbeLimit{400};

asio::awaitable<std::vector<MdnsService>> query_mdns_services(std::shared_ptr<DeviceManager> manager);

// "ADDRESS:PORT" when a connection opened within the scan limit.
asio::awaitable<std::optional<std::string>> probe_adb_port(std::shared_ptr<AsyncSemaphore> permits,
                                                           asio::ip::address_v4 address, const DiscoveryOptions& options);

asio::awaitable<std::vector<std::string>> scan_subnet_for_adb(const DiscoveryOptions& options);

struct SavedProbe {
  std::string endpoint;
  bool answered = false;
};
// Only numeric socket addresses are tried; a host name answers false without a connection.
asio::awaitable<SavedProbe> probe_saved_endpoint(std::string endpoint, std::shared_ptr<AsyncSemaphore> permits,
                                                 const DiscoveryOptions& options);

// The pure end of a discovery: what was found, minus what adb already lists,
// as Device records sorted by endpoint, with the serial, alias and model each
// endpoint can be given.
struct DiscoveryFindings {
  std::vector<Device> listed;
  std::vector<MdnsService> mdns;
  std::vector<std::string> scanned;
  std::vector<SavedProbe> saved;  // in the order the checks ended
  AppConfig config;
  std::map<std::string, DeviceProbe> probe_cache;
  std::int64_t now_millis = 0;
};
std::vector<Device> discovery_result(const DiscoveryFindings& findings);

// The whole discovery; never fails. While one runs, another answers at once
// with the last finished result.
asio::awaitable<std::vector<Device>> discover_wireless_devices(std::shared_ptr<DeviceManager> manager,
                                                               DiscoveryOptions options = {});

}  // namespace velmaro::adb
