#pragma once

// The relay commands as the command table calls them.

#include <optional>
#include <string>
#include <vector>

#include "core/commands/dispatch.h"

namespace velmaro::remote::relay::relay_commands {

std::optional<std::string> relay_get_last_url();
void relay_set_last_url(std::string url);
void relay_trace(std::string line);
void add_rows(std::vector<CommandRow>& rows);

}  // namespace velmaro::remote::relay::relay_commands
