#pragma once

#include <optional>
#include <string>

namespace velmaro::inline core {

// One finished process run. `code` is empty when a signal ended the child.
struct CommandOutput {
  std::string command;  // display command line
  bool success = false;
  std::optional<int> code;
  std::string stdout_text;
  std::string stderr_text;
};

}  // namespace velmaro::core
