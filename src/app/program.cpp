#include "app/program.h"

#include <exception>
#include <functional>
#include <iostream>

#include "adb/device_watcher.h"
#include "app/app_state.h"
#include "core/async_runtime.h"
#include "core/startup_trace.h"
#include "remote/relay/relay_stream.h"
#include "remote/tailscale/bridge_manager.h"
#include "sessions/session_exit.h"
#include "sessions/toolbars/fullscreen_escape.h"
#include "sessions/toolbars/toolbar_manager.h"

namespace velmaro::inline app {

namespace {

boost::asio::awaitable<void> after_detection(std::shared_ptr<AppState> state) {
  co_await state->engine_detected->wait();
  trace_startup("engine detected");
  adb::start_device_watcher(state->devices, async_runtime().executor());
  if (auto adb = state->devices->resolve_adb_path()) co_await state->devices->ensure_adb_server(std::move(*adb));
  trace_startup("adb server ensured");
}

}  // namespace

void Program::start(AppHandle app, std::shared_ptr<WindowSystem> windows) {
  auto state = start_app_state(std::move(app), std::move(windows));
  auto bridges = std::make_shared<remote::tailscale::TailscaleBridgeManager>();
  registry_.manage(bridges);
  // Every device listing re-targets the bridges before the page sees it.
  std::weak_ptr<remote::tailscale::TailscaleBridgeManager> weak = bridges;
  state->devices->set_bridge_refresh([weak](const std::vector<adb::Device>& devices) {
    if (auto manager = weak.lock()) manager->refresh_bridge_targets(devices);
  });
  registry_.manage(state);
  registry_.manage(remote::relay::create_relay_stream_manager());
  start_fullscreen_escape_watcher(state->windows, state->sessions, state->toolbars);
  if (main_listens_to_log_) state->logger->page_listening();
  state->devices->set_main_window_shown(main_window_shown_);
  spawn_detached(async_runtime().executor(), after_detection(state));
}

boost::asio::awaitable<void> Program::ready() {
  // Registered before the page loads; read on an io thread, so through the
  // registry, which guards itself.
  if (auto state = registry_.find<AppState>()) co_await state->engine_detected->wait();
}

void Program::main_listens_to_log() {
  main_listens_to_log_ = true;
  if (auto state = registry_.find<AppState>()) state->logger->page_listening();
}

void Program::main_window_shown(bool shown) {
  main_window_shown_ = shown;
  if (auto state = registry_.find<AppState>()) state->devices->set_main_window_shown(shown);
}

std::atomic<bool>* Program::tray_notice_flag() {
  auto state = registry_.find<AppState>();
  return state ? &state->tray_notice_shown : nullptr;
}

ShutdownSteps Program::shutdown_steps() {
  // Each step finds its part at exit time; a part that never registered is skipped.
  ShutdownSteps steps;
  steps.close_all_toolbars = [this] {
    auto state = registry_.find<AppState>();
    if (!state || !state->toolbars) return;
    close_all_toolbars(*state->toolbars);
    join_toolbar_watchers(*state->toolbars);
  };
  steps.shutdown_adb_on_exit = [this] {
    auto state = registry_.find<AppState>();
    if (!state || !state->devices) return;
    // Blocks the UI thread while the sessions stop and adb's server ends; the
    // runtime's threads do the work.
    std::function<boost::asio::awaitable<std::size_t>()> stop_sessions;
    if (auto sessions = state->sessions) stop_sessions = [sessions] { return stop_all_and_wait(sessions); };
    try {
      async_runtime().block_on(adb::shutdown_adb_on_exit(std::move(stop_sessions), state->devices));
    } catch (const std::exception& e) {
      std::cerr << "Velmaro: the exit step failed: " << e.what() << "\n";
    }
  };
  steps.stop_tailscale_bridges = [this] {
    // Signals every bridge; waits for none of them.
    if (auto bridges = registry_.find<remote::tailscale::TailscaleBridgeManager>()) bridges->stop(std::nullopt);
  };
  steps.stop_relay_streams = [this] {
    // Signals every stream and waits for none.
    if (auto streams = registry_.find<remote::relay::RelayStreamManager>()) streams->stop_streams(std::nullopt);
  };
  return steps;
}

std::function<void()> Program::around_dialog() {
  auto state = registry_.find<AppState>();
  if (!state) return {};
  auto lowered = hide_toolbars_for_dialog(*state->app);
  return [app = state->app, lowered] { restore_toolbars_after_dialog(*app, lowered); };
}

}  // namespace velmaro::app
