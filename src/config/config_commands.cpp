#include "config/config_commands.h"

#include "adb/device_listing.h"
#include "config/admin_commands.h"
#include "config/config_store.h"
#include "core/unicode.h"

namespace velmaro::config_commands {

AppConfig get_config(std::shared_ptr<AppState> state) { return config_snapshot(*state->config); }

std::string get_config_path(std::shared_ptr<AppState> state) {
  return decode_utf8_lossy(state->config->path().string());
}

Result<AppConfig> update_config(std::shared_ptr<AppState> state, AppConfig config) {
  const AppConfig previous = config_snapshot(*state->config);

  config.admin_password_hash = previous.admin_password_hash;
  config.admin_password_salt = previous.admin_password_salt;
  if (config.mode == AppMode::Admin && previous.mode == AppMode::User &&
      !admin_mode_allowed(previous, state->admin_verified.load())) {
    config.mode = AppMode::User;
  }
  if (previous.mode != AppMode::Admin) config.hidden_menu_items = previous.hidden_menu_items;

  auto stored = replace_config(*state->config, std::move(config));
  if (!stored) return stored;

  emit_config_updated(*state->app, *stored);
  return stored;
}

boost::asio::awaitable<Result<AppConfig>> rename_device(std::shared_ptr<AppState> state, std::string serial,
                                                        std::optional<std::string> alias) {
  if (auto aliased = set_device_alias(*state->config, serial, alias); !aliased) co_return aliased;
  (void)co_await adb::list_adb_devices(state->devices);
  co_return config_snapshot(*state->config);
}

Result<AppConfig> remove_wireless_device(std::shared_ptr<AppState> state, std::string address) {
  auto removed = remove_saved_wireless_device(*state->config, address);
  if (!removed) return removed;
  return config_snapshot(*state->config);
}

}  // namespace velmaro::config_commands
