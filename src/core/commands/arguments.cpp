#include "core/commands/arguments.h"

#include <fmt/format.h>

namespace velmaro::inline core::commands {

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

}  // namespace velmaro::core::commands
