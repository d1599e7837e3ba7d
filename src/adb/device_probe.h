#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adb/device_lines.h"

namespace velmaro::adb {

// What the seven shell queries of one device found.
struct DeviceProbe {
  std::optional<std::string> model;
  std::optional<std::string> hardware_serial;
  std::optional<std::string> android_version;
  std::optional<std::uint32_t> sdk;
  std::optional<ScreenSize> screen_size;
  std::optional<std::string> wifi_ip;
  std::int64_t probed_at = 0;
};

// The shell commands of one probe, in the order their outputs are handed to `probe_from_outputs`.
inline constexpr const char* kProbeCommands[7] = {
    "getprop ro.product.model", "getprop ro.serialno", "getprop ro.build.version.release",
    "getprop ro.build.version.sdk", "wm size", "ip route", "ip -f inet addr show wlan0",
};

// Outputs of `kProbeCommands` (none where a query failed or printed nothing).
DeviceProbe probe_from_outputs(const std::optional<std::string> (&outputs)[7], std::int64_t probed_at);

// "Physical size: 1080x2400" / "Override size: 720x1600"; an override wins.
std::optional<ScreenSize> parse_screen_size(std::string_view text);

// "default via 192.168.1.1 dev wlan0 proto dhcp src 192.168.1.23 metric 600", else "inet 192.168.1.23/24 ...".
std::optional<std::string> parse_ip_output_ipv4(std::string_view text);

DeviceProbe merge_device_probe(const DeviceProbe& base, const DeviceProbe& newer);

// Whether a cached probe is too old or incomplete to use as it is.
inline constexpr std::int64_t kProbeMaxAgeMillis = 30000;
bool probe_is_stale(const std::optional<DeviceProbe>& cached, std::int64_t now_millis);

// The user's names for devices, from a configuration snapshot.
struct DeviceNames {
  std::map<std::string, std::string> aliases;  // serial -> alias
  // Saved wireless devices in their order: (address, alias).
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

std::optional<std::string> alias_for(const DeviceNames& names, const std::string& serial);

Device build_device(const AdbDeviceLine& line, const DeviceProbe& probe, const DeviceNames& names,
                    std::int64_t now_millis);

}  // namespace velmaro::adb
