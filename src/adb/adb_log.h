#pragma once

#include <string_view>

#include "core/process_output.h"

namespace velmaro::adb {

// One line of "velmaro-adb.log" in the user's temporary folder. Never fails:
// a line that cannot be written is dropped and the next one tries again.
void write_adb_log(std::string_view message);

// Whether adb's output says it could not reach (or start) its server.
bool is_server_connect_error(const CommandOutput& output);

// Trimmed stderr, else trimmed stdout, else "no output".
std::string command_failure_text(const CommandOutput& output);

// Trimmed stderr, else trimmed stdout (possibly empty).
std::string stderr_or_stdout(const CommandOutput& output);

}  // namespace velmaro::adb
