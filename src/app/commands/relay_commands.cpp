#include "app/commands/relay_commands.h"

#include <fmt/format.h>

#include "app/commands/command_rows.h"
#include "app/commands/core_commands.h"
#include "core/async_runtime.h"
#include "core/text_sanitizers.h"
#include "core/unicode.h"
#include "core/commands/command_entry.h"
#include "remote/relay/relay_client.h"
#include "remote/remote_log.h"
#include "remote/relay/relay_model.h"

namespace velmaro::inline app::relay_commands {

using namespace remote::relay;
using remote::write_relay_log;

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

using Streams = std::shared_ptr<RelayStreamManager>;

Result<RelayStreamStatus> start_stream(AppHandle app, Streams manager, std::string url, std::string device_id,
                                       std::optional<std::string> session_id,
                                       std::optional<std::string> device_serial);
void stop_stream(Streams manager, std::optional<std::string> device_id) { manager->stop_streams(device_id); }
std::vector<RelayStreamStatus> stream_status(Streams manager, std::optional<std::string> device_id) {
  return relay_stream_status(std::move(manager), std::move(device_id));
}
Result<bool> send_input(AppHandle app, Streams manager, std::string device_id, nlohmann::json payload) {
  return relay_send_input(std::move(app), std::move(manager), std::move(device_id), payload, velmaro::kDefaultRelayUrl);
}
// Window operations run on the UI thread. The jobs are named locals: g++ 12
// destroys a temporary lambda argument of a coroutine twice.
boost::asio::awaitable<Result<void>> open_window(AppHandle app, std::string device_id,
                                                 std::optional<std::string> title) {
  auto job = [app, device_id, title] { return open_relay_window(*app, device_id, title); };
  co_return co_await on_ui_thread(*app, std::move(job));
}
boost::asio::awaitable<void> close_window(AppHandle app, std::string device_id) {
  auto job = [app, device_id] { close_relay_window(*app, device_id); };
  co_await on_ui_thread(*app, std::move(job));
}

}  // namespace

std::optional<std::string> relay_get_last_url() { return last_relay_url(); }

void relay_set_last_url(std::string url) {
  set_last_relay_url(std::move(url));
  write_relay_log("relay url set");
}

void relay_trace(std::string line) { write_relay_log("web: " + line); }

namespace {
Result<RelayStreamStatus> start_stream(AppHandle app, Streams manager, std::string url, std::string device_id,
                                       std::optional<std::string> session_id,
                                       std::optional<std::string> device_serial) {
  auto base = normalize_relay_url(url);
  if (!base) return std::move(base).error();
  std::string suffix;
  if (device_serial) {
    auto trimmed = trim_white_space(*device_serial);
    if (!trimmed.empty()) suffix = " serial=" + std::string(trimmed);
  }
  write_relay_log(fmt::format("command: relay_start_stream device={}{}", device_id, suffix));
  return manager->spawn_stream(std::move(app), std::move(*base), device_id, std::move(session_id),
                               std::move(device_serial));
}
}  // namespace

Result<RelayStreamStatus> relay_start_stream(AppHandle app, std::shared_ptr<RelayStreamManager> manager,
                                             std::string url, std::string device_id,
                                             std::optional<std::string> session_id,
                                             std::optional<std::string> device_serial) {
  return start_stream(std::move(app), std::move(manager), std::move(url), std::move(device_id),
                      std::move(session_id), std::move(device_serial));
}

std::vector<RelayStreamStatus> relay_stream_status(std::shared_ptr<RelayStreamManager> manager,
                                                   std::optional<std::string> device_id) {
  std::vector<RelayStreamStatus> out;
  if (device_id) {
    out.push_back(manager->stream_status_for(*device_id));
    return out;
  }
  for (const auto& id : manager->device_ids()) out.push_back(manager->stream_status_for(id));
  return out;
}

Result<bool> relay_send_input(AppHandle app, std::shared_ptr<RelayStreamManager> manager, std::string device_id,
                              const nlohmann::json& payload, std::string_view default_url) {
  // nlohmann's objects keep their members sorted by name: the relay gets them in byte order.
  const std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string base = last_relay_url().value_or(std::string());
  if (base.empty()) base = std::string(default_url);
  if (manager->send_input_or_restart(std::move(app), std::move(base), device_id, text)) {
    // Typed text is logged as its length only.
    write_relay_log(fmt::format("rust: relay_send_input OK device={} payload={}", device_id,
                                first_chars(redact_input_text(text), 200)));
    return true;
  }
  write_relay_log("rust: relay_send_input FAILED device=" + device_id);
  return AppError::message("No live relay stream for device " + device_id);
}

Result<void> open_relay_window(DesktopShell& shell, std::string device_id, std::optional<std::string> title) {
  const std::string label = "relay-device-" + device_id;
  if (shell.window_exists(label)) {
    (void)shell.show_window(label);
    (void)shell.focus_window(label);
    return {};
  }
  WindowOptions options;
  options.label = label;
  options.url = "index.html#relay=" + percent_encode_component(device_id);
  options.title = title ? *title : "Relay device " + device_id;
  options.width = 980;
  options.height = 620;
  options.focus = true;
  if (auto opened = shell.open_window(options); !opened) {
    return AppError::message("Could not open relay window: " + opened.error().text());
  }
  write_relay_log("window: opened pop-out for " + device_id);
  (void)shell.focus_window(label);
  return {};
}

void close_relay_window(DesktopShell& shell, std::string device_id) {
  const std::string label = "relay-device-" + device_id;
  if (!shell.window_exists(label)) return;
  (void)shell.close_window(label);
  write_relay_log("window: closed pop-out for " + device_id);
}

void add_rows(std::vector<CommandRow>& rows) {
  using namespace param;
  using Streams = Manager<RelayStreamManager>;
  rows.insert(rows.end(), {
      sync_command("relay_get_last_url", relay_get_last_url),
      async_command("relay_health", health, Text{"url"}),
      async_command("relay_list_devices", list, Text{"url"}),
      async_command("relay_pair_device", pair, Text{"url"}, Text{"code"}, OptionalText{"mode"}),
      async_command("relay_remove_device", remove, Text{"url"}, Text{"id"}),
      sync_command("relay_set_last_url", relay_set_last_url, Text{"url"}),
      sync_command("relay_trace", relay_trace, Text{"line"}),
      async_command("relay_start_stream", start_stream, App{}, Streams{}, Text{"url"}, Text{"deviceId"},
                    OptionalText{"sessionId"}, OptionalText{"deviceSerial"}),
      async_command("relay_stop_stream", stop_stream, Streams{}, OptionalText{"deviceId"}),
      async_command("relay_stream_status", stream_status, Streams{}, OptionalText{"deviceId"}),
      async_command("relay_send_input", send_input, App{}, Streams{}, Text{"deviceId"}, AnyValue{"payload"}),
      async_command("open_relay_window", open_window, App{}, Text{"deviceId"}, OptionalText{"title"}),
      async_command("close_relay_window", close_window, App{}, Text{"deviceId"}),
  });
}

}  // namespace velmaro::inline app::relay_commands

namespace velmaro::inline app {

void add_relay_commands(std::vector<CommandRow>& rows) { relay_commands::add_rows(rows); }

}  // namespace velmaro::app
