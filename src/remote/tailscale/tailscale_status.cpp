/*
 * Turns the tool's finished output into a TailscaleStatus. A successful run goes through the JSON
 * parser and then through small lookups that treat an absent or mistyped member alike; any other
 * run becomes a status that carries the error text. The lookups hand around pointers into the
 * parsed tree, and the status copies its texts out before that tree is destroyed.
 */
#include "remote/tailscale/tailscale_status.h"

#include <algorithm>
#include <charconv>

#include "core/json/json.h"
#include "core/text_sanitizers.h"
#include "core/unicode.h"

namespace velmaro::remote::tailscale {

namespace {

using nlohmann::json;

// Null in gives null out, so lookups can be nested without checks between them. The result points
// into the object and lives no longer than it does.
const json* member(const json* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const json* object, std::string_view key) {
  const json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// The range test runs after every digit, so a long run of digits stops before value can overflow:
// "2551" passes at 255 and fails at 2551. Leading zeros are accepted.
bool is_ipv4_part(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return false;
  unsigned value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return false;
  }
  return true;
}

bool is_tailnet_ipv4_text(std::string_view text) {
  if (text.size() < 4 || text.substr(0, 4) != "100.") return false;
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    if (!is_ipv4_part(text.substr(0, dot))) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// Shared when the tool says so, or when the peer's text UserID differs from
// ours; a numeric UserID on the peer never counts.
bool is_shared_peer(const json& peer, const json* self) {
  const json* sharee = member(&peer, "ShareeNode");
  if (sharee && sharee->is_boolean() && sharee->get<bool>()) return true;
  const json* peer_user = member(&peer, "UserID");
  const json* self_user = member(self, "UserID");
  if (!peer_user || !self_user || !peer_user->is_string()) return false;
  const std::string self_text = self_user->is_string() ? self_user->get<std::string>() : std::string();
  return peer_user->get<std::string>() != self_text;
}

TailscalePeer read_peer(const std::string& key, const json& peer, const json* self) {
  TailscalePeer out;
  out.id = key;
  out.host_name = text_member(&peer, "HostName");
  out.dns_name = text_member(&peer, "DNSName");
  // The report's DNS names end in the root dot: "pc.example." becomes "pc.example". A name made of
  // dots alone becomes empty, not none.
  if (out.dns_name) {
    const std::size_t end = out.dns_name->find_last_not_of('.');
    out.dns_name->resize(end == std::string::npos ? 0 : end + 1);
  }
  out.ipv4 = pick_tailnet_ipv4(member(&peer, "TailscaleIPs"));
  out.os = text_member(&peer, "OS");
  const json* online = member(&peer, "Online");
  out.online = online && online->is_boolean() && online->get<bool>();
  out.is_shared = is_shared_peer(peer, self);
  return out;
}

// The tool did run, so installed is set, while running keeps its default of false.
TailscaleStatus failed_status(std::string backend_state) {
  TailscaleStatus status;
  status.installed = true;
  status.backend_state = std::move(backend_state);
  return status;
}

}  // namespace

std::optional<std::string> pick_tailnet_ipv4(const json* ips) {
  if (!ips || !ips->is_array()) return std::nullopt;
  for (const auto& ip : *ips) {
    if (ip.is_string() && is_tailnet_ipv4_text(ip.get_ref<const std::string&>())) return ip.get<std::string>();
  }
  return std::nullopt;
}

Result<TailscaleStatus> parse_tailscale_status(std::string_view report) {
  auto parsed = velmaro::json::from_text<nlohmann::json>(report);
  if (!parsed.ok()) return AppError::json(parsed.error());
  const nlohmann::json& root = parsed.value();

  TailscaleStatus status;
  status.installed = true;
  const nlohmann::json* self = member(&root, "Self");
  if (self && !self->is_object()) self = nullptr;
  status.backend_state = text_member(&root, "BackendState").value_or("");
  // Compared exactly, case included; any other state counts as not running.
  status.running = status.backend_state == "Running";
  status.self_ip = pick_tailnet_ipv4(member(self, "TailscaleIPs"));
  status.self_host_name = text_member(self, "HostName");
  // nlohmann keeps object members sorted by key, byte by byte.
  if (const nlohmann::json* peers = member(&root, "Peer"); peers && peers->is_object()) {
    for (const auto& [key, peer] : peers->items()) status.peers.push_back(read_peer(key, peer, self));
  }
  return status;
}

TailscaleStatus not_installed_status() { return TailscaleStatus{}; }

TailscaleStatus status_from_output(const CommandOutput& output) {
  if (output.success) {
    auto status = parse_tailscale_status(output.stdout_text);
    if (status) return std::move(status).value();
    return failed_status("Unparseable: " + status.error().text());
  }
  // The second trim is needed because removing a control character can lay bare a space behind it:
  // "\x01 stopped" becomes " stopped" first.
  std::string message(trim_white_space(strip_control_chars(trim_white_space(output.stderr_text))));
  return failed_status(message.empty() ? std::string("Unknown") : std::move(message));
}

}  // namespace velmaro::remote::tailscale
