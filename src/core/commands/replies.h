#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

// Reply writers: a command's value as one compact JSON text (no blanks, no
// line breaks, members in the type's declared order, absent values as null,
// texts escaped as JSON requires and otherwise written as they are in UTF-8).
//
// A reply type is written by an overload of `to_reply_json` declared beside the
// type, in the type's namespace (found by argument-dependent lookup), e.g.
//   std::string to_reply_json(const AppConfig& config);
// Lists and optional values of such a type are then written by the templates
// below.

namespace velmaro {

// Compact text of a JSON value; invalid UTF-8 in a text becomes U+FFFD.
std::string compact_json(const nlohmann::json& value);
std::string compact_json(const nlohmann::ordered_json& value);

// A command that returns nothing answers the four characters null.
std::string to_reply_json(Unit);
std::string to_reply_json(std::string_view text);
inline std::string to_reply_json(const std::string& text) { return to_reply_json(std::string_view(text)); }
inline std::string to_reply_json(const char* text) { return to_reply_json(std::string_view(text)); }
std::string to_reply_json(bool value);
std::string to_reply_json(const nlohmann::json& value);
std::string to_reply_json(const nlohmann::ordered_json& value);

template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string to_reply_json(T value) {
  return std::to_string(value);
}

template <class T>
std::string to_reply_json(const std::optional<T>& value) {
  if (!value) return "null";
  return to_reply_json(*value);
}

template <class T>
std::string to_reply_json(const std::vector<T>& list) {
  std::string out;
  out.reserve(128);
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    out += to_reply_json(list[i]);
  }
  out += ']';
  return out;
}

}  // namespace velmaro
