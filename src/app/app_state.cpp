#include "app/app_state.h"

#include "adb/auto_wifi.h"
#include "app/commands/engine_commands.h"
#include "config/config_store.h"
#include "core/async_runtime.h"
#include "sessions/session_manager.h"
#include "sessions/toolbars/mirror_actions.h"
#include "sessions/toolbars/toolbar_manager.h"

namespace velmaro::inline app {

std::shared_ptr<AppState> start_app_state(AppHandle app, std::shared_ptr<WindowSystem> windows) {
  auto state = std::make_shared<AppState>();
  state->app = app;
  LoadedConfig loaded = load_config();
  state->config = std::move(loaded.store);
  state->logger = std::make_shared<EngineLogger>(app, EngineLogger::EarlyEntries::Hold);
  for (std::string& warning : loaded.warnings) emit_engine_log(*state->logger, "warn", "config", std::move(warning));
  state->engine = std::make_shared<EngineSlot>();
  state->engine_detected = std::make_shared<ReadySignal>();
  spawn_detached(async_runtime().executor(),
                 [](std::shared_ptr<AppState> state) -> boost::asio::awaitable<void> {
                   // Whatever happens, waiting commands go on (and find no engine).
                   struct Done {
                     ReadySignal& signal;
                     ~Done() { signal.set(); }
                   } done{*state->engine_detected};
                   co_await detect_engine_at_start(state->config, state->engine, state->logger);
                 }(state));
  state->devices = adb::new_device_manager(app, state->config, state->engine, state->logger);
  state->devices->set_auto_wifi_attempt(adb::auto_enable_wifi);
  state->sessions = new_session_manager(app, state->config, state->engine, state->logger, async_runtime().executor());
  state->windows = std::move(windows);
  if (state->windows) state->sessions->locate_window = mirror_window_locator(state->windows);
  state->toolbars = new_toolbar_manager(app, state->logger, state->windows);
  state->previews = std::make_shared<device_ops::PreviewCache>();
  return state;
}

std::shared_ptr<AppState> create_app_state(AppHandle app, std::shared_ptr<WindowSystem> windows) {
  auto state = start_app_state(std::move(app), std::move(windows));
  async_runtime().block_on(state->engine_detected->wait());
  return state;
}

}  // namespace velmaro::app
