#include "adb/adb_log.h"

#include <string>

#include "core/unicode.h"
#include "platform/log_file.h"

namespace velmaro::adb {


void write_adb_log(std::string_view message) {
  static platform::AppendLog log("velmaro-adb.log");
  log.write(message);
}

bool is_server_connect_error(const CommandOutput& output) {
  // adb prints these phrases in ASCII, so ASCII lower-casing finds them in any letter case.
  std::string text = ascii_lower(output.stdout_text + " " + output.stderr_text);
  return text.find("cannot connect to daemon") != std::string::npos ||
         text.find("failed to start daemon") != std::string::npos ||
         text.find("failed to check server version") != std::string::npos;
}

std::string stderr_or_stdout(const CommandOutput& output) {
  auto err = trim_white_space(output.stderr_text);
  if (!err.empty()) return std::string(err);
  return std::string(trim_white_space(output.stdout_text));
}

std::string command_failure_text(const CommandOutput& output) {
  std::string text = stderr_or_stdout(output);
  return text.empty() ? std::string("no output") : text;
}

}  // namespace velmaro::adb
