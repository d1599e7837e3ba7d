#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/result.h"
#include "core/state/managed_state.h"

// The bodies of the application core's own commands, as the command table
// calls them: each takes what its row supplies and calls the core's service.

namespace velmaro::inline app {

// The relay service the interface offers before the user names one, and the
// one a relay stream falls back to.
inline constexpr std::string_view kDefaultRelayUrl = "https://relay.kestranelabs.com";

std::string relay_default_url();

namespace core_commands {

std::string get_logs_dir();
Result<std::string> read_log_tail(std::optional<std::string> path, std::optional<std::uint64_t> lines);
Result<void> reveal_path(AppHandle app, std::string path);
Result<std::string> get_pc_clipboard(AppHandle app);
Result<void> set_pc_clipboard(AppHandle app, std::string text);

// The maker links: tasks that hand their link to the shell's opener on the UI thread.
boost::asio::awaitable<Result<void>> open_kestrane_labs_email(AppHandle app);
boost::asio::awaitable<Result<void>> open_kestrane_labs_website(AppHandle app);
boost::asio::awaitable<Result<void>> open_development_support(AppHandle app);

}  // namespace core_commands

}  // namespace velmaro::app
