#pragma once

#include <string_view>

namespace velmaro::inline core {

// With VELMARO_TRACE_STARTUP=1 in the environment, one line per start-up step
// on stderr: "velmaro-startup <ms since the process started> <step>". Any
// thread; costs one branch otherwise.
void trace_startup(std::string_view step);
bool startup_trace_enabled();

}  // namespace velmaro::core
