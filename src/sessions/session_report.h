#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The texts of a session's exit report: pure, table-tested.

namespace velmaro::inline sessions {

// The short account of a failed session: up to three lines of its output
// (the error-like ones nearest the end, else the last ones), joined by " | ",
// at most 800 characters and then "…"; none when nothing but white space was
// printed. Standard error counts when it holds any text, else standard output.
std::optional<std::string> summarize_exit_output(const std::vector<std::string>& stderr_lines,
                                                 const std::vector<std::string>& stdout_lines);

// Whether the ASCII-lower-cased line holds "error", "failed", "could not" or "unable".
bool is_error_like_line(std::string_view line);

// The argument list as ["a", "b \"c\""]: each argument quoted, with quotes,
// backslashes and control characters escaped.
std::string debug_argument_list(const std::vector<std::string>& args);

std::string join_lines(const std::vector<std::string>& lines, std::string_view separator);

}  // namespace velmaro::sessions
