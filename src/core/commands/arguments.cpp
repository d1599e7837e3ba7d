#include "core/commands/arguments.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/unicode.h"

namespace velmaro::commands {

namespace {

// The shortest decimal digits that read back to the same number, written out
// without an exponent (padded with zeros), with ".0" when there is no
// fraction: 5555.0, 0.1, 1e2 -> 100.0, 2^64 -> 18446744073709552000.0.
std::string float_text(double value) {
  if (!std::isfinite(value)) return fmt::format("{}", value);
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return fmt::format("{}", value);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // -d.ddde+XX
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exponent = std::stoi(std::string(sci.substr(e + 1)));
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

// A string as a debugging view shows it: in double quotes, with the quote, the
// backslash and control characters escaped; everything else as it is.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t c = 0;
    if (!next_code_point(text, pos, c)) {
      out += "\\u{fffd}";
      continue;
    }
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          out.append(text.substr(start, pos - start));
        }
    }
  }
  out += '"';
  return out;
}

template <class T>
Result<T> unsigned_in_range(const nlohmann::json& value, std::uint64_t max, std::string_view name) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > max) return invalid_value(value, name);
    return static_cast<T>(n);
  }
  if (value.is_number_integer()) return invalid_value(value, name);  // negative
  return invalid_type(value, name);
}

}  // namespace

std::string describe_found(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case nlohmann::json::value_t::string: return "string " + quoted_text(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::binary: return "byte array";
    case nlohmann::json::value_t::discarded: break;
  }
  return "null";
}

AppError invalid_type(const nlohmann::json& found, std::string_view expected) {
  return AppError::message(fmt::format("invalid type: {}, expected {}", describe_found(found), expected));
}

AppError invalid_value(const nlohmann::json& found, std::string_view expected) {
  return AppError::message(fmt::format("invalid value: {}, expected {}", describe_found(found), expected));
}

Result<std::string> text_from_value(const nlohmann::json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<bool> bool_from_value(const nlohmann::json& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

Result<std::uint64_t> whole_number_from_value(const nlohmann::json& value) {
  return unsigned_in_range<std::uint64_t>(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Result<std::uint16_t> port_from_value(const nlohmann::json& value) {
  return unsigned_in_range<std::uint16_t>(value, 65535, "u16");
}

Result<std::int32_t> int32_from_value(const nlohmann::json& value) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) return invalid_value(value, "i32");
    return static_cast<std::int32_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n < lo || n > hi) return invalid_value(value, "i32");
    return static_cast<std::int32_t>(n);
  }
  return invalid_type(value, "i32");
}

Result<std::vector<std::string>> text_list_from_value(const nlohmann::json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    auto text = text_from_value(element);
    if (!text) return std::move(text).error();
    out.push_back(std::move(*text));
  }
  return out;
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string state_not_managed_text(std::string_view field, std::string_view command) {
  return fmt::format("state not managed for field `{}` on command `{}`", field, command);
}

std::string not_a_window_text(std::string_view command) {
  return fmt::format("command `{}` was not called from a window", command);
}

std::string command_not_found_error(std::string_view name) {
  return app_error_to_invoke_error(AppError::message(fmt::format("Command {} not found", name)));
}

}  // namespace velmaro::commands
