#include "app/commands/wireless_commands.h"

#include "adb/auto_wifi.h"
#include "adb/device_listing.h"
#include "adb/discovery.h"
#include "adb/wireless_batch.h"
#include "app/app_state.h"
#include "app/commands/command_rows.h"
#include "core/commands/command_entry.h"
#include "core/json/messages.h"

namespace velmaro::inline app::wireless_commands {

namespace {

std::string found_without_number(const nlohmann::json& value) {
  if (value.is_number_float()) return "floating point `******`";
  if (value.is_number()) return "integer `******`";
  return json::found_value(value);
}

}  // namespace

Result<std::string> PairingCode::supply(CommandCall& call) const {
  return param::detail::read_required(call, key, [](const nlohmann::json& value) -> Result<std::string> {
    if (!value.is_string()) return AppError::message(json::invalid_type(found_without_number(value), "a string"));
    return value.get<std::string>();
  });
}

boost::asio::awaitable<Result<adb::ConnectResult>> pair_device(std::shared_ptr<AppState> state, std::string ip,
                                                               std::uint16_t pairing_port, std::string code,
                                                               std::uint16_t connect_port) {
  co_return co_await adb::pair_device(state->devices, std::move(ip), pairing_port, std::move(code), connect_port);
}

boost::asio::awaitable<Result<adb::ConnectResult>> connect_wireless(std::shared_ptr<AppState> state,
                                                                    std::string address) {
  co_return co_await adb::connect_wireless(state->devices, std::move(address));
}

boost::asio::awaitable<Result<adb::ConnectResult>> disconnect_wireless(std::shared_ptr<AppState> state,
                                                                       std::string address) {
  co_return co_await adb::disconnect_wireless(state->devices, std::move(address));
}

boost::asio::awaitable<Result<std::vector<adb::ConnectResult>>> connect_wireless_batch(
    std::shared_ptr<AppState> state, std::vector<std::string> addresses) {
  co_return co_await adb::connect_wireless_batch(state->devices, std::move(addresses));
}

boost::asio::awaitable<Result<adb::ConnectResult>> enable_tcpip(std::shared_ptr<AppState> state, std::string serial,
                                                                std::uint16_t port) {
  auto result = co_await switch_device_to_tcpip(state->devices, std::move(serial), port);
  if (result) (void)co_await list_adb_devices(state->devices);
  co_return result;
}

boost::asio::awaitable<std::vector<adb::Device>> discover_wireless_devices(std::shared_ptr<AppState> state) {
  co_return co_await adb::discover_wireless_devices(state->devices);
}

}  // namespace velmaro::app::wireless_commands

namespace velmaro::inline app {

void add_wireless_commands(std::vector<CommandRow>& rows) {
  using namespace param;
  rows.insert(rows.end(), {
      async_command("pair_device", wireless_commands::pair_device, State{}, Text{"ip"}, Port{"pairingPort"},
                    wireless_commands::PairingCode{"code"}, Port{"connectPort"}),
      async_command("connect_wireless", wireless_commands::connect_wireless, State{}, Text{"address"}),
      async_command("disconnect_wireless", wireless_commands::disconnect_wireless, State{}, Text{"address"}),
      async_command("connect_wireless_batch", wireless_commands::connect_wireless_batch, State{},
                    TextList{"addresses"}),
      async_command("enable_tcpip", wireless_commands::enable_tcpip, State{}, Text{"serial"}, Port{"port"}),
      async_command("discover_wireless_devices", wireless_commands::discover_wireless_devices, State{}),
  });
}

}  // namespace velmaro::app
