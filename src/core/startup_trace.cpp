#include "core/startup_trace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace velmaro::inline core {

namespace {

double boot_clock_ms() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// The process's start (exec) on the boot clock, from /proc at clock-tick resolution,
// so the time the loader spends before main counts too.
double process_start_ms() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto paren = text.rfind(')');
  if (paren == std::string::npos) return boot_clock_ms();
  std::istringstream fields(text.substr(paren + 1));
  std::string field;
  // Field 22 of the file is the start time; the text after ")" begins at field 3.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  return std::strtod(field.c_str(), nullptr) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Trace {
  bool enabled = false;
  double start_ms = 0;
  Trace() {
    const char* flag = std::getenv("VELMARO_TRACE_STARTUP");
    enabled = flag && *flag && std::string_view(flag) != "0";
    if (enabled) start_ms = process_start_ms();
  }
};

const Trace& trace() {
  static const Trace t;
  return t;
}

}  // namespace

bool startup_trace_enabled() { return trace().enabled; }

void trace_startup(std::string_view step) {
  const Trace& t = trace();
  if (!t.enabled) return;
  std::fprintf(stderr, "velmaro-startup %7.1f %.*s\n", boot_clock_ms() - t.start_ms, static_cast<int>(step.size()),
               step.data());
}

}  // namespace velmaro::core
