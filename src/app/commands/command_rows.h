#pragma once

// What each command file adds to the one command table: its rows, built with
// `sync_command` / `async_command` (core/commands/command_entry.h), in the
// table's order. Each subsystem's rows are compiled in its own file, so the
// table itself stays a short list of these calls.

#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "core/commands/command_entry.h"

namespace velmaro::inline app {

// `state`: the managed AppState.
struct State {
  using value_type = std::shared_ptr<AppState>;
  std::string describe() const { return "state"; }
  Result<value_type> supply(CommandCall& call) const;
};

void add_core_commands(std::vector<CommandRow>& rows);
void add_config_commands(std::vector<CommandRow>& rows);
void add_admin_commands(std::vector<CommandRow>& rows);
void add_preset_commands(std::vector<CommandRow>& rows);
void add_adb_commands(std::vector<CommandRow>& rows);
void add_wireless_commands(std::vector<CommandRow>& rows);
void add_engine_commands(std::vector<CommandRow>& rows);
void add_session_commands(std::vector<CommandRow>& rows);
void add_device_ops_commands(std::vector<CommandRow>& rows);
void add_keymap_commands(std::vector<CommandRow>& rows);
void add_tailscale_commands(std::vector<CommandRow>& rows);
void add_toolbar_commands(std::vector<CommandRow>& rows);
void add_relay_commands(std::vector<CommandRow>& rows);

}  // namespace velmaro::app
