/*
 * Turns the raw text of the probe commands into a `DeviceProbe`, and a probe plus one line of the
 * adb listing into a `Device`. Outputs are parsed field by field, and whatever is missing or
 * unreadable becomes none instead of an error. That lets a merge fill gaps from an older probe and
 * lets the staleness check ask for another one. The functions keep no state beyond their compiled
 * patterns, and the caller passes in the time.
 */
#include "adb/device_probe.h"

#include <algorithm>

#include <re2/re2.h>

#include "core/unicode.h"

namespace velmaro::adb {

namespace {

// Blank output counts as missing, so it cannot replace a known value in a later merge.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto t = trim_white_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Returns a reference to one of its arguments, so the result must be copied while both are alive,
// as the merge does.
template <typename T>
const std::optional<T>& newer_or_base(const std::optional<T>& base, const std::optional<T>& newer) {
  return newer ? newer : base;
}

}  // namespace

std::optional<ScreenSize> parse_screen_size(std::string_view text) {
  static const RE2 override_size(R"((?im)^\s*Override size:\s*(\d+)\s*x\s*(\d+))");
  static const RE2 physical_size(R"((?im)^\s*Physical size:\s*(\d+)\s*x\s*(\d+))");
  // The override pattern is tried over the whole text first, so it wins even when the physical
  // line comes earlier.
  for (const RE2* pattern : {&override_size, &physical_size}) {
    std::string width;
    std::string height;
    if (RE2::PartialMatch(text, *pattern, &width, &height)) {
      auto w = parse_u32_decimal(width);
      auto h = parse_u32_decimal(height);
      // A number that does not fit 32 bits ends the search with none; an unreadable override does
      // not fall back to the physical size.
      if (!w || !h) return std::nullopt;
      return ScreenSize{*w, *h};
    }
  }
  return std::nullopt;
}

std::optional<std::string> parse_ip_output_ipv4(std::string_view text) {
  static const RE2 route_src(R"(\bsrc\s+(\d{1,3}(?:\.\d{1,3}){3})\b)");
  // The white space required after `inet` keeps `inet6` lines out, and the slash ties the match to
  // an address with a prefix length.
  static const RE2 inet_addr(R"(\binet\s+(\d{1,3}(?:\.\d{1,3}){3})/)");
  std::string address;
  if (RE2::PartialMatch(text, route_src, &address)) return address;
  if (RE2::PartialMatch(text, inet_addr, &address)) return address;
  return std::nullopt;
}

DeviceProbe probe_from_outputs(const std::optional<std::string> (&outputs)[7], std::int64_t probed_at) {
  DeviceProbe probe;
  probe.model = trimmed_or_none(outputs[0]);
  probe.hardware_serial = normalize_hardware_serial(outputs[1]);
  probe.android_version = trimmed_or_none(outputs[2]);
  if (auto sdk = trimmed_or_none(outputs[3])) probe.sdk = parse_u32_decimal(*sdk);
  if (outputs[4]) probe.screen_size = parse_screen_size(*outputs[4]);
  if (outputs[5]) probe.wifi_ip = parse_ip_output_ipv4(*outputs[5]);
  // The `wlan0` query counts only when the route output gave no address.
  if (!probe.wifi_ip && outputs[6]) probe.wifi_ip = parse_ip_output_ipv4(*outputs[6]);
  // The time is set even if no query answered; such a probe has no screen size and therefore still
  // counts as stale.
  probe.probed_at = probed_at;
  return probe;
}

// A none in `newer` means "not learned", not "gone", so a known value survives a failed query.
// Base 1080x2400 with no newer size stays 1080x2400.
DeviceProbe merge_device_probe(const DeviceProbe& base, const DeviceProbe& newer) {
  DeviceProbe merged;
  merged.model = newer_or_base(base.model, newer.model);
  merged.hardware_serial = newer_or_base(base.hardware_serial, newer.hardware_serial);
  merged.android_version = newer_or_base(base.android_version, newer.android_version);
  merged.sdk = newer_or_base(base.sdk, newer.sdk);
  merged.screen_size = newer_or_base(base.screen_size, newer.screen_size);
  merged.wifi_ip = newer_or_base(base.wifi_ip, newer.wifi_ip);
  merged.probed_at = std::max(base.probed_at, newer.probed_at);
  return merged;
}

bool probe_is_stale(const std::optional<DeviceProbe>& cached, std::int64_t now_millis) {
  if (!cached) return true;
  // An age of exactly 30000 ms is still fresh; 30001 is stale.
  if (now_millis - cached->probed_at > kProbeMaxAgeMillis) return true;
  return !cached->screen_size.has_value();
}

// The alias map goes before the saved devices, whose address must equal the whole serial.
std::optional<std::string> alias_for(const DeviceNames& names, const std::string& serial) {
  if (auto it = names.aliases.find(serial); it != names.aliases.end()) return it->second;
  for (const auto& [address, alias] : names.saved) {
    if (address == serial) return alias;  // the first entry decides, even without an alias
  }
  return std::nullopt;
}

Device build_device(const AdbDeviceLine& line, const DeviceProbe& probe, const DeviceNames& names,
                    std::int64_t now_millis) {
  Device device;
  device.serial = line.serial;
  device.hardware_serial = probe.hardware_serial;
  device.state = line.state;
  device.connection = connection_kind(line);
  device.model = line_model(line);
  // The listing's own model wins; the probe fills in when the line has none.
  if (!device.model) device.model = probe.model;
  device.android_version = probe.android_version;
  device.sdk = probe.sdk;
  // For a serial that is itself a network address, that address is the one in use, so the probed
  // Wi-Fi address is ignored. Otherwise the probe supplies the IP and no port is set.
  if (auto address = address_from_serial(line.serial)) {
    device.ip = address->ip;
    device.port = address->port;
  } else {
    device.ip = probe.wifi_ip;
  }
  device.size = probe.screen_size;
  device.alias = alias_for(names, line.serial);
  device.product = line_product(line);
  device.last_seen = now_millis;
  return device;
}

}  // namespace velmaro::adb
