#pragma once

// Wireless adb: pairing by code, connecting and disconnecting one endpoint,
// and the small pieces the batch connect, the TCP/IP switch and discovery
// share (endpoint texts, the connect verdict, the quick device check, the
// readiness wait and remembering an endpoint in the configuration).

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adb/device_lines.h"
#include "adb/device_manager.h"
#include "core/json/codec.h"
#include "core/process_output.h"
#include "core/result.h"

namespace velmaro::adb {

// The result of one wireless connect (or disconnect).
struct ConnectResult {
  bool success = false;
  std::string address;
  std::string message;
  std::optional<Device> device;
};

// The waits of the wireless flows. The defaults are the product's; tests
// shorten them so that a readiness wait does not cost seconds.
struct WirelessTimings {
  int ready_attempts = 16;
  std::chrono::milliseconds ready_interval{400};
  std::chrono::milliseconds tcpip_settle{1300};
  std::chrono::milliseconds batch_settle{600};
  // Automatic Wi-Fi asks a device whose address could not be read again after
  // the first wait, then after twice the last wait, up to the longest.
  std::chrono::milliseconds address_retry_first{30000};
  std::chrono::milliseconds address_retry_longest{120000};
};
WirelessTimings wireless_timings();
void set_wireless_timings(const WirelessTimings& timings);

inline constexpr std::string_view kInvalidEndpointText = "Enter a valid IP:port address";

// " adb://192.168.1.5 " -> "192.168.1.5:5555"; "192.168.1.5:40000" stays.
Result<std::string> normalize_endpoint(std::string_view text);

struct Endpoint {
  std::string host;
  std::uint16_t port = 0;
};
// "192.168.1.5:5555" -> {"192.168.1.5", 5555}; split at the last ":".
std::optional<Endpoint> parse_endpoint(std::string_view text);

// True for the empty text too.
bool is_all_ascii_digits(std::string_view text);

// Whether any code point of the text is Unicode White_Space.
bool holds_white_space(std::string_view text);

// Standard output, a line feed, standard error.
std::string joined_output(const CommandOutput& output);

// Whether the joined output, in lower case, contains `word` (given in lower case).
bool output_mentions(const CommandOutput& output, std::string_view word);

// adb's connect exits 0 also when it failed ("failed to connect to '…': Connection refused"),
// so the verdict reads the text: a successful exit without the word "failed".
bool connect_accepted(const CommandOutput& output);

// (serial, state) of every line of `adb devices`.
using DeviceStates = std::vector<std::pair<std::string, std::string>>;
asio::awaitable<Result<DeviceStates>> query_adb_devices(std::shared_ptr<DeviceManager> manager);

// Whether `endpoint` reached the state "device" within the readiness wait.
asio::awaitable<bool> wait_for_device(std::shared_ptr<DeviceManager> manager, std::string endpoint);

// Stores the endpoint as a saved wireless device (keeping an earlier entry's
// id, alias and autoConnect) and announces the new configuration.
Result<void> remember_wireless_device(DeviceManager& manager, const std::string& endpoint,
                                      const std::optional<std::string>& alias);

// The device's own serial number ("getprop ro.serialno", cleaned), else the
// one the probes last saw for `serial`; none when neither knows it.
asio::awaitable<std::optional<std::string>> read_hardware_serial(std::shared_ptr<DeviceManager> manager,
                                                                 std::string serial);

// After a switch to TCP/IP: fails when the device behind `endpoint` tells
// another hardware serial than `expected`, the one of the switched `serial`
// (another device may answer at the Wi-Fi address). When either serial is
// unknown there is nothing to compare, and it passes.
asio::awaitable<Result<void>> check_endpoint_reaches(std::shared_ptr<DeviceManager> manager, std::string endpoint,
                                                     std::string serial, std::optional<std::string> expected);

asio::awaitable<Result<ConnectResult>> pair_device(std::shared_ptr<DeviceManager> manager, std::string ip,
                                                   std::uint16_t pairing_port, std::string code,
                                                   std::uint16_t connect_port);
asio::awaitable<Result<ConnectResult>> connect_wireless(std::shared_ptr<DeviceManager> manager,
                                                        std::string address);
asio::awaitable<Result<ConnectResult>> disconnect_wireless(std::shared_ptr<DeviceManager> manager,
                                                           std::string address);

}  // namespace velmaro::adb

namespace velmaro {

template <>
struct json::Record<adb::ConnectResult> {
  using C = adb::ConnectResult;
  static constexpr std::string_view name = "ConnectResult";
  static constexpr auto fields = std::tuple{
      json::field("success", &C::success),
      json::field("address", &C::address),
      json::field("message", &C::message),
      json::field("device", &C::device),
  };
};

}  // namespace velmaro
