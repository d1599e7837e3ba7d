#include "core/app_state.h"

namespace velmaro {

std::shared_ptr<AppState> create_app_state(AppHandle app) {
  auto state = std::make_shared<AppState>();
  state->app = app;
  state->logger = std::make_shared<EngineLogger>(app, EngineLogger::EarlyEntries::Hold);
  state->devices = adb::new_device_manager(app, nullptr, nullptr, state->logger);
  return state;
}

}  // namespace velmaro
