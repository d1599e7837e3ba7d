#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::inline core {

// The display form of one argument: "" for an empty text; wrapped in double
// quotes (inner double quotes as \") when it holds white space, a double quote
// or an apostrophe; otherwise unchanged. For people only, never for a shell.
std::string quote_display_arg(std::string_view arg);

// The program and its arguments, each through `quote_display_arg`, joined by
// one blank. Used in logs, error texts and the scrcpy command preview.
std::string display_command_line(std::string_view program, std::span<const std::string> args);
std::string display_command_line(std::string_view program, std::initializer_list<std::string_view> args);

}  // namespace velmaro::core
