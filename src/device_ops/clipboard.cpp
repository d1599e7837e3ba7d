#include "device_ops/clipboard.h"

#include <fmt/format.h>

#include "adb/device_manager.h"
#include "core/async_runtime.h"
#include "core/desktop_services.h"
#include "core/engine_log.h"
#include "core/text_sanitizers.h"
#include "core/unicode.h"

namespace velmaro::device_ops {

asio::awaitable<Result<std::string>> pull_clipboard(adb::DeviceManager& devices, std::string serial) {
  std::vector<std::string> args{"-s", serial, "shell", "cmd clipboard get"};
  auto run = co_await devices.run_adb(std::move(args), std::chrono::seconds(10), true);
  if (!run) co_return std::move(run).error();
  const std::string text(trim_white_space(run->stdout_text));
  if (!run->success || text.empty()) {
    co_return AppError::message(
        "This Android build does not expose its clipboard through adb. scrcpy's clipboard sync can still copy "
        "device changes to the PC automatically.");
  }
  auto shell = devices.shell_handle();
  // Named first: g++ 12 destroys a lambda built inside a co_await expression twice.
  auto copy = [shell, text] { return set_pc_clipboard(*shell, text); };
  auto copied = co_await on_ui_thread(*shell, std::move(copy));
  if (!copied) {
    emit_engine_log(devices.logger(), "warn", "clipboard",
                    fmt::format("Could not update the PC clipboard: {}", copied.error().display()));
  }
  co_return text;
}

asio::awaitable<Result<CommandOutput>> push_clipboard(adb::DeviceManager& devices, std::string serial,
                                                      std::optional<std::string> text) {
  std::string source;
  if (text && !text->empty()) {
    source = std::move(*text);
  } else {
    auto shell = devices.shell_handle();
    auto read = [shell] { return get_pc_clipboard(*shell); };
    auto pc = co_await on_ui_thread(*shell, std::move(read));
    if (!pc) co_return std::move(pc).error();
    source = std::move(*pc);
  }
  auto escaped = escape_input_text(source);
  if (!escaped) co_return std::move(escaped).error();
  co_return co_await devices.adb_shell_checked(serial, "input text " + *escaped);
}

}  // namespace velmaro::device_ops
