#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/codec.h"

namespace velmaro::adb {

// One device line of `adb devices -l`, for example
//   R58M123ABC  device usb:1-1 product:beyond1lte model:SM_G973F device:beyond1 transport_id:3
struct AdbDeviceLine {
  std::string serial;
  std::string state;  // as printed, or the two-word "no permissions"
  std::map<std::string, std::string> properties;
};

enum class ConnectionKind { Usb, Wifi, Emulator, Unknown };

std::string_view connection_kind_word(ConnectionKind kind);

struct ScreenSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ScreenSize&) const = default;
};

// One device as the interface sees it; written with every key, absent values as null.
struct Device {
  std::string serial;
  std::optional<std::string> hardware_serial;
  std::string state;
  ConnectionKind connection = ConnectionKind::Unknown;
  std::optional<std::string> model;
  std::optional<std::string> android_version;
  std::optional<std::uint32_t> sdk;
  std::optional<std::string> ip;
  std::optional<std::uint16_t> port;
  std::optional<ScreenSize> size;
  std::optional<std::string> alias;
  std::optional<std::string> product;
  std::int64_t last_seen = 0;
};

// The pieces of `line` between runs of Unicode white space.
std::vector<std::string_view> split_white_space(std::string_view line);

// Never fails: headings, daemon notes and lines without a state are skipped.
std::vector<AdbDeviceLine> parse_adb_devices(std::string_view text);

ConnectionKind connection_kind(const AdbDeviceLine& line);

// "adb-R58M123-AbCdEf._adb-tls-connect._tcp": a connection named by mDNS.
bool is_mdns_serial(std::string_view serial);

struct SerialAddress {
  std::string ip;
  std::optional<std::uint16_t> port;
};
// Host and port of a network serial ("192.168.1.20:5555"); none for a serial without ":".
std::optional<SerialAddress> address_from_serial(std::string_view serial);

// The "model" property with underscores shown as blanks.
std::optional<std::string> line_model(const AdbDeviceLine& line);
// "product", else "device", unchanged.
std::optional<std::string> line_product(const AdbDeviceLine& line);

std::optional<std::string> normalize_hardware_serial(const std::optional<std::string>& raw);

// An optional "+" then decimal digits only; anything else, or too large, gives none.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);
std::optional<std::uint16_t> parse_u16_decimal(std::string_view text);

std::string device_json(const Device& device);
std::string device_list_json(const std::vector<Device>& devices);

}  // namespace velmaro::adb

namespace velmaro {

template <>
struct json::Enum<adb::ConnectionKind> {
  static constexpr std::array<std::string_view, 4> names{"usb", "wifi", "emulator", "unknown"};
};

template <>
struct json::Record<adb::ScreenSize> {
  static constexpr std::string_view name = "ScreenSize";
  static constexpr auto fields =
      std::tuple{json::field("width", &adb::ScreenSize::width), json::field("height", &adb::ScreenSize::height)};
};

template <>
struct json::Record<adb::Device> {
  using D = adb::Device;
  static constexpr std::string_view name = "Device";
  static constexpr auto fields = std::tuple{
      json::field("serial", &D::serial),
      json::field("hardwareSerial", &D::hardware_serial),
      json::field("state", &D::state),
      json::field("connection", &D::connection),
      json::field("model", &D::model),
      json::field("androidVersion", &D::android_version),
      json::field("sdk", &D::sdk),
      json::field("ip", &D::ip),
      json::field("port", &D::port),
      json::field("size", &D::size),
      json::field("alias", &D::alias),
      json::field("product", &D::product),
      json::field("lastSeen", &D::last_seen),
  };
};

}  // namespace velmaro
