#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json/codec.h"

namespace velmaro {

// One finished process run. `code` is empty when a signal ended the child.
struct CommandOutput {
  std::string command;  // display command line
  bool success = false;
  std::optional<int> code;
  std::string stdout_text;
  std::string stderr_text;
};

}  // namespace velmaro

namespace velmaro::json {

// Replies: {command, success, code (null when absent), stdout, stderr}, untrimmed.
template <>
struct Record<CommandOutput> {
  static constexpr std::string_view name = "CommandOutput";
  static constexpr auto fields = std::tuple{
      field("command", &CommandOutput::command),   field("success", &CommandOutput::success),
      field("code", &CommandOutput::code),         field("stdout", &CommandOutput::stdout_text),
      field("stderr", &CommandOutput::stderr_text),
  };
};

}  // namespace velmaro::json
