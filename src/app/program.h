#pragma once

#include <atomic>

#include "core/app_lifecycle.h"
#include "core/state/managed_state.h"

namespace velmaro::app {

// The app's part of a run of the program, as main.cpp hands it to the shell:
// the state built once the UI loop runs, the engine log's held start-up
// entries, the tray's notice flag and the exit steps. Every member runs on the
// UI thread.
class Program {
 public:
  explicit Program(ManagedState& registry) : registry_(registry) {}

  // Builds the state, starts the device watcher and registers the state.
  void setup(AppHandle app);
  // The main page listens to the engine log: the held entries go out, now or
  // once the state exists.
  void main_listens_to_log();
  // The state's "notice shown" flag, or null while no state is registered.
  std::atomic<bool>* tray_notice_flag();
  ShutdownSteps shutdown_steps();

 private:
  ManagedState& registry_;
  bool main_listens_to_log_ = false;
};

}  // namespace velmaro::app
