#pragma once

#include <atomic>
#include <memory>

#include "adb/device_manager.h"
#include "core/engine_log.h"
#include "core/ready_signal.h"
#include "core/state/managed_state.h"
#include "device_ops/screenshots.h"

namespace velmaro::inline config {
class ConfigStore;
}
namespace velmaro::inline engine {
class EngineSlot;
}
namespace velmaro::inline sessions {
struct SessionManager;
}
namespace velmaro {
class WindowSystem;
struct ToolbarManager;
}

namespace velmaro::inline app {

// The program's one managed state, handed to command bodies as `state`.
// Built once at setup, registered with the shell, never replaced; no member is
// reassigned after `create_app_state`, and each guards itself. Tasks keep
// their own shared copies of the parts they use.
//
// Members follow the order of their creation in `create_app_state`; a
// subsystem adds its part here, and its construction there, when it lands.
struct AppState {
  AppHandle app;
  // The configuration; the managers hold the same store.
  std::shared_ptr<ConfigStore> config;
  // One id counter for the whole run, shared with every manager that logs.
  std::shared_ptr<EngineLogger> logger;
  // The detected adb, scrcpy and server; detected once at start, again on request.
  std::shared_ptr<EngineSlot> engine;
  // Set once the start-up detection has ended.
  std::shared_ptr<ReadySignal> engine_detected;
  std::shared_ptr<adb::DeviceManager> devices;
  // The running scrcpy sessions.
  std::shared_ptr<SessionManager> sessions;
  // Other processes' windows; none without a display.
  std::shared_ptr<WindowSystem> windows;
  // The side toolbars beside the mirror windows.
  std::shared_ptr<ToolbarManager> toolbars;
  // The last preview screenshot of each device.
  std::shared_ptr<device_ops::PreviewCache> previews;
  // Set once, by the first hide of "main" to the tray.
  std::atomic<bool> tray_notice_shown{false};
  // Set when the admin password was verified in this run; never saved.
  std::atomic<bool> admin_verified{false};
};

// Builds the state and begins the engine detection on the async runtime;
// never fails (problems arrive as engine-log warnings). Start-up entries are
// held until the main page listens.
std::shared_ptr<AppState> start_app_state(AppHandle app, std::shared_ptr<WindowSystem> windows = nullptr);
// start_app_state, then waits for the detection. Not on an io thread.
std::shared_ptr<AppState> create_app_state(AppHandle app, std::shared_ptr<WindowSystem> windows = nullptr);

}  // namespace velmaro::app
