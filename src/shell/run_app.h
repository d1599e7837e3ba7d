#pragma once

#include <functional>
#include <memory>

#include "core/shell.h"
#include "core/window_system.h"

namespace velmaro::shell {

// The window "main" as the application context declares it.
WindowOptions main_window_options();

// The program: one instance per user, the window "main" on the embedded web
// application, the tray, and the core behind the page bridge. Returns the exit
// code. Arguments are ignored, except "--automation", which WebKitWebDriver
// passes to drive the program.
// `open_window_system` is called once GTK has opened the display; it gives
// none when there is no window system (no toolbars, no Escape watch).
using WindowSystemFactory = std::function<std::shared_ptr<WindowSystem>()>;
int run_app(int argc, char** argv, WindowSystemFactory open_window_system = {});

}  // namespace velmaro::shell
