#include "device_ops/cameras.h"

#include <fmt/format.h>

#include "adb/device_manager.h"
#include "core/command_line.h"
#include "core/engine_log.h"
#include "core/process_runner.h"
#include "core/unicode.h"
#include "device_ops/camera_lines.h"

namespace velmaro::device_ops {

namespace {

asio::awaitable<Result<CommandOutput>> run_scrcpy(adb::DeviceManager& devices, std::vector<std::string> args) {
  auto scrcpy = devices.resolve_scrcpy_path();
  if (!scrcpy) co_return std::move(scrcpy).error();
  auto adb = devices.resolve_adb_path();
  if (!adb) co_return std::move(adb).error();
  emit_engine_log(devices.logger(), "command", "camera", display_command_line(*scrcpy, args));
  std::vector<EnvPair> env{{"ADB", *adb}};
  co_return co_await run_hidden_command(*scrcpy, std::move(args), std::move(env), kCameraScanLimit);
}

std::string raw_text(const CommandOutput& output) { return output.stdout_text + "\n" + output.stderr_text; }

}  // namespace

asio::awaitable<Result<CameraScanResult>> scan_cameras(adb::DeviceManager& devices, std::string serial) {
  std::vector<std::string> args{"-s", serial, "--list-cameras"};
  auto run = co_await run_scrcpy(devices, std::move(args));
  if (!run) co_return std::move(run).error();
  if (!run->success && trim_white_space(run->stdout_text).empty() && trim_white_space(run->stderr_text).empty()) {
    co_return command_output_error(std::move(*run));
  }
  std::string raw = raw_text(*run);
  auto cameras = parse_camera_list(raw);
  co_return CameraScanResult{std::move(raw), std::move(cameras), std::move(run->command)};
}

asio::awaitable<Result<CameraSizeScanResult>> scan_camera_sizes(adb::DeviceManager& devices, std::string serial,
                                                                std::optional<std::string> camera_id) {
  std::vector<std::string> args{"-s", serial, "--list-camera-sizes"};
  if (camera_id && !trim_white_space(*camera_id).empty()) args.push_back("--camera-id=" + *camera_id);
  auto run = co_await run_scrcpy(devices, std::move(args));
  if (!run) co_return std::move(run).error();
  std::string raw = raw_text(*run);
  auto sizes = parse_camera_sizes(raw);
  co_return CameraSizeScanResult{std::move(raw), std::move(sizes), std::move(run->command)};
}

}  // namespace velmaro::device_ops
