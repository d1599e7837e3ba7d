#pragma once

// File push and pull, and APK installs, on one device or several, with
// "file-op-progress" reports and engine-log lines. adb moves the bytes; the
// program never reads the files.

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/batch_result.h"
#include "core/event_payloads.h"
#include "core/file_dialogs.h"
#include "core/process_output.h"
#include "core/result.h"

namespace velmaro::adb {
class DeviceManager;
}

namespace velmaro::device_ops {

namespace asio = boost::asio;
using adb::DeviceManager;

inline constexpr std::chrono::seconds kPushLimit{600};
inline constexpr std::chrono::seconds kMediaScanLimit{30};
inline constexpr std::chrono::seconds kPullLimit{900};
inline constexpr std::chrono::seconds kInstallLimit{600};

void emit_file_op_progress(DeviceManager& devices, const FileOpProgress& progress);

// Pushes a PC file to "/sdcard/Download/{name}" and asks the media scanner to
// index it (its outcome ignored). NotFound "File not found: {}" for anything
// but a regular file; CommandFailed when adb fails.
asio::awaitable<Result<BatchResult>> push_file_to_device(DeviceManager& devices, std::string serial,
                                                         std::string path);

// `push_file`: the push between a "started" and a "done" or "error" report.
asio::awaitable<Result<BatchResult>> push_file(DeviceManager& devices, std::string serial, std::string path);

// `toolbar_upload_file` once the session's serial is known: asks for the file
// ("Upload file to device"); none when the dialog is cancelled.
asio::awaitable<Result<std::optional<BatchResult>>> upload_file_from_dialog(DeviceManager& devices,
                                                                            std::string serial, std::string window,
                                                                            DialogToolbarPins pins = {});

// `download_file`: pulls a device file or folder (a remote path ending in a
// separator) to a PC path, creating the local folders first. A pull that fails
// removes what it wrote, unless a file or folder stood at the PC path before.
asio::awaitable<Result<BatchResult>> download_file(DeviceManager& devices, std::string serial,
                                                   std::string remote_path, std::string local_path);

// `adb -s S install -r PATH` after the file and its extension are checked.
asio::awaitable<Result<CommandOutput>> install_apk_on_device(DeviceManager& devices, std::string serial,
                                                             std::string path);

// `install_apk`, with its reports.
asio::awaitable<Result<CommandOutput>> install_apk(DeviceManager& devices, std::string serial, std::string path);

// `toolbar_install_apk` once the session's serial is known ("Install APK",
// filter "Android package"); none when the dialog is cancelled.
asio::awaitable<Result<std::optional<CommandOutput>>> install_apk_from_dialog(DeviceManager& devices,
                                                                              std::string serial,
                                                                              std::string window,
                                                                              DialogToolbarPins pins = {});

// `batch_install_apk`: one device after the other, one result each, in order.
asio::awaitable<std::vector<BatchResult>> batch_install_apk(DeviceManager& devices,
                                                            std::vector<std::string> serials, std::string path);

}  // namespace velmaro::device_ops
