#pragma once

#include <atomic>
#include <functional>

#include "core/app_lifecycle.h"
#include "core/commands/dispatch.h"
#include "core/shell.h"
#include "core/state/managed_state.h"
#include "core/window_system.h"

namespace velmaro::shell {

// The window "main" as the application context declares it.
WindowOptions main_window_options();

// What the program runs behind the page; main.cpp fills it from the app.
struct AppParts {
  ManagedState* registry = nullptr;
  const CommandTable* commands = nullptr;
  // Called once GTK has opened the display: the window system on it, or none.
  std::function<std::shared_ptr<WindowSystem>()> open_window_system;
  // On the UI thread before the main window opens, with the shell as the
  // application and the window system: builds the app's state and begins its
  // start-up work.
  std::function<void(AppHandle, std::shared_ptr<WindowSystem>)> start;
  // Before every native dialog; what it returns runs once the dialog has answered.
  std::function<std::function<void()>()> around_dialog;
  // Awaited by asynchronous commands before they run (DispatchContext::ready).
  std::function<boost::asio::awaitable<void>()> ready;
  // The main page started listening to the engine log.
  std::function<void()> main_listens_to_log;
  std::function<std::atomic<bool>*()> tray_notice_flag;
  // The main window came into sight or went out of it (hidden, minimised).
  std::function<void(bool shown)> main_window_shown;
  ShutdownSteps shutdown;
};

// The program: one instance per user, the window "main" on the embedded web
// application, the tray, and the core behind the page bridge. Returns the exit
// code. Arguments are ignored, except "--automation", which WebKitWebDriver
// passes to drive the program.
int run_app(int argc, char** argv, AppParts app);

}  // namespace velmaro::shell
