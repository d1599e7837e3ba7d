#pragma once

#include "core/commands/dispatch.h"

namespace velmaro::inline app {

// The program's commands: every command whose body exists.
const CommandTable& command_table();

}  // namespace velmaro::app
