/*
 * Builds the shared state in dependency order: configuration, then logger, then the device
 * manager, which takes both.
 */
#include "core/app_state.h"

#include "adb/auto_wifi.h"
#include "config/config_store.h"

namespace velmaro {

std::shared_ptr<AppState> create_app_state(AppHandle app) {
  auto state = std::make_shared<AppState>();
  state->app = app;
  LoadedConfig loaded = load_config();
  state->config = std::move(loaded.store);
  state->logger = std::make_shared<EngineLogger>(app, EngineLogger::EarlyEntries::Hold);
  // Load warnings were collected before a logger existed, so they are logged here, in their
  // original order.
  for (std::string& warning : loaded.warnings) emit_engine_log(*state->logger, "warn", "config", std::move(warning));
  state->devices = adb::new_device_manager(app, state->config, nullptr, state->logger);
  state->devices->set_auto_wifi_attempt(adb::auto_enable_wifi);
  return state;
}

}  // namespace velmaro
