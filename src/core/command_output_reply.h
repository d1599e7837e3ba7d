#pragma once

// The JSON form of a finished process run, as command replies carry it.

#include <tuple>

#include "core/json/codec.h"
#include "core/process_output.h"

namespace velmaro::json {

template <>
struct Record<CommandOutput> {
  static constexpr std::string_view name = "CommandOutput";
  static constexpr auto fields = std::tuple{
      field("command", &CommandOutput::command),
      field("success", &CommandOutput::success),
      field("code", &CommandOutput::code),
      field("stdout", &CommandOutput::stdout_text),
      field("stderr", &CommandOutput::stderr_text),
  };
};

}  // namespace velmaro::json
