#include "core/commands/command_entry.h"

namespace velmaro::inline core::param {

Result<App::value_type> App::supply(CommandCall& call) const {
  // Set before the first request arrives; only an incomplete start lacks it.
  auto app = call.registry().app();
  if (!app) return AppError::message(commands::state_not_managed_text("app", call.command()));
  return app;
}

Result<Window::value_type> Window::supply(CommandCall& call) const {
  if (call.window().empty()) return AppError::message(commands::not_a_window_text(call.command()));
  return CallingWindow{call.window()};
}

}  // namespace velmaro::core::param
