#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/process_output.h"
#include "core/result.h"
#include "sessions/toolbars/mirror_actions.h"

namespace velmaro::inline app {

struct AppState;

// Makes the side toolbars match the sessions and the settings; every command
// that can add or remove a session or change `showSideToolbar` ends with it.
void sync_state_toolbars(AppState& state);

namespace toolbar_commands {

Result<void> set_toolbar_collapsed(std::shared_ptr<AppState> state, std::string session_id, bool collapsed);
void close_toolbar(std::shared_ptr<AppState> state, std::string session_id);
Result<ToolbarContext> get_toolbar_context(std::shared_ptr<AppState> state, std::string session_id);
void focus_mirror(std::shared_ptr<AppState> state, std::string session_id);
boost::asio::awaitable<Result<CommandOutput>> rotate_device(std::shared_ptr<AppState> state, std::string serial);

}  // namespace toolbar_commands

}  // namespace velmaro::inline app
