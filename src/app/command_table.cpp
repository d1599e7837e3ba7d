// The one list of the program's commands: each subsystem's command file adds
// its rows (command_rows.h), in this order. A command is listed once its body
// exists.

#include "app/command_table.h"

#include "app/commands/command_rows.h"

namespace velmaro::inline app {

Result<State::value_type> State::supply(CommandCall& call) const {
  auto state = call.registry().find<AppState>();
  if (!state) return AppError::message(commands::state_not_managed_text("state", call.command()));
  return state;
}

const CommandTable& command_table() {
  static const CommandTable table([] {
    std::vector<CommandRow> rows;
    add_core_commands(rows);
    add_config_commands(rows);
    add_admin_commands(rows);
    add_preset_commands(rows);
    add_adb_commands(rows);
    add_wireless_commands(rows);
    add_engine_commands(rows);
    add_session_commands(rows);
    add_device_ops_commands(rows);
    add_keymap_commands(rows);
    add_tailscale_commands(rows);
    add_toolbar_commands(rows);
    add_relay_commands(rows);
    return rows;
  }());
  return table;
}

}  // namespace velmaro::app
