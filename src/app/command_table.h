#pragma once

#include "core/commands/dispatch.h"

namespace velmaro::app {

// The program's commands: every command whose body exists.
const CommandTable& command_table();

}  // namespace velmaro::app
