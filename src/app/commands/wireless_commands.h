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

namespace velmaro {
struct AppState;
}

namespace velmaro::adb {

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

asio::awaitable<Result<ConnectResult>> pair_device(std::shared_ptr<AppState> state, std::string ip,
                                                   std::uint16_t pairing_port, std::string code,
                                                   std::uint16_t connect_port);
asio::awaitable<Result<ConnectResult>> connect_wireless(std::shared_ptr<AppState> state, std::string address);
asio::awaitable<Result<ConnectResult>> disconnect_wireless(std::shared_ptr<AppState> state, std::string address);
asio::awaitable<Result<std::vector<ConnectResult>>> connect_wireless_batch(std::shared_ptr<AppState> state,
                                                                           std::vector<std::string> addresses);
asio::awaitable<Result<ConnectResult>> enable_tcpip(std::shared_ptr<AppState> state, std::string serial,
                                                    std::uint16_t port);
asio::awaitable<std::vector<Device>> discover_wireless_devices(std::shared_ptr<AppState> state);

}  // namespace wireless_commands

}  // namespace velmaro::adb
