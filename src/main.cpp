#include <iostream>
#include <memory>

#include "app/command_table.h"
#include "app/program.h"
#include "core/heap_limits.h"
#include "core/open_file_limit.h"
#include "core/state/managed_state.h"
#include "platform/web_painting.h"
#include "platform/x11/x11_window_system.h"
#include "shell/run_app.h"

// Wires the app to the GTK shell and the X11 window system.
int main(int argc, char** argv) {
  using namespace velmaro;
  limit_heap_growth();
  (void)raise_open_file_limit();
  // Before any Xlib call: the toolbar watchers and the Escape watch use Xlib
  // from threads of their own.
  x11::init_threads();
  platform::choose_web_painting();
  app::Program program(managed_state());
  shell::AppParts parts;
  parts.registry = &managed_state();
  parts.commands = &app::command_table();
  parts.open_window_system = []() -> std::shared_ptr<WindowSystem> {
    auto opened = x11::open_window_system();
    if (!opened) {
      std::cerr << "Velmaro: no window system: " << opened.error().display() << "\n";
      return nullptr;
    }
    return std::move(opened).value();
  };
  parts.start = [&program](AppHandle shell, std::shared_ptr<WindowSystem> windows) {
    program.start(std::move(shell), std::move(windows));
  };
  parts.ready = [&program] { return program.ready(); };
  parts.main_listens_to_log = [&program] { program.main_listens_to_log(); };
  parts.tray_notice_flag = [&program] { return program.tray_notice_flag(); };
  parts.main_window_shown = [&program](bool shown) { program.main_window_shown(shown); };
  parts.around_dialog = [&program] { return program.around_dialog(); };
  parts.shutdown = program.shutdown_steps();
  return shell::run_app(argc, argv, std::move(parts));
}
