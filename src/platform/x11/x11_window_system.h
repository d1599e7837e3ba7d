#pragma once

#include <cstdint>
#include <memory>

#include "core/result.h"
#include "core/window_system.h"

namespace velmaro::x11 {

// Makes Xlib safe for the threads of the window system; call before any
// other Xlib call of the process (GTK's included).
void init_threads();

// The window system on $DISPLAY, with connections of its own (never GTK's).
// Open it after GTK: its error handler passes errors of other connections on
// to the handler that was installed before it.
Result<std::shared_ptr<WindowSystem>> open_window_system();

// X errors on the window system's connections since the start: each is
// logged on the standard error stream and otherwise ignored.
std::uint64_t x_error_count();

}  // namespace velmaro::x11
