/*
 * Holds the plain values that the status reader fills and the bridges report, and ties each one to
 * its JSON form. The structs own their data and compare member by member. The Record
 * specialisations below pair every JSON key with a member pointer, so a struct member and its
 * entry must be changed together.
 */
#pragma once

// The records of the Tailscale status and of the bridges, as the page reads
// them (compact JSON, members in this order, missing texts as null).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json/json.h"

namespace velmaro::remote::tailscale {

// One entry of the report's peer table: id is the entry's key there, and the optional texts are
// none when the report lacks them or gives another type.
struct TailscalePeer {
  std::string id;
  std::optional<std::string> host_name;
  std::optional<std::string> dns_name;
  std::optional<std::string> ipv4;
  std::optional<std::string> os;
  bool online = false;
  bool is_shared = false;
  friend bool operator==(const TailscalePeer&, const TailscalePeer&) = default;
};

// The default value means that no tool was found. With installed set and running false,
// backend_state holds either the tool's own state or the text of a failed or unreadable run.
struct TailscaleStatus {
  bool installed = false;
  bool running = false;
  std::string backend_state;
  std::optional<std::string> self_ip;
  std::optional<std::string> self_host_name;
  std::vector<TailscalePeer> peers;
  friend bool operator==(const TailscaleStatus&, const TailscaleStatus&) = default;
};

// Where a bridge forwards: a host (address or name) and a port.
struct BridgeTarget {
  std::string host;
  std::uint16_t port = 0;
  friend bool operator==(const BridgeTarget&, const BridgeTarget&) = default;
};

// Equality covers active_connections as well, so two snapshots of one bridge differ as soon as a
// connection opens or closes.
struct BridgeStatus {
  bool active = false;
  std::uint16_t listen_port = 0;
  std::optional<std::string> target_ip;
  std::optional<std::string> target_host;
  std::optional<std::uint16_t> target_port;
  std::uint64_t active_connections = 0;
  std::optional<std::string> last_error;
  friend bool operator==(const BridgeStatus&, const BridgeStatus&) = default;
};

// The reply of the bridge list commands: {"bridges": [...]}, by listen port.
struct BridgeList {
  std::vector<BridgeStatus> bridges;
};

}  // namespace velmaro::remote::tailscale

namespace velmaro {

// A specialisation has to stand in a namespace that encloses its template, hence the return to
// velmaro. The quoted keys are what the page reads; renaming a C++ member leaves the JSON as it
// was, while editing a key changes it.
template <>
struct json::Record<remote::tailscale::TailscalePeer> {
  using C = remote::tailscale::TailscalePeer;
  static constexpr std::string_view name = "TailscalePeer";
  static constexpr auto fields = std::tuple{
      json::field("id", &C::id),           json::field("hostName", &C::host_name), json::field("dnsName", &C::dns_name),
      json::field("ipv4", &C::ipv4),       json::field("os", &C::os),              json::field("online", &C::online),
      json::field("isShared", &C::is_shared),
  };
};

// Its peers member is a vector of TailscalePeer, so the elements rely on the Record above.
template <>
struct json::Record<remote::tailscale::TailscaleStatus> {
  using C = remote::tailscale::TailscaleStatus;
  static constexpr std::string_view name = "TailscaleStatus";
  static constexpr auto fields = std::tuple{
      json::field("installed", &C::installed),
      json::field("running", &C::running),
      json::field("backendState", &C::backend_state),
      json::field("selfIp", &C::self_ip),
      json::field("selfHostName", &C::self_host_name),
      json::field("peers", &C::peers),
  };
};

template <>
struct json::Record<remote::tailscale::BridgeStatus> {
  using C = remote::tailscale::BridgeStatus;
  static constexpr std::string_view name = "BridgeStatus";
  static constexpr auto fields = std::tuple{
      json::field("active", &C::active),
      json::field("listenPort", &C::listen_port),
      json::field("targetIp", &C::target_ip),
      json::field("targetHost", &C::target_host),
      json::field("targetPort", &C::target_port),
      json::field("activeConnections", &C::active_connections),
      json::field("lastError", &C::last_error),
  };
};

template <>
struct json::Record<remote::tailscale::BridgeList> {
  using C = remote::tailscale::BridgeList;
  static constexpr std::string_view name = "BridgeList";
  static constexpr auto fields = std::tuple{json::field("bridges", &C::bridges)};
};

}  // namespace velmaro
