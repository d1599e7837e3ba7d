#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "config/app_config.h"
#include "core/result.h"

// The admin commands: verifying and changing the admin password, switching
// between user and admin mode, and the menu items hidden in user mode.

namespace velmaro::inline app {

// Whether the stored configuration may enter admin mode now: always when no
// password is set, else only once the password was verified in this run.
bool admin_mode_allowed(const AppConfig& stored, bool admin_verified);

namespace admin_commands {

bool verify_admin_password(std::shared_ptr<AppState> state, std::string password);
Result<AppConfig> change_admin_password(std::shared_ptr<AppState> state, std::string current,
                                        std::string next);
Result<AppConfig> set_mode(std::shared_ptr<AppState> state, AppMode mode);
// Only while the stored mode is admin; in user mode the stored list stays.
Result<AppConfig> set_hidden_menu_items(std::shared_ptr<AppState> state, std::vector<std::string> items);

}  // namespace admin_commands

}  // namespace velmaro::app
