#include "keymaps/input_executor.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "adb/device_manager.h"
#include "core/time_stamps.h"
#include "core/unicode.h"

namespace velmaro::keymaps {

namespace {

std::optional<adb::ScreenSize> fresh_screen_size(adb::DeviceManager& devices, const std::string& serial) {
  auto record = devices.cached_probe(serial);
  if (!record || !record->screen_size) return std::nullopt;
  if (now_epoch_millis() - record->probed_at > kScreenSizeMaxAgeMillis) return std::nullopt;
  return record->screen_size;
}

asio::awaitable<Result<adb::ScreenSize>> screen_size(adb::DeviceManager& devices, const std::string& serial) {
  if (auto cached = fresh_screen_size(devices, serial)) co_return *cached;
  auto run = co_await devices.adb_shell(serial, "wm size");
  if (!run) co_return std::move(run).error();
  // The output is read whatever the exit status.
  auto size = adb::parse_screen_size(run->stdout_text);
  if (!size) {
    co_return AppError::message(
        fmt::format("Could not parse screen size from: {}", trim_white_space(run->stdout_text)));
  }
  devices.store_screen_size(serial, *size, now_epoch_millis());
  co_return *size;
}

BatchResult failed(const std::string& serial, const AppError& error) { return {serial, false, error.display(), ""}; }

std::string exit_code_text(const std::optional<int>& code) {
  return code ? fmt::format("Exit code Some({})", *code) : std::string("Exit code None");
}

}  // namespace

asio::awaitable<Result<std::vector<CommandOutput>>> run_input_action(adb::DeviceManager& devices,
                                                                     std::string serial, InputAction action,
                                                                     CoordinateMode mode) {
  auto size = co_await screen_size(devices, serial);
  if (!size) co_return std::move(size).error();
  auto commands = input_action_to_device_commands(action, mode, size->width, size->height);
  if (!commands) co_return std::move(commands).error();
  std::vector<CommandOutput> outputs;
  for (const DeviceInputCommand& command : *commands) {
    auto run = co_await devices.adb_shell_checked(serial, device_shell_command(command));
    if (!run) co_return std::move(run).error();
    outputs.push_back(std::move(run).value());
  }
  co_return outputs;
}

asio::awaitable<Result<CommandOutput>> adb_keyevent(adb::DeviceManager& devices, std::string serial,
                                                    std::int32_t keycode) {
  if (keycode < 0 || keycode > 1000) co_return AppError::message("Invalid keycode");
  co_return co_await devices.adb_shell_checked(std::move(serial), fmt::format("input keyevent {}", keycode));
}

asio::awaitable<Result<std::vector<BatchResult>>> relay_input(adb::DeviceManager& devices, RelayRequest request) {
  if (request.serials.empty()) co_return AppError::message("Select at least one target device");
  std::vector<BatchResult> results;
  results.reserve(request.serials.size());
  for (const std::string& serial : request.serials) {
    auto run = co_await run_input_action(devices, serial, request.action, request.coordinate_mode);
    if (!run) {
      results.push_back(failed(serial, run.error()));
      continue;
    }
    std::string output;
    for (const CommandOutput& o : *run) {
      if (&o != &run->front()) output += '\n';
      output += o.stdout_text;
    }
    results.push_back({serial, true, "Input relayed", std::move(output)});
  }
  co_return results;
}

asio::awaitable<std::vector<BatchResult>> batch_keyevent(adb::DeviceManager& devices,
                                                         std::vector<std::string> serials, std::int32_t keycode) {
  std::vector<BatchResult> results;
  results.reserve(serials.size());
  for (const std::string& serial : serials) {
    auto run = co_await adb_keyevent(devices, serial, keycode);
    if (!run) {
      results.push_back(failed(serial, run.error()));
      continue;
    }
    results.push_back({serial, true, "Key sent", std::move(run->stdout_text)});
  }
  co_return results;
}

BatchResult shell_batch_result(const std::string& serial, const CommandOutput& output) {
  const bool ok = output.success && output.code == 0;
  return {serial, ok, ok ? std::string("Command completed") : exit_code_text(output.code),
          std::string(trim_white_space(output.stdout_text + output.stderr_text))};
}

asio::awaitable<Result<std::vector<BatchResult>>> batch_shell(adb::DeviceManager& devices,
                                                              std::vector<std::string> serials,
                                                              std::string command) {
  if (is_blank(command)) co_return AppError::message("Enter an ADB shell command");
  std::vector<BatchResult> results;
  results.reserve(serials.size());
  for (const std::string& serial : serials) {
    auto run = co_await devices.adb_shell(serial, command);
    if (!run) {
      results.push_back(failed(serial, run.error()));
      continue;
    }
    results.push_back(shell_batch_result(serial, *run));
  }
  co_return results;
}

}  // namespace velmaro::keymaps
