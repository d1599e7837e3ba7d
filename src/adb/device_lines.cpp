#include "adb/device_lines.h"

#include <limits>

#include "core/unicode.h"

namespace velmaro::adb {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::vector<std::string_view> split_white_space(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  std::size_t token_start = std::string_view::npos;
  while (pos < line.size()) {
    std::size_t at = pos;
    char32_t c = 0;
    next_code_point(line, pos, c);
    if (is_white_space(c)) {
      if (token_start != std::string_view::npos) {
        tokens.push_back(line.substr(token_start, at - token_start));
        token_start = std::string_view::npos;
      }
    } else if (token_start == std::string_view::npos) {
      token_start = at;
    }
  }
  if (token_start != std::string_view::npos) tokens.push_back(line.substr(token_start));
  return tokens;
}

namespace {

template <typename T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<T>::max()) return std::nullopt;
  }
  return static_cast<T>(value);
}

}  // namespace

std::string_view connection_kind_word(ConnectionKind kind) {
  switch (kind) {
    case ConnectionKind::Usb: return "usb";
    case ConnectionKind::Wifi: return "wifi";
    case ConnectionKind::Emulator: return "emulator";
    case ConnectionKind::Unknown: break;
  }
  return "unknown";
}

// List of devices attached
// * daemon not running; starting now at tcp:5037
// emulator-5554          device product:sdk_gphone64_x86_64 model:sdk_gphone64_x86_64 device:emu64xa transport_id:1
// 0123456789ABCDEF       no permissions (user in plugdev group; are your udev rules wrong?); see [...] usb:1-2
std::vector<AdbDeviceLine> parse_adb_devices(std::string_view text) {
  std::vector<AdbDeviceLine> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view line = trim_white_space(raw);
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;

    // adb's heading, its daemon start-up notes and its version-mismatch notes are not devices.
    if (line.empty() || starts_with(line, "List of devices") || starts_with(line, "*") ||
        starts_with(line, "adb server")) {
      continue;
    }
    auto tokens = split_white_space(line);
    if (tokens.size() < 2) continue;

    AdbDeviceLine entry;
    entry.serial = std::string(tokens[0]);
    entry.state = std::string(tokens[1]);
    if (tokens[1] == "no" && tokens.size() > 2 && tokens[2] == "permissions") entry.state = "no permissions";
    for (std::size_t i = 2; i < tokens.size(); ++i) {
      auto colon = tokens[i].find(':');
      if (colon == std::string_view::npos) continue;
      entry.properties[std::string(tokens[i].substr(0, colon))] = std::string(tokens[i].substr(colon + 1));
    }
    lines.push_back(std::move(entry));
  }
  return lines;
}

bool is_mdns_serial(std::string_view serial) {
  return serial.find("._adb-tls-connect._tcp") != std::string_view::npos ||
         serial.find("._adb._tcp") != std::string_view::npos;
}

ConnectionKind connection_kind(const AdbDeviceLine& line) {
  if (starts_with(line.serial, "emulator-")) return ConnectionKind::Emulator;
  if (line.serial.find(':') != std::string::npos) return ConnectionKind::Wifi;
  // A connection adb made from an mDNS announcement is wireless although its name has no port;
  // counting it as USB would have automatic Wi-Fi switch a device that is already on Wi-Fi.
  if (is_mdns_serial(line.serial)) return ConnectionKind::Wifi;
  if (line.properties.count("usb") != 0) return ConnectionKind::Usb;
  if (line.state == "device" || line.state == "unauthorized") return ConnectionKind::Usb;
  return ConnectionKind::Unknown;
}

std::optional<SerialAddress> address_from_serial(std::string_view serial) {
  auto colon = serial.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return SerialAddress{std::string(serial.substr(0, colon)), parse_u16_decimal(serial.substr(colon + 1))};
}

std::optional<std::string> line_model(const AdbDeviceLine& line) {
  auto it = line.properties.find("model");
  if (it == line.properties.end()) return std::nullopt;
  std::string model = it->second;
  for (char& c : model) {
    if (c == '_') c = ' ';
  }
  return model;
}

std::optional<std::string> line_product(const AdbDeviceLine& line) {
  if (auto it = line.properties.find("product"); it != line.properties.end()) return it->second;
  if (auto it = line.properties.find("device"); it != line.properties.end()) return it->second;
  return std::nullopt;
}

std::optional<std::string> normalize_hardware_serial(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  std::string_view trimmed = trim_white_space(*raw);
  if (trimmed.empty()) return std::nullopt;
  auto equals_ignoring_case = [&](std::string_view word) {
    if (trimmed.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = trimmed[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  if (equals_ignoring_case("none") || equals_ignoring_case("unknown")) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) { return parse_unsigned<std::uint32_t>(text); }
std::optional<std::uint16_t> parse_u16_decimal(std::string_view text) { return parse_unsigned<std::uint16_t>(text); }

std::string device_json(const Device& device) { return json::to_compact(device); }

std::string device_list_json(const std::vector<Device>& devices) { return json::to_compact(devices); }

}  // namespace velmaro::adb
