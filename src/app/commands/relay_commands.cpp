#include "app/commands/relay_commands.h"

#include "app/commands/command_rows.h"
#include "core/commands/command_entry.h"
#include "remote/relay/relay_client.h"
#include "remote/relay/relay_log.h"
#include "remote/relay/relay_model.h"

namespace velmaro::remote::relay::relay_commands {

namespace {

// The request commands with the client's own defaults (the 15 s limit, the built-in roots).
boost::asio::awaitable<Result<RelayHealth>> health(std::string url) { return relay_health(std::move(url)); }
boost::asio::awaitable<Result<RelayDevice>> pair(std::string url, std::string code, std::optional<std::string> mode) {
  return relay_pair_device(std::move(url), std::move(code), std::move(mode));
}
boost::asio::awaitable<Result<std::vector<RelayDevice>>> list(std::string url) {
  return relay_list_devices(std::move(url));
}
boost::asio::awaitable<Result<bool>> remove(std::string url, std::string id) {
  return relay_remove_device(std::move(url), std::move(id));
}

}  // namespace

std::optional<std::string> relay_get_last_url() { return last_relay_url(); }

void relay_set_last_url(std::string url) {
  set_last_relay_url(std::move(url));
  write_relay_log("relay url set");
}

void relay_trace(std::string line) { write_relay_log("web: " + line); }

void add_rows(std::vector<CommandRow>& rows) {
  using namespace param;
  rows.insert(rows.end(), {
      sync_command("relay_get_last_url", relay_get_last_url),
      async_command("relay_health", health, Text{"url"}),
      async_command("relay_list_devices", list, Text{"url"}),
      async_command("relay_pair_device", pair, Text{"url"}, Text{"code"}, OptionalText{"mode"}),
      async_command("relay_remove_device", remove, Text{"url"}, Text{"id"}),
      sync_command("relay_set_last_url", relay_set_last_url, Text{"url"}),
      sync_command("relay_trace", relay_trace, Text{"line"}),
  });
}

}  // namespace velmaro::remote::relay::relay_commands

namespace velmaro::app {

void add_relay_commands(std::vector<CommandRow>& rows) { remote::relay::relay_commands::add_rows(rows); }

}  // namespace velmaro::app
