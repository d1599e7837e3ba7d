#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/codec.h"
#include "core/result.h"

// Reading one argument and the calling convention's texts. Every argument
// kind (text, numbers, ports, true or false, lists, any value, and the
// program's own records and enumerations) is read from the payload the shell
// parsed by the one JSON layer, so its reason texts are the reading rules'
// ("invalid type: null, expected a string", "invalid value: integer `70000`,
// expected u16", ...). No reader converts between kinds.

namespace velmaro::inline core::commands {

// The value of type T in `value`, or the reason as an AppError::Message.
template <class T>
Result<T> argument_from_value(const nlohmann::json& value) {
  json::Parsed<T> parsed = json::from_value<T>(value);
  if (!parsed) return AppError::message(parsed.error());
  return std::move(parsed).value();
}

std::string missing_key_reason(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
std::string state_not_managed_text(std::string_view field, std::string_view command);
std::string not_a_window_text(std::string_view command);
// The error value of an unknown name: "Command {} not found" as a JSON string.
std::string command_not_found_error(std::string_view name);

}  // namespace velmaro::core::commands
