#include "app/commands/admin_commands.h"

#include "app/commands/command_rows.h"
#include "config/admin_password.h"
#include "config/config_store.h"

namespace velmaro::inline app {

bool admin_mode_allowed(const AppConfig& stored, bool admin_verified) {
  return stored.admin_password_hash.empty() || admin_verified;
}

namespace admin_commands {

bool verify_admin_password(std::shared_ptr<AppState> state, std::string password) {
  AppConfig config = config_snapshot(*state->config);
  if (config.admin_password_hash.empty()) return true;
  if (!admin_password_matches(config.admin_password_hash, config.admin_password_salt, password)) return false;
  state->admin_verified.store(true);
  return true;
}

// The admin commands check and change the stored configuration in one step, so
// a change stored by another command in between is neither lost nor checked
// against an older password.

Result<AppConfig> change_admin_password(std::shared_ptr<AppState> state, std::string current,
                                        std::string next) {
  auto stored = state->config->try_mutate([&](AppConfig& config) -> Result<void> {
    if (!config.admin_password_hash.empty() &&
        !admin_password_matches(config.admin_password_hash, config.admin_password_salt, current)) {
      return AppError::message("Current admin password is incorrect");
    }
    auto [hash, salt] = hash_admin_password(next);
    config.admin_password_hash = std::move(hash);
    config.admin_password_salt = std::move(salt);
    return ok_result();
  });
  if (stored) emit_config_updated(*state->app, *stored);
  return stored;
}

Result<AppConfig> set_mode(std::shared_ptr<AppState> state, AppMode mode) {
  auto stored = state->config->try_mutate([&](AppConfig& config) -> Result<void> {
    if (mode == AppMode::Admin && config.mode == AppMode::User &&
        !admin_mode_allowed(config, state->admin_verified.load())) {
      return AppError::message("Verify the admin password before switching to admin mode");
    }
    config.mode = mode;
    return ok_result();
  });
  if (stored) emit_config_updated(*state->app, *stored);
  return stored;
}

Result<AppConfig> set_hidden_menu_items(std::shared_ptr<AppState> state, std::vector<std::string> items) {
  auto stored = state->config->try_mutate([&](AppConfig& config) -> Result<void> {
    if (config.mode != AppMode::Admin) {
      return AppError::message("Hidden menu items can only be changed in admin mode");
    }
    config.hidden_menu_items = std::move(items);
    return ok_result();
  });
  if (stored) emit_config_updated(*state->app, *stored);
  return stored;
}

}  // namespace admin_commands

}  // namespace velmaro::app

namespace velmaro::inline app {

void add_admin_commands(std::vector<CommandRow>& rows) {
  using namespace param;
  rows.insert(rows.end(), {
      async_command("change_admin_password", admin_commands::change_admin_password, State{}, Text{"current"},
                    Text{"next"}),
      async_command("set_hidden_menu_items", admin_commands::set_hidden_menu_items, State{}, TextList{"items"}),
      async_command("set_mode", admin_commands::set_mode, State{}, Required<AppMode>{"mode"}),
      async_command("verify_admin_password", admin_commands::verify_admin_password, State{}, Text{"password"}),
  });
}

}  // namespace velmaro::app
