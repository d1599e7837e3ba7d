#pragma once

// The relay commands as the command table calls them.

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/commands/dispatch.h"
#include "core/result.h"
#include "core/state/managed_state.h"
#include "remote/relay/relay_stream.h"

namespace velmaro::inline app::relay_commands {

using namespace remote::relay;

std::optional<std::string> relay_get_last_url();
void relay_set_last_url(std::string url);
void relay_trace(std::string line);
Result<RelayStreamStatus> relay_start_stream(AppHandle app, std::shared_ptr<RelayStreamManager> manager,
                                             std::string url, std::string device_id,
                                             std::optional<std::string> session_id,
                                             std::optional<std::string> device_serial);
std::vector<RelayStreamStatus> relay_stream_status(std::shared_ptr<RelayStreamManager> manager,
                                                   std::optional<std::string> device_id);
// `default_url`: the relay a restart falls back to when no last URL is stored.
Result<bool> relay_send_input(AppHandle app, std::shared_ptr<RelayStreamManager> manager, std::string device_id,
                              const nlohmann::json& payload, std::string_view default_url);
// On the UI thread.
Result<void> open_relay_window(DesktopShell& shell, std::string device_id, std::optional<std::string> title);
void close_relay_window(DesktopShell& shell, std::string device_id);

void add_rows(std::vector<CommandRow>& rows);

}  // namespace velmaro::inline app::relay_commands
