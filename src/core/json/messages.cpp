#include "core/json/messages.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/writer.h"
#include "core/unicode.h"

namespace velmaro::json {

std::string found_null() { return "null"; }
std::string found_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }
std::string found_unsigned(std::uint64_t value) { return fmt::format("integer `{}`", value); }
std::string found_signed(std::int64_t value) { return fmt::format("integer `{}`", value); }
std::string found_float(double value) { return fmt::format("floating point `{}`", format_f64(value)); }
std::string found_string(std::string_view value) { return "string " + debug_quoted(value); }
std::string found_sequence() { return "sequence"; }
std::string found_map() { return "map"; }

std::string found_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned: return found_unsigned(n.u);
    case Number::Kind::Signed: return found_signed(n.i);
    case Number::Kind::Float: return found_float(n.f);
  }
  return {};
}

std::string found_value(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
    case T::discarded: return found_null();
    case T::boolean: return found_bool(value.get<bool>());
    case T::number_unsigned: return found_unsigned(value.get<std::uint64_t>());
    case T::number_integer: {
      auto i = value.get<std::int64_t>();
      return i >= 0 ? found_unsigned(static_cast<std::uint64_t>(i)) : found_signed(i);
    }
    case T::number_float: return found_float(value.get<double>());
    case T::string: return found_string(value.get_ref<const std::string&>());
    case T::array: return found_sequence();
    case T::object: return found_map();
    case T::binary: return "bytes";
  }
  return {};
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

std::string one_of(std::span<const std::string_view> names) {
  if (names.empty()) return "there are no variants";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  return fmt::format("unknown variant `{}`, expected {}", name, one_of(names));
}

std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t start = pos;
    char32_t c = 0;
    if (!next_code_point(s, pos, c)) {
      out += "\\u{fffd}";
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          out.append(s.substr(start, pos - start));
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace velmaro::json
