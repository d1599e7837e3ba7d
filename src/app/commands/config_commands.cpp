#include "app/commands/config_commands.h"

#include "adb/device_listing.h"
#include "adb/wireless.h"
#include "app/commands/admin_commands.h"
#include "app/commands/command_rows.h"
#include "app/commands/engine_commands.h"
#include "app/commands/toolbar_commands.h"
#include "config/config_store.h"
#include "core/unicode.h"

namespace velmaro::inline app::config_commands {

AppConfig get_config(std::shared_ptr<AppState> state) { return config_snapshot(*state->config); }

std::string get_config_path(std::shared_ptr<AppState> state) {
  return decode_utf8_lossy(state->config->path().string());
}

boost::asio::awaitable<Result<AppConfig>> update_config(std::shared_ptr<AppState> state, AppConfig config) {
  // The admin fields are taken from the configuration stored at the moment of
  // the change, in the same step, so a password or mode change that lands
  // between the interface's copy and this call is never undone by it.
  EngineConfig previous_engine;
  auto stored = state->config->mutate([&](AppConfig& current) {
    previous_engine = current.engine;
    config.admin_password_hash = current.admin_password_hash;
    config.admin_password_salt = current.admin_password_salt;
    if (config.mode == AppMode::Admin && current.mode == AppMode::User &&
        !admin_mode_allowed(current, state->admin_verified.load())) {
      config.mode = AppMode::User;
    }
    if (current.mode != AppMode::Admin) config.hidden_menu_items = current.hidden_menu_items;
    current = std::move(config);
  });
  if (!stored) co_return stored;

  if (stored->engine != previous_engine) (void)co_await refresh_engine(state);
  emit_config_updated(*state->app, *stored);
  sync_state_toolbars(*state);
  co_return stored;
}

boost::asio::awaitable<Result<AppConfig>> rename_device(std::shared_ptr<AppState> state, std::string serial,
                                                        std::optional<std::string> alias) {
  if (auto aliased = set_device_alias(*state->config, serial, alias); !aliased) co_return aliased;
  (void)co_await adb::list_adb_devices(state->devices);
  co_return config_snapshot(*state->config);
}

boost::asio::awaitable<Result<AppConfig>> save_wireless_device(std::shared_ptr<AppState> state, std::string address,
                                                               std::optional<std::string> alias) {
  if (auto saved = adb::remember_wireless_device(*state->devices, address, alias); !saved) {
    co_return std::move(saved).error();
  }
  (void)co_await adb::list_adb_devices(state->devices);
  co_return config_snapshot(*state->config);
}

Result<AppConfig> save_wireless_alias(std::shared_ptr<AppState> state, std::string address,
                                      std::optional<std::string> alias) {
  if (auto saved = adb::remember_wireless_device(*state->devices, address, alias); !saved) {
    return std::move(saved).error();
  }
  return config_snapshot(*state->config);
}

Result<AppConfig> remove_wireless_device(std::shared_ptr<AppState> state, std::string address) {
  auto removed = remove_saved_wireless_device(*state->config, address);
  if (!removed) return removed;
  return config_snapshot(*state->config);
}

}  // namespace velmaro::app::config_commands

namespace velmaro::inline app {

void add_config_commands(std::vector<CommandRow>& rows) {
  using namespace param;
  rows.insert(rows.end(), {
      async_command("get_config", config_commands::get_config, State{}),
      sync_command("get_config_path", config_commands::get_config_path, State{}),
      async_command("remove_wireless_device", config_commands::remove_wireless_device, State{}, Text{"address"}),
      async_command("rename_device", config_commands::rename_device, State{}, Text{"serial"}, OptionalText{"alias"}),
      async_command("save_wireless_alias", config_commands::save_wireless_alias, State{}, Text{"address"},
                    OptionalText{"alias"}),
      async_command("save_wireless_device", config_commands::save_wireless_device, State{}, Text{"address"},
                    OptionalText{"alias"}),
      async_command("update_config", config_commands::update_config, State{}, Required<AppConfig>{"config"}),
  });
}

}  // namespace velmaro::app
