#pragma once

// Screenshots: the capture over adb, `take_screenshot`, and the preview
// window's cache and commands.

#include <boost/asio/awaitable.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/file_dialogs.h"
#include "core/result.h"
#include "device_ops/model.h"

namespace velmaro::adb {
class DeviceManager;
}

namespace velmaro::device_ops {

namespace asio = boost::asio;
using adb::DeviceManager;

inline constexpr std::chrono::seconds kScreencapLimit{30};

// `adb -s S exec-out screencap -p`, standard output kept as bytes; only data
// that begins with the PNG signature is a screenshot. Started directly: no
// server warm-up, no retry, no adb log line.
asio::awaitable<Result<std::string>> capture_screenshot_png(DeviceManager& devices, std::string serial);

// `take_screenshot`: straight into the screenshot folder (a taken name gets
// "-1", "-2", …), or, with `askSaveLocation`, to the path chosen in a save
// dialog (none when cancelled). Decoding and encoding run on the CPU pool.
asio::awaitable<Result<std::optional<SavedCapture>>> take_screenshot(DeviceManager& devices, std::string serial,
                                                                     std::string window,
                                                                     DialogToolbarPins pins = {});

// The last preview capture of each serial (exact text), as the device's PNG.
class PreviewCache {
 public:
  void put(const std::string& serial, std::string png);
  std::optional<std::string> get(const std::string& serial) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> entries_;
};

// "screenshot-preview-{label-safe serial}".
std::string screenshot_preview_label(std::string_view serial);

asio::awaitable<Result<void>> capture_screenshot_for_preview(DeviceManager& devices, PreviewCache& cache,
                                                             std::string serial);
// Shows and focuses the serial's preview window, or opens it. From a task:
// the window work is done on the UI thread.
asio::awaitable<Result<void>> open_screenshot_preview_window(std::shared_ptr<DesktopShell> shell,
                                                             std::string serial);
// The cached PNG in Base64.
Result<std::string> screenshot_preview_image(const PreviewCache& cache, const std::string& serial);
// On the UI thread (a synchronous command): the cached PNG on the PC clipboard
// at its full size.
Result<void> screenshot_preview_copy(DeviceManager& devices, const PreviewCache& cache, const std::string& serial);
// The cached PNG, re-encoded by the capture settings, to a path chosen in a
// save dialog; none when cancelled.
asio::awaitable<Result<std::optional<std::string>>> screenshot_preview_save(DeviceManager& devices,
                                                                            const PreviewCache& cache,
                                                                            std::string serial, std::string window);

}  // namespace velmaro::device_ops
