/*
 * Turns an AppError into text: a prefixed message for the user, a case name with quoted content
 * for diagnostics, and a JSON string for the command boundary.
 */
#include "core/app_error.h"

#include <nlohmann/json.hpp>

#include "core/unicode.h"

namespace velmaro::inline core {

namespace {
const char* kind_name(AppError::Kind kind) {
  switch (kind) {
    case AppError::Kind::Message: return "Message";
    case AppError::Kind::Io: return "Io";
    case AppError::Kind::Json: return "Json";
    case AppError::Kind::NotFound: return "NotFound";
    case AppError::Kind::Timeout: return "Timeout";
    case AppError::Kind::CommandFailed: return "CommandFailed";
    case AppError::Kind::Shell: return "Shell";
    case AppError::Kind::Clipboard: return "Clipboard";
  }
  // Reached only by a value outside the enumerators; without a default label, the compiler can
  // warn when a new kind is not handled.
  return "Message";
}
}  // namespace

std::string AppError::display() const {
  switch (kind_) {
    case Kind::Message: return text_;
    case Kind::Io: return "I/O error: " + text_;
    case Kind::Json: return "JSON error: " + text_;
    case Kind::NotFound: return "Not found: " + text_;
    case Kind::Timeout: return "Timed out: " + text_;
    case Kind::CommandFailed: return "Command failed: " + text_;
    case Kind::Shell: return "GTK error: " + text_;
    case Kind::Clipboard: return "Clipboard error: " + text_;
  }
  return text_;
}

std::string AppError::debug() const {
  return std::string(kind_name(kind_)) + "(" + nlohmann::json(text_).dump() + ")";
}

AppError command_output_error(CommandOutput output) {
  std::string_view detail = trim_white_space(output.stderr_text);
  // Falls back to standard output when standard error is blank. `detail` is a view into `output`,
  // so it is copied into the message before the function returns.
  if (detail.empty()) detail = trim_white_space(output.stdout_text);
  return AppError::command_failed(output.command + ": " + std::string(detail));
}

std::string app_error_to_invoke_error(AppError error) {
  // The replace handler turns invalid UTF-8, which command output may contain, into U+FFFD; the
  // default handler would throw instead.
  return nlohmann::json(error.display()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velmaro::core
