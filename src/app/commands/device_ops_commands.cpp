// The device operations' commands: files, APKs, screenshots and their preview,
// clipboard, on-device recordings, cameras. Bodies only decode, look the
// session up where a toolbar calls, and hand over to device_ops.

#include <optional>

#include "app/app_state.h"
#include "app/commands/command_rows.h"
#include "device_ops/cameras.h"
#include "device_ops/clipboard.h"
#include "device_ops/model.h"
#include "device_ops/recording.h"
#include "device_ops/screenshots.h"
#include "device_ops/transfers.h"
#include "sessions/session_manager.h"

namespace velmaro::app {

namespace {

namespace ops = device_ops;
using boost::asio::awaitable;

awaitable<Result<BatchResult>> push_file(std::shared_ptr<AppState> state, std::string serial, std::string path) {
  co_return co_await ops::push_file(*state->devices, std::move(serial), std::move(path));
}

awaitable<Result<std::optional<BatchResult>>> toolbar_upload_file(std::shared_ptr<AppState> state,
                                                                  std::string session_id, CallingWindow window) {
  auto serial = find_running_session(*state->sessions, session_id);
  if (!serial) co_return std::move(serial).error();
  co_return co_await ops::upload_file_from_dialog(*state->devices, std::move(*serial), std::move(window.label));
}

awaitable<Result<BatchResult>> download_file(std::shared_ptr<AppState> state, std::string serial,
                                             std::string remote_path, std::string local_path) {
  co_return co_await ops::download_file(*state->devices, std::move(serial), std::move(remote_path),
                                        std::move(local_path));
}

awaitable<Result<CommandOutput>> install_apk(std::shared_ptr<AppState> state, std::string serial, std::string path) {
  co_return co_await ops::install_apk(*state->devices, std::move(serial), std::move(path));
}

awaitable<Result<std::optional<CommandOutput>>> toolbar_install_apk(std::shared_ptr<AppState> state,
                                                                    std::string session_id, CallingWindow window) {
  auto serial = find_running_session(*state->sessions, session_id);
  if (!serial) co_return std::move(serial).error();
  co_return co_await ops::install_apk_from_dialog(*state->devices, std::move(*serial), std::move(window.label));
}

awaitable<std::vector<BatchResult>> batch_install_apk(std::shared_ptr<AppState> state,
                                                      std::vector<std::string> serials, std::string path) {
  co_return co_await ops::batch_install_apk(*state->devices, std::move(serials), std::move(path));
}

awaitable<Result<std::optional<ops::SavedCapture>>> take_screenshot(std::shared_ptr<AppState> state,
                                                                    std::string serial, CallingWindow window) {
  co_return co_await ops::take_screenshot(*state->devices, std::move(serial), std::move(window.label));
}

awaitable<Result<void>> capture_screenshot_for_preview(std::shared_ptr<AppState> state, std::string serial) {
  co_return co_await ops::capture_screenshot_for_preview(*state->devices, *state->previews, std::move(serial));
}

awaitable<Result<void>> open_screenshot_preview_window(AppHandle app, std::string serial) {
  co_return co_await ops::open_screenshot_preview_window(std::move(app), std::move(serial));
}

Result<std::string> screenshot_preview_image(std::shared_ptr<AppState> state, std::string serial) {
  return ops::screenshot_preview_image(*state->previews, serial);
}

Result<void> screenshot_preview_copy(std::shared_ptr<AppState> state, std::string serial) {
  return ops::screenshot_preview_copy(*state->devices, *state->previews, serial);
}

awaitable<Result<std::optional<std::string>>> screenshot_preview_save(std::shared_ptr<AppState> state,
                                                                      std::string serial, CallingWindow window) {
  co_return co_await ops::screenshot_preview_save(*state->devices, *state->previews, std::move(serial),
                                                  std::move(window.label));
}

awaitable<Result<std::string>> pull_clipboard(std::shared_ptr<AppState> state, std::string serial) {
  co_return co_await ops::pull_clipboard(*state->devices, std::move(serial));
}

awaitable<Result<CommandOutput>> push_clipboard(std::shared_ptr<AppState> state, std::string serial,
                                                std::optional<std::string> text) {
  co_return co_await ops::push_clipboard(*state->devices, std::move(serial), std::move(text));
}

awaitable<Result<std::optional<ops::ScreenRecording>>> start_screen_recording(
    std::shared_ptr<AppState> state, std::string serial, std::optional<std::string> output_path,
    std::optional<std::string> format, CallingWindow window) {
  co_return co_await ops::start_screen_recording(*state->devices, state->devices->recordings(), std::move(serial),
                                                 std::move(output_path), std::move(format), std::move(window.label));
}

awaitable<Result<ops::SavedCapture>> stop_screen_recording(std::shared_ptr<AppState> state, std::string serial) {
  co_return co_await ops::stop_screen_recording(*state->devices, state->devices->recordings(), std::move(serial));
}

std::string get_default_recording_name(std::string serial, std::optional<std::string> format) {
  return ops::get_default_recording_name(serial, std::move(format));
}

awaitable<Result<CameraScanResult>> scan_cameras(std::shared_ptr<AppState> state, std::string serial) {
  co_return co_await ops::scan_cameras(*state->devices, std::move(serial));
}

awaitable<Result<CameraSizeScanResult>> scan_camera_sizes(std::shared_ptr<AppState> state, std::string serial,
                                                          std::optional<std::string> camera_id) {
  co_return co_await ops::scan_camera_sizes(*state->devices, std::move(serial), std::move(camera_id));
}

}  // namespace

void add_device_ops_commands(std::vector<CommandRow>& rows) {
  using namespace param;
  rows.insert(rows.end(), {
      async_command("batch_install_apk", batch_install_apk, State{}, TextList{"serials"}, Text{"path"}),
      async_command("capture_screenshot_for_preview", capture_screenshot_for_preview, State{}, Text{"serial"}),
      async_command("download_file", download_file, State{}, Text{"serial"}, Text{"remotePath"}, Text{"localPath"}),
      sync_command("get_default_recording_name", get_default_recording_name, Text{"serial"}, OptionalText{"format"}),
      async_command("install_apk", install_apk, State{}, Text{"serial"}, Text{"path"}),
      async_command("open_screenshot_preview_window", open_screenshot_preview_window, App{}, Text{"serial"}),
      async_command("pull_clipboard", pull_clipboard, State{}, Text{"serial"}),
      async_command("push_clipboard", push_clipboard, State{}, Text{"serial"}, OptionalText{"text"}),
      async_command("push_file", push_file, State{}, Text{"serial"}, Text{"path"}),
      async_command("scan_camera_sizes", scan_camera_sizes, State{}, Text{"serial"}, OptionalText{"cameraId"}),
      async_command("scan_cameras", scan_cameras, State{}, Text{"serial"}),
      sync_command("screenshot_preview_copy", screenshot_preview_copy, State{}, Text{"serial"}),
      sync_command("screenshot_preview_image", screenshot_preview_image, State{}, Text{"serial"}),
      async_command("screenshot_preview_save", screenshot_preview_save, State{}, Text{"serial"}, Window{}),
      async_command("start_screen_recording", start_screen_recording, State{}, Text{"serial"},
                    OptionalText{"outputPath"}, OptionalText{"format"}, Window{}),
      async_command("stop_screen_recording", stop_screen_recording, State{}, Text{"serial"}),
      async_command("take_screenshot", take_screenshot, State{}, Text{"serial"}, Window{}),
      async_command("toolbar_install_apk", toolbar_install_apk, State{}, Text{"sessionId"}, Window{}),
      async_command("toolbar_upload_file", toolbar_upload_file, State{}, Text{"sessionId"}, Window{}),
  });
}

}  // namespace velmaro::app
