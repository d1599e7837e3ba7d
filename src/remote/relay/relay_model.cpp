#include "remote/relay/relay_model.h"

#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/text_sanitizers.h"
#include "core/unicode.h"

namespace velmaro::remote::relay {

namespace {

std::mutex last_url_mutex;
std::optional<std::string> last_url;

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

Result<std::string> normalize_relay_url(std::string_view typed) {
  std::string_view text = trim_white_space(typed);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.empty()) return AppError::message("Relay URL must not be empty");
  std::string candidate(text);
  if (!starts_with(candidate, "http://") && !starts_with(candidate, "https://")) candidate = "https://" + candidate;
  auto first = candidate.find("://");
  if (first != std::string::npos && candidate.compare(first + 3, 3, "://") == 0) {
    return AppError::message("Invalid relay URL: " + candidate);
  }
  return candidate;
}

Result<UrlParts> split_url(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return AppError::message("relative URL without a base");
  UrlParts parts;
  parts.scheme = std::string(url.substr(0, sep));
  for (char c : parts.scheme) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
          c == '.')) {
      return AppError::message("invalid URL scheme");
    }
  }
  std::string_view rest = url.substr(sep + 3);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
  parts.target = tail.empty() ? "/" : (tail.front() == '?' ? "/" + std::string(tail) : std::string(tail));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return AppError::message("invalid IPv6 address");
    parts.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return AppError::message("invalid port number");
      port = after.substr(1);
    }
  } else {
    auto colon = authority.rfind(':');
    parts.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (parts.host.empty()) return AppError::message("empty host");
  if (!port.empty()) {
    unsigned value = 0;
    for (char c : port) {
      if (c < '0' || c > '9' || (value = value * 10 + static_cast<unsigned>(c - '0')) > 65535) {
        return AppError::message("invalid port number");
      }
    }
    parts.port = std::string(port);
  }
  return parts;
}

std::optional<std::string> last_relay_url() {
  std::lock_guard lock(last_url_mutex);
  return last_url;
}

void set_last_relay_url(std::string url) {
  std::lock_guard lock(last_url_mutex);
  last_url = std::move(url);
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = 0;
    std::size_t start = pos;
    if (!next_code_point(text, pos, c)) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[start]));
      pos = start + 1;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        else out.append(text.substr(start, pos - start));
    }
  }
  return out + "\"";
}

std::string debug_option(const std::optional<std::string>& text) {
  return text ? "Some(" + debug_quoted(*text) + ")" : std::string("None");
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
    char32_t c = 0;
    std::size_t start = pos;
    if (!next_code_point(text, pos, c)) pos = start + 1;
  }
  return std::string(text.substr(0, pos));
}

std::size_t char_count(std::string_view text) {
  std::size_t pos = 0;
  std::size_t n = 0;
  while (pos < text.size()) {
    char32_t c = 0;
    std::size_t start = pos;
    if (!next_code_point(text, pos, c)) pos = start + 1;
    ++n;
  }
  return n;
}

std::string close_frame_text(std::optional<std::uint16_t> code, std::string_view reason) {
  if (!code) return "None";
  std::string name;
  switch (*code) {
    case 1000: name = "Normal"; break;
    case 1001: name = "Away"; break;
    case 1002: name = "Protocol"; break;
    case 1003: name = "Unsupported"; break;
    case 1005: name = "Status"; break;
    case 1006: name = "Abnormal"; break;
    case 1007: name = "Invalid"; break;
    case 1008: name = "Policy"; break;
    case 1009: name = "Size"; break;
    case 1010: name = "Extension"; break;
    case 1011: name = "Error"; break;
    case 1012: name = "Restart"; break;
    case 1013: name = "Again"; break;
    case 1015: name = "Tls"; break;
    default: {
      unsigned c = *code;
      const char* kind = c >= 1000 && c < 3000 ? "Reserved" : c >= 3000 && c < 4000 ? "Iana"
                         : c >= 4000 && c < 5000 ? "Library" : "Bad";
      name = fmt::format("{}({})", kind, c);
    }
  }
  return fmt::format("Some(({}, {}))", name, debug_quoted(reason));
}

std::string stream_url(std::string_view base_url, std::string_view device_id) {
  std::string base;
  if (starts_with(base_url, "https://")) base = "wss://" + std::string(base_url.substr(8));
  else if (starts_with(base_url, "http://")) base = "ws://" + std::string(base_url.substr(7));
  else base = std::string(base_url);
  return base + "/ws/client?deviceId=" + percent_encode_component(device_id);
}

std::string stream_label(std::string_view device_id, const std::optional<std::string>& serial) {
  if (serial) {
    auto trimmed = trim_white_space(*serial);
    if (!trimmed.empty()) return fmt::format("device={} serial={}", device_id, trimmed);
  }
  return fmt::format("device={}", device_id);
}

namespace {

// The length of a `text` member: characters of a string, else of its JSON.
std::size_t text_member_length(const nlohmann::json& value) {
  return value.is_string() ? char_count(value.get_ref<const std::string&>()) : char_count(value.dump());
}

// Inside the payload every `text` member becomes "<N chars>".
void redact_nested(nlohmann::json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it.key() == "text") *it = fmt::format("<{} chars>", text_member_length(*it));
      else redact_nested(*it);
    }
  } else if (value.is_array()) {
    for (auto& item : value) redact_nested(item);
  }
}

}  // namespace

std::string redact_input_text(std::string_view payload) {
  auto value = nlohmann::json::parse(payload, nullptr, false);
  if (value.is_discarded()) return fmt::format("<{} chars that are not JSON>", char_count(payload));
  if (!value.is_object()) {
    redact_nested(value);
    return value.dump();
  }
  auto text = value.find("text");
  std::optional<std::size_t> count;
  if (text != value.end()) {
    count = text_member_length(*text);
    value.erase(text);
  }
  redact_nested(value);
  if (!count) return value.dump();
  return fmt::format("{} text=<{} chars>", value.dump(), *count);
}

}  // namespace velmaro::remote::relay
