#pragma once

// The wireless commands as the command table calls them.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "adb/device_lines.h"
#include "adb/wireless.h"
#include "core/commands/command_call.h"
#include "core/result.h"

namespace velmaro::inline app {

struct AppState;

namespace wireless_commands {

// The `code` argument of `pair_device`: a text. A value of another kind is
// refused like any text argument, except that a number is not quoted back,
// so the code never shows in the reply.
struct PairingCode {
  std::string_view key;
  using value_type = std::string;
  std::string describe() const { return std::string(key) + " text"; }
  Result<value_type> supply(CommandCall& call) const;
};

boost::asio::awaitable<Result<adb::ConnectResult>> pair_device(std::shared_ptr<AppState> state, std::string ip,
                                                               std::uint16_t pairing_port, std::string code,
                                                               std::uint16_t connect_port);
boost::asio::awaitable<Result<adb::ConnectResult>> connect_wireless(std::shared_ptr<AppState> state,
                                                                    std::string address);
boost::asio::awaitable<Result<adb::ConnectResult>> disconnect_wireless(std::shared_ptr<AppState> state,
                                                                       std::string address);
boost::asio::awaitable<Result<std::vector<adb::ConnectResult>>> connect_wireless_batch(
    std::shared_ptr<AppState> state, std::vector<std::string> addresses);
boost::asio::awaitable<Result<adb::ConnectResult>> enable_tcpip(std::shared_ptr<AppState> state, std::string serial,
                                                                std::uint16_t port);
boost::asio::awaitable<std::vector<adb::Device>> discover_wireless_devices(std::shared_ptr<AppState> state);

}  // namespace wireless_commands

}  // namespace velmaro::app
