#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

// Readers of the plain argument kinds (text, true or false, whole numbers,
// ports, 32-bit integers, lists of texts), from the payload as the shell parsed
// it. Each gives the value or, as an AppError::Message, the reading rules'
// reason text, which the calling convention wraps in its "invalid args" text.
// No reader converts between kinds: no number from a string, no boolean from 0.

namespace velmaro::commands {

// How a reason text names what was found: "null", "boolean `true`",
// "integer `-1`", "floating point `5555.0`", "string \"x\"", "sequence", "map".
std::string describe_found(const nlohmann::json& value);

// "invalid type: {found}, expected {expected}"
AppError invalid_type(const nlohmann::json& found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
AppError invalid_value(const nlohmann::json& found, std::string_view expected);

Result<std::string> text_from_value(const nlohmann::json& value);
Result<bool> bool_from_value(const nlohmann::json& value);
// 0 to 2^64-1.
Result<std::uint64_t> whole_number_from_value(const nlohmann::json& value);
// 0 to 65535.
Result<std::uint16_t> port_from_value(const nlohmann::json& value);
Result<std::int32_t> int32_from_value(const nlohmann::json& value);
// An array of strings; the first element that is not one decides the reason.
Result<std::vector<std::string>> text_list_from_value(const nlohmann::json& value);

// The calling convention's texts.
std::string missing_key_reason(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
std::string state_not_managed_text(std::string_view field, std::string_view command);
std::string not_a_window_text(std::string_view command);
// The error value of an unknown name: "Command {} not found" as a JSON string.
std::string command_not_found_error(std::string_view name);

}  // namespace velmaro::commands
