#include "app/commands/tailscale_commands.h"

#include "app/commands/command_rows.h"
#include "remote/tailscale/tailscale_cli.h"

namespace velmaro::inline app {

namespace tailscale_commands {

boost::asio::awaitable<Result<TailscaleStatus>> get_tailscale_status() {
  co_return co_await remote::tailscale::get_tailscale_status();
}

boost::asio::awaitable<Result<BridgeStatus>> start_tailscale_bridge(AppHandle, std::shared_ptr<TailscaleBridgeManager> manager,
                                                                    std::string target_ip,
                                                                    std::optional<std::uint16_t> listen_port) {
  co_return co_await manager->start(std::move(target_ip), listen_port);
}

BridgeList stop_tailscale_bridge(std::shared_ptr<TailscaleBridgeManager> manager,
                                 std::optional<std::uint16_t> listen_port) {
  return manager->stop(listen_port);
}

BridgeList get_tailscale_bridge_status(std::shared_ptr<TailscaleBridgeManager> manager) {
  return BridgeList{manager->status_all()};
}

}  // namespace tailscale_commands

void add_tailscale_commands(std::vector<CommandRow>& rows) {
  using namespace param;
  using Bridges = Manager<remote::tailscale::TailscaleBridgeManager>;
  rows.insert(rows.end(), {
      async_command("get_tailscale_status", tailscale_commands::get_tailscale_status),
      async_command("start_tailscale_bridge", tailscale_commands::start_tailscale_bridge, App{}, Bridges{},
                    Text{"targetIp"}, OptionalPort{"listenPort"}),
      sync_command("stop_tailscale_bridge", tailscale_commands::stop_tailscale_bridge, Bridges{},
                   OptionalPort{"listenPort"}),
      sync_command("get_tailscale_bridge_status", tailscale_commands::get_tailscale_bridge_status, Bridges{}),
  });
}

}  // namespace velmaro::app
