#pragma once

// The pure rules of the bridges: reading a target, the peer rule, and the
// texts that users and the bridge log see.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <boost/system/error_code.hpp>

#include <boost/asio/ip/address.hpp>

#include "core/result.h"
#include "remote/tailscale/tailscale_model.h"

namespace velmaro::remote::tailscale {

inline constexpr std::uint16_t kDefaultAdbPort = 5555;
inline constexpr std::uint16_t kFirstBridgePort = 5555;
inline constexpr std::size_t kMaxConnectionsPerBridge = 32;
inline constexpr std::size_t kCopyBufferSize = 8192;
// adb multiplexes every stream of a device on its one link and keeps reading
// it while any stream waits, so a side that takes nothing for a minute has
// stopped serving the link.
inline constexpr std::chrono::milliseconds kWriteStallLimit{60'000};
// adb sends nothing on an idle link (no ping, no TCP keepalive of its own), so
// an open adb link may be silent for as long as the user leaves the device
// alone; this only ends connections forgotten by a peer that is still up.
inline constexpr std::chrono::milliseconds kIdleLimit{2 * 60 * 60 * 1000};
// adb opens a link by sending its CNXN at once; a client silent this long
// after it connected is no adb link and gives its slot back.
inline constexpr std::chrono::milliseconds kOpeningLimit{60'000};
// TCP keepalive on both sockets: a peer that vanished is found in about two
// minutes (60 s idle, then 6 probes 10 s apart), whatever the other side does.
inline constexpr int kKeepAliveIdleSeconds = 60;
inline constexpr int kKeepAliveIntervalSeconds = 10;
inline constexpr int kKeepAliveProbes = 6;

inline constexpr std::string_view kTargetRequiredText = "Target IP address is required";
inline constexpr std::string_view kListenPortZeroText = "Listen port must be between 1 and 65535";
inline constexpr std::string_view kTargetPortText = "Target port must be between 1 and 65535";

// "host:port" split at the last ":" (the port digits with an optional "+",
// at most 65535; 0 accepted; the host not empty), "[v6]:port", or none. A bare
// IPv6 address has no port: none, never split inside or after the address.
std::optional<BridgeTarget> parse_host_port(std::string_view text);

// The target of a bridge start: trimmed; blank is kTargetRequiredText; a text
// without a port (a name, an IPv4 or a bare or bracketed IPv6 address) gets
// 5555; a text that is a host, ":" and digits out of 1..65535 is refused with
// kTargetPortText (such a host could never be reached); an IPv6 address with
// a port but no brackets ("::1:8080") is refused as ambiguous.
Result<BridgeTarget> bridge_target_from_text(std::string_view text);

// 100.64.0.0/10 or fd7a:115c:a1e0::/48, an IPv4-mapped IPv6 form read as its
// IPv4 address.
bool is_tailnet_address(const boost::asio::ip::address& address);

// Decides whether a connection from this source address is served.
using PeerRule = std::function<bool(const boost::asio::ip::address&)>;

// The text for `last_error` when the connect to `target` failed.
std::string describe_bridge_connect_error(const BridgeTarget& target, const boost::system::error_code& error);

// "host:port", with brackets around an IPv6 host.
std::string target_text(std::string_view host, std::uint16_t port);

std::string duplicate_bridge_text(std::uint16_t port);
std::string bind_failed_text(std::string_view address, std::string_view error);

}  // namespace velmaro::remote::tailscale
