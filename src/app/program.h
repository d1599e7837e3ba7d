#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/app_lifecycle.h"
#include "core/state/managed_state.h"
#include "core/window_system.h"

namespace velmaro::inline app {

// The app's part of a run of the program, as main.cpp hands it to the shell:
// the state and its start-up work, the engine log's held start-up entries, the
// tray's notice flag and the exit steps. Every member but `ready` runs on the
// UI thread.
class Program {
 public:
  explicit Program(ManagedState& registry) : registry_(registry) {}

  // Builds and registers the state at once, then detects the engine, starts
  // the device watcher and warms adb's server up on the async runtime, so the
  // answers are there when the page asks.
  // `windows` is none without a display: no side toolbars, no Escape watch.
  void start(AppHandle app, std::shared_ptr<WindowSystem> windows);
  // Ends when the start-up detection has: what asynchronous commands await.
  boost::asio::awaitable<void> ready();
  // The main page listens to the engine log: the held entries go out, now or
  // once the state exists.
  void main_listens_to_log();
  // The state's "notice shown" flag, or null while no state is registered.
  std::atomic<bool>* tray_notice_flag();
  // The main window came into sight or went out of it: what the device
  // listings refresh depends on whether anybody sees the list.
  void main_window_shown(bool shown);
  ShutdownSteps shutdown_steps();
  // Before a native dialog shows (UI thread): lowers the side toolbars and
  // returns what raises them again once the dialog has answered.
  std::function<void()> around_dialog();

 private:
  ManagedState& registry_;
  bool main_listens_to_log_ = false;
  bool main_window_shown_ = true;
};

}  // namespace velmaro::app
