#include "app/commands/core_commands.h"

#include "app/commands/command_rows.h"
#include "core/async_runtime.h"
#include "core/desktop_services.h"
#include "core/time_stamps.h"
#include "platform/xdg_dirs.h"

namespace velmaro::inline app {

std::string relay_default_url() { return std::string(kDefaultRelayUrl); }

namespace core_commands {

std::string get_logs_dir() { return velmaro::get_logs_dir(platform::config_dir()); }

Result<std::string> read_log_tail(std::optional<std::string> path, std::optional<std::uint64_t> lines) {
  return velmaro::read_log_tail(platform::logs_dir(), std::move(path), lines);
}

Result<void> reveal_path(AppHandle app, std::string path) { return velmaro::reveal_path(*app, path); }

Result<std::string> get_pc_clipboard(AppHandle app) { return velmaro::get_pc_clipboard(*app); }

Result<void> set_pc_clipboard(AppHandle app, std::string text) { return velmaro::set_pc_clipboard(*app, text); }

boost::asio::awaitable<Result<void>> open_kestrane_labs_email(AppHandle app) {
  // Named, not a temporary of the co_await expression: g++ 12 destroys such
  // temporaries twice.
  auto open = [app] { return velmaro::open_kestrane_labs_email(*app); };
  auto opened = co_await on_ui_thread(*app, std::move(open));
  co_return opened;
}

boost::asio::awaitable<Result<void>> open_kestrane_labs_website(AppHandle app) {
  // Named, not a temporary of the co_await expression: g++ 12 destroys such
  // temporaries twice.
  auto open = [app] { return velmaro::open_kestrane_labs_website(*app); };
  auto opened = co_await on_ui_thread(*app, std::move(open));
  co_return opened;
}

boost::asio::awaitable<Result<void>> open_development_support(AppHandle app) {
  // Named, not a temporary of the co_await expression: g++ 12 destroys such
  // temporaries twice.
  auto open = [app] { return velmaro::open_development_support(*app); };
  auto opened = co_await on_ui_thread(*app, std::move(open));
  co_return opened;
}

}  // namespace core_commands

}  // namespace velmaro::app

namespace velmaro::inline app {

void add_core_commands(std::vector<CommandRow>& rows) {
  using namespace param;
  rows.insert(rows.end(), {
      sync_command("get_logs_dir", core_commands::get_logs_dir),
      sync_command("get_pc_clipboard", core_commands::get_pc_clipboard, App{}),
      sync_command("now_iso_string", now_iso_string),
      async_command("open_development_support", core_commands::open_development_support, App{}),
      async_command("open_kestrane_labs_email", core_commands::open_kestrane_labs_email, App{}),
      async_command("open_kestrane_labs_website", core_commands::open_kestrane_labs_website, App{}),
      sync_command("read_log_tail", core_commands::read_log_tail, OptionalText{"path"}, OptionalWholeNumber{"lines"}),
      sync_command("relay_default_url", relay_default_url),
      sync_command("reveal_path", core_commands::reveal_path, App{}, Text{"path"}),
      sync_command("set_pc_clipboard", core_commands::set_pc_clipboard, App{}, Text{"text"}),
  });
}

}  // namespace velmaro::app
