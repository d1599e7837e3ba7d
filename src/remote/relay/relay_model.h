#pragma once

// The relay service's records, the base-URL rule, the last relay URL and the
// texts that relay log lines and stream events are made of. No I/O.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/commands/reply_types.h"
#include "core/json/codec.h"
#include "core/result.h"

namespace velmaro::remote::relay {

using velmaro::RelayHealth;

// One agent paired with the service; passed on uninterpreted.
struct RelayDevice {
  std::string id;
  std::string name;
  std::optional<std::string> serial;
  std::optional<std::string> mode;
  std::optional<std::string> agent_token;
  std::optional<std::string> paired_at;
  std::optional<std::string> last_seen;
  bool online = false;
};

struct PairResponse {
  bool ok = false;
  RelayDevice device;
};

struct DevicesResponse {
  bool ok = false;
  std::vector<RelayDevice> devices;
};

struct RemoveResponse {
  bool ok = false;
  bool removed = false;
};

// The relay base URL from what the user typed: trimmed, trailing "/" removed,
// "https://" put in front unless it begins with "http://" or "https://".
Result<std::string> normalize_relay_url(std::string_view typed);

// The process-wide last relay URL (empty at start, never saved).
std::optional<std::string> last_relay_url();
void set_last_relay_url(std::string url);

// A URL split for a connect: the scheme as written, the host (without the
// brackets of an IPv6 address), the port ("" when none) and the target
// (path and query, "/" when empty). Userinfo and fragment are dropped.
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
  std::string target;
};
Result<UrlParts> split_url(std::string_view url);

// "Some(\"text\")" or "None", the text quoted with backslash escapes.
std::string debug_option(const std::optional<std::string>& text);
// A text as a double-quoted string with backslash escapes.
std::string debug_quoted(std::string_view text);

// The first `count` Unicode scalar values of `text` (invalid bytes count one each).
std::string first_chars(std::string_view text, std::size_t count);
// Number of Unicode scalar values in `text`.
std::size_t char_count(std::string_view text);

// The close frame of a server's close message as the relay log writes it:
// "None" without a code, else "Some((Normal, \"reason\"))".
std::string close_frame_text(std::optional<std::uint16_t> code, std::string_view reason);

// "wss://…" for "https://…", "ws://…" for "http://…", else unchanged; then
// "/ws/client?deviceId=" and the percent-encoded id.
std::string stream_url(std::string_view base_url, std::string_view device_id);

// "device={}" or "device={} serial={}" with the trimmed serial.
std::string stream_label(std::string_view device_id, const std::optional<std::string>& serial);

// The relay log's form of an input payload text (compact JSON): a `text`
// member, whatever the action, is written as its length only, after the other
// members: `{"action":"text","type":"input"} text=<6 chars>`; a `text` deeper
// inside becomes "<N chars>" in place; a payload that is not JSON is written
// as its length. Any other payload is unchanged.
std::string redact_input_text(std::string_view payload);

}  // namespace velmaro::remote::relay

namespace velmaro::json {

template <>
struct Record<remote::relay::RelayDevice> {
  using D = remote::relay::RelayDevice;
  static constexpr std::string_view name = "RelayDevice";
  static constexpr auto fields = std::tuple{
      field("id", &D::id),           field("name", &D::name),
      field("serial", &D::serial),   field("mode", &D::mode),
      field("agentToken", &D::agent_token), field("pairedAt", &D::paired_at),
      field("lastSeen", &D::last_seen),     field("online", &D::online)};
};

template <>
struct Record<remote::relay::PairResponse> {
  using R = remote::relay::PairResponse;
  static constexpr std::string_view name = "PairResponse";
  static constexpr auto fields = std::tuple{required("ok", &R::ok), required("device", &R::device)};
};

template <>
struct Record<remote::relay::DevicesResponse> {
  using R = remote::relay::DevicesResponse;
  static constexpr std::string_view name = "DevicesResponse";
  static constexpr auto fields = std::tuple{field("ok", &R::ok), required("devices", &R::devices)};
};

template <>
struct Record<remote::relay::RemoveResponse> {
  using R = remote::relay::RemoveResponse;
  static constexpr std::string_view name = "RemoveResponse";
  static constexpr auto fields = std::tuple{required("ok", &R::ok), required("removed", &R::removed)};
};

}  // namespace velmaro::json
