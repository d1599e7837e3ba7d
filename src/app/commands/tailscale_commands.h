#pragma once

// The Tailscale commands as the command table calls them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/result.h"
#include "core/state/managed_state.h"
#include "remote/tailscale/bridge_manager.h"
#include "remote/tailscale/tailscale_model.h"

namespace velmaro::inline app::tailscale_commands {

using remote::tailscale::BridgeList;
using remote::tailscale::BridgeStatus;
using remote::tailscale::TailscaleBridgeManager;
using remote::tailscale::TailscaleStatus;

boost::asio::awaitable<Result<TailscaleStatus>> get_tailscale_status();
// The application handle goes unused: the row takes it as the other starts do.
boost::asio::awaitable<Result<BridgeStatus>> start_tailscale_bridge(AppHandle app,
                                                                    std::shared_ptr<TailscaleBridgeManager> manager,
                                                                    std::string target_ip,
                                                                    std::optional<std::uint16_t> listen_port);
// No port: every bridge.
BridgeList stop_tailscale_bridge(std::shared_ptr<TailscaleBridgeManager> manager,
                                 std::optional<std::uint16_t> listen_port);
BridgeList get_tailscale_bridge_status(std::shared_ptr<TailscaleBridgeManager> manager);

}  // namespace velmaro::app::tailscale_commands
