#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/json/text_reader.h"

// The content error texts of every reader, and how they describe the value
// they found ("integer `5`", "string \"abc\"", "sequence", …).

namespace velmaro::json {

std::string found_null();
std::string found_bool(bool value);
std::string found_unsigned(std::uint64_t value);
std::string found_signed(std::int64_t value);
std::string found_float(double value);   // "floating point `5555.0`"
std::string found_string(std::string_view value);
std::string found_sequence();
std::string found_map();
std::string found_number(const Number& n);
std::string found_value(const nlohmann::json& value);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown variant `{}`, expected {}" with the names as one_of() writes them.
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

// The text of `s` between double quotes, with quotes, backslashes and
// control characters escaped (\t \r \n \0, others as \u{1b}).
std::string debug_quoted(std::string_view s);

}  // namespace velmaro::json
