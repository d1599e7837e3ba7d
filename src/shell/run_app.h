#pragma once

#include "core/shell.h"

namespace velmaro::shell {

// The window "main" as the application context declares it.
WindowOptions main_window_options();

// The program: one instance per user, the window "main" on the embedded web
// application, the tray, and the core behind the page bridge. Returns the exit
// code. Arguments are ignored, except "--automation", which WebKitWebDriver
// passes to drive the program.
int run_app(int argc, char** argv);

}  // namespace velmaro::shell
