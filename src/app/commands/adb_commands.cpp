#include "app/commands/adb_commands.h"

#include <fmt/format.h>

#include "adb/device_listing.h"
#include "app/app_state.h"
#include "app/commands/command_rows.h"
#include "core/engine_log.h"

namespace velmaro::inline app {

namespace adb_commands {

boost::asio::awaitable<Result<std::vector<adb::Device>>> list_devices(std::shared_ptr<AppState> state) {
  co_return co_await list_adb_devices(state->devices);
}

boost::asio::awaitable<Result<std::vector<adb::Device>>> refresh_devices(std::shared_ptr<AppState> state) {
  auto listed = co_await list_adb_devices(state->devices);
  if (listed) {
    emit_engine_log(*state->logger, "info", "adb", fmt::format("Refreshed device list: {} device(s)", listed->size()));
  }
  co_return listed;
}

}  // namespace adb_commands

}  // namespace velmaro::app

namespace velmaro::inline app {

void add_adb_commands(std::vector<CommandRow>& rows) {
  using namespace param;
  rows.insert(rows.end(), {
      async_command("list_devices", adb_commands::list_devices, State{}),
      async_command("refresh_devices", adb_commands::refresh_devices, State{}),
  });
}

}  // namespace velmaro::app
