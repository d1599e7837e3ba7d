#include "remote/tailscale/bridge_rules.h"

#include <boost/asio/error.hpp>
#include <fmt/format.h>

#include "core/unicode.h"

namespace velmaro::remote::tailscale {

namespace {

namespace ip = boost::asio::ip;

bool is_ipv6_text(std::string_view text) {
  boost::system::error_code ec;
  ip::make_address_v6(text, ec);
  return !ec;
}

// Digits with an optional leading "+"; the value, capped above 65535.
std::optional<std::uint32_t> port_digits(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(c - '0'), 70000);
  }
  return value;
}

}  // namespace

std::optional<BridgeTarget> parse_host_port(std::string_view text) {
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    const std::string_view host = text.substr(1, close - 1);
    const auto port = port_digits(text.substr(close + 2));
    if (host.empty() || !port || *port > 65535) return std::nullopt;
    return BridgeTarget{std::string(host), static_cast<std::uint16_t>(*port)};
  }
  if (is_ipv6_text(text)) return std::nullopt;
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  // An IPv6 address and a port without brackets: no split (see below).
  if (is_ipv6_text(text.substr(0, colon))) return std::nullopt;
  const auto port = port_digits(text.substr(colon + 1));
  if (!port || *port > 65535) return std::nullopt;
  return BridgeTarget{std::string(text.substr(0, colon)), static_cast<std::uint16_t>(*port)};
}

Result<BridgeTarget> bridge_target_from_text(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return AppError::message(std::string(kTargetRequiredText));
  if (auto target = parse_host_port(trimmed)) {
    if (target->port == 0) return AppError::message(std::string(kTargetPortText));
    return *target;
  }
  // An IPv6 address, ":" and digits: "::1:8080" is both an address on 5555
  // and [::1]:8080, so a port needs the brackets.
  if (const std::size_t colon = trimmed.rfind(':'); colon != std::string_view::npos && colon > 0) {
    const std::string_view head = trimmed.substr(0, colon);
    if (is_ipv6_text(head) && port_digits(trimmed.substr(colon + 1))) {
      return AppError::message(fmt::format(
          "An IPv6 target with a port must be written in brackets, as [{}]:{} — \"{}\" could also be read as one "
          "address on port {}",
          head, trimmed.substr(colon + 1), trimmed, kDefaultAdbPort));
    }
  }
  // A bracketed address without a port.
  if (trimmed.size() > 2 && trimmed.front() == '[' && trimmed.back() == ']' &&
      is_ipv6_text(trimmed.substr(1, trimmed.size() - 2))) {
    return BridgeTarget{std::string(trimmed.substr(1, trimmed.size() - 2)), kDefaultAdbPort};
  }
  if (!is_ipv6_text(trimmed)) {
    const std::size_t colon = trimmed.rfind(':');
    if (colon != std::string_view::npos && colon > 0 && port_digits(trimmed.substr(colon + 1))) {
      return AppError::message(std::string(kTargetPortText));
    }
  }
  return BridgeTarget{std::string(trimmed), kDefaultAdbPort};
}

bool is_tailnet_address(const ip::address& address) {
  if (address.is_v6()) {
    const ip::address_v6 v6 = address.to_v6();
    if (v6.is_v4_mapped()) return is_tailnet_address(ip::make_address_v4(ip::v4_mapped, v6));
    const auto bytes = v6.to_bytes();
    return bytes[0] == 0xfd && bytes[1] == 0x7a && bytes[2] == 0x11 && bytes[3] == 0x5c && bytes[4] == 0xa1 &&
           bytes[5] == 0xe0;
  }
  const auto bytes = address.to_v4().to_bytes();
  return bytes[0] == 100 && (bytes[1] & 0xc0) == 64;
}

std::string target_text(std::string_view host, std::uint16_t port) {
  if (host.find(':') != std::string_view::npos) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

std::string describe_bridge_connect_error(const BridgeTarget& target, const boost::system::error_code& error) {
  const std::string address = target_text(target.host, target.port);
  if (error == boost::asio::error::connection_refused) {
    return fmt::format(
        "Connection to {} was refused — the device is reachable but nothing is listening on port {}. Run `adb "
        "tcpip 5555` on it (or click the \"tcpip 5555\" button) and verify its IP address, then retry.",
        address, target.port);
  }
  if (error == boost::asio::error::timed_out || error == boost::asio::error::would_block ||
      error == boost::asio::error::try_again) {
    return fmt::format(
        "Connection to {} timed out — the device did not respond. Verify its Tailscale IP is correct and that it "
        "is online on the tailnet.",
        address);
  }
  return fmt::format("Could not reach {}: {}", address, error.message());
}

std::string duplicate_bridge_text(std::uint16_t port) {
  return fmt::format("This device is already bridged on port {} — stop it first to bridge elsewhere", port);
}

std::string bind_failed_text(std::string_view address, std::string_view error) {
  return fmt::format(
      "Could not bind {} — the port is already bound or restricted on this host (another process, a netsh "
      "portproxy rule, or an orphaned bridge)? ({})",
      address, error);
}

}  // namespace velmaro::remote::tailscale
