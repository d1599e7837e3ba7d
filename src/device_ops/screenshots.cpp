/*
 * Captures a device's screen as PNG bytes through adb, then either writes it to a file in the
 * configured format or keeps it for a preview window. Both routes start in capture_screenshot_png.
 * take_screenshot re-encodes and saves the bytes at once, while capture_screenshot_for_preview
 * stores them in the cache under the serial and then tells that serial's window. The preview's
 * image, copy and save commands read the cache, so they fail with a message until a capture of
 * that serial has been stored. A cancelled save dialog is a success that holds nothing, not an
 * error.
 */
#include "device_ops/screenshots.h"

#include <openssl/evp.h>

#include <system_error>

#include <fmt/format.h>

#include "adb/device_manager.h"
#include "config/config_store.h"
#include "core/async_runtime.h"
#include "core/command_line.h"
#include "core/commands/replies.h"
#include "core/engine_log.h"
#include "core/process_runner.h"
#include "core/text_sanitizers.h"
#include "core/unicode.h"
#include "device_ops/capture_files.h"
#include "device_ops/device_names.h"
#include "device_ops/png_header.h"
#include "device_ops/screenshot_codec.h"

namespace velmaro::device_ops {

namespace fs = std::filesystem;

namespace {

// A folder that already exists is no error for create_directories, so this can run before each
// save. The error_code overload turns a failure into a returned error instead of an exception.
Result<void> create_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return AppError::io(ec);
  return {};
}

// The filter and the suggested name take their extension from the same format entry. Callers pass
// the config snapshot they later encode with, so the dialog offers the type that is really
// written.
FileDialogOptions save_dialog(const AppConfig& config, std::string_view serial, std::string window) {
  const CaptureFormatInfo format = capture_format_info(config.capture.format);
  FileDialogOptions options;
  options.title = "Save screenshot";
  options.filters.push_back(FileFilter{std::string(format.filter_name), {std::string(format.extension)}});
  options.default_path = (fs::path(config.paths.screenshot_dir) /
                          capture_file_name(serial, format.extension, std::chrono::system_clock::now()))
                             .string();
  options.parent_label = std::move(window);
  return options;
}

// Not a coroutine itself: the job is handed over whole (g++ 12 destroys a
// lambda built inside a co_await expression twice).
asio::awaitable<Result<std::string>> reencode_on_cpu_pool(std::string png, CaptureConfig capture) {
  // reencode_screenshot takes a view, so the job owns the string behind it for as long as it runs
  // on the pool.
  return run_on_cpu_pool([png = std::move(png), capture] { return reencode_screenshot(png, capture); });
}

std::string base64(std::string_view bytes) {
  // Base64 writes 4 characters for each 3 input bytes or remaining part of 3: 4 bytes give 4 * ((4
  // + 2) / 3) = 8 characters.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // EVP_EncodeBlock returns the number of characters without the NUL it adds after them, so the
  // string ends at the text.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

AppError nothing_cached(std::string_view serial) {
  return AppError::message(fmt::format("No captured screenshot available for {}", serial));
}

}  // namespace

asio::awaitable<Result<std::string>> capture_screenshot_png(DeviceManager& devices, std::string serial) {
  auto adb = devices.resolve_adb_path();
  if (!adb) co_return std::move(adb).error();
  // exec-out passes the output through unaltered; a line-ending conversion on the way would
  // corrupt the PNG.
  std::vector<std::string> args{"-s", serial, "exec-out", "screencap", "-p"};
  emit_engine_log(devices.logger(), "command", "screenshot", display_command_line(*adb, args));
  auto run = co_await run_hidden_command_raw(*adb, std::move(args), {}, kScreencapLimit, kMaxScreenshotBytes);
  if (!run) co_return std::move(run).error();
  // Tested before the exit status, so an oversized capture gets this message whatever status the
  // run reports.
  if (run->stdout_over_limit) {
    co_return AppError::message(fmt::format(
        "Screenshot data was larger than {} MiB, more than any device screenshot can be; nothing was kept.",
        kMaxScreenshotBytes / (1024 * 1024)));
  }
  if (!run->success) {
    // The output text is left empty because those bytes are image data, not something to show; the
    // error text comes from stderr.
    co_return command_output_error(CommandOutput{run->command, false, run->code, "", run->stderr_text});
  }
  // A successful exit does not prove that the bytes are an image. This looks at the signature
  // alone; the preview route also runs check_png.
  if (!has_png_signature(run->stdout_bytes)) {
    co_return AppError::message("Screenshot data was not a valid PNG. Update adb and retry.");
  }
  co_return std::move(run->stdout_bytes);
}

// The path is asked for before the capture, so a cancelled dialog costs no adb run and the picture
// shows the screen as it is after the dialog has closed.
asio::awaitable<Result<std::optional<SavedCapture>>> take_screenshot(DeviceManager& devices, std::string serial,
                                                                     std::string window, DialogToolbarPins pins) {
  // One snapshot serves the whole call, so folder, extension and encoder format agree even if the
  // settings change during an await.
  const AppConfig config = config_snapshot(*devices.config());
  const fs::path folder(config.paths.screenshot_dir);
  const std::string_view extension = capture_format_info(config.capture.format).extension;

  std::optional<fs::path> chosen;
  if (config.ask_save_location) {
    // Created before the dialog opens, because the suggested path lies in this folder.
    if (auto made = create_folder(folder); !made) co_return std::move(made).error();
    FileDialogOptions options = save_dialog(config, serial, window);
    options.lower_toolbars = true;
    auto answer = co_await pick_file_to_save(devices.shell_handle(), std::move(options), std::move(pins));
    if (!answer) co_return std::optional<SavedCapture>();
    // The user may type another extension or none; the name is made to match the format that will
    // be encoded.
    chosen = with_file_extension(fs::path(*answer), extension);
  }

  auto png = co_await capture_screenshot_png(devices, serial);
  if (!png) co_return std::move(png).error();
  auto encoded = co_await reencode_on_cpu_pool(std::move(*png), config.capture);
  if (!encoded) co_return std::move(encoded).error();

  fs::path written;
  // A path the user picked is written over, while a generated name moves on to a free one, so
  // earlier captures are kept.
  if (chosen) {
    if (auto done = write_capture_replacing(*chosen, *encoded); !done) co_return std::move(done).error();
    written = *chosen;
  } else {
    // On this branch the folder is made after encoding, so a failed capture leaves no new folder
    // behind.
    if (auto made = create_folder(folder); !made) co_return std::move(made).error();
    auto path = write_capture_to_free_name(
        folder / capture_file_name(serial, extension, std::chrono::system_clock::now()), *encoded);
    if (!path) co_return std::move(path).error();
    // The path really used, which can carry a number suffix, is the one to log and return.
    written = std::move(*path);
  }
  const std::string path_text = decode_utf8_lossy(written.native());
  emit_engine_log(devices.logger(), "info", "screenshot", fmt::format("Saved {}", path_text));
  co_return std::optional<SavedCapture>(SavedCapture{path_text, serial, "screenshot"});
}

// A new capture replaces the serial's earlier one, so there is at most one image per serial.
void PreviewCache::put(const std::string& serial, std::string png) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(serial, std::move(png));
}

// Returns a copy made under the lock, so a caller can keep using it across an await while put
// replaces the entry.
std::optional<std::string> PreviewCache::get(const std::string& serial) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(serial);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

// Both the window's label and the event's target come from here; they must match for a capture to
// reach its window.
std::string screenshot_preview_label(std::string_view serial) {
  return "screenshot-preview-" + sanitize_window_label(serial);
}

// A failed capture or check returns before the cache is touched, so the serial's previous image
// stays available.
asio::awaitable<Result<void>> capture_screenshot_for_preview(DeviceManager& devices, PreviewCache& cache,
                                                             std::string serial) {
  auto png = co_await capture_screenshot_png(devices, serial);
  if (!png) co_return std::move(png).error();
  // Only a sound PNG within the caps is kept and shown.
  if (auto checked = check_png(*png); !checked) {
    co_return AppError::message(fmt::format("Could not decode screenshot: {}", checked.error().text()));
  }
  // Stored before the event is sent, so a window that asks for the image on receiving it finds
  // this capture.
  cache.put(serial, std::move(*png));
  devices.shell().emit_to(screenshot_preview_label(serial), kScreenshotCapturedEvent, to_reply_json(serial));
  co_return Result<void>{};
}

// Not a coroutine: it hands back the awaitable of on_ui_thread. The job holds its own serial and
// shared pointer, which keeps the shell alive until the job has run.
asio::awaitable<Result<void>> open_screenshot_preview_window(std::shared_ptr<DesktopShell> shell,
                                                             std::string serial) {
  DesktopShell& ui = *shell;
  return on_ui_thread(ui, [shell, serial]() -> Result<void> {
    const std::string label = screenshot_preview_label(serial);
    if (shell->window_exists(label)) {
      (void)shell->show_window(label);
      (void)shell->focus_window(label);
      return {};
    }
    WindowOptions options;
    options.label = label;
    // Encoded so that characters with a meaning in a URL, such as '#', stay part of the serial.
    options.url = "index.html#screenshot=" + percent_encode_component(serial);
    options.title = fmt::format("Screenshot \u2014 {}", serial);
    options.width = 760;
    options.height = 560;
    options.min_width = 420;
    options.min_height = 320;
    options.resizable = true;
    if (auto opened = shell->open_window(options); !opened) {
      return AppError::message(fmt::format("Could not open preview window: {}", opened.error().text()));
    }
    return {};
  });
}

Result<std::string> screenshot_preview_image(const PreviewCache& cache, const std::string& serial) {
  auto png = cache.get(serial);
  if (!png) return nothing_cached(serial);
  return base64(*png);
}

Result<void> screenshot_preview_copy(DeviceManager& devices, const PreviewCache& cache, const std::string& serial) {
  auto png = cache.get(serial);
  if (!png) return nothing_cached(serial);
  // Decoded from the cached PNG itself, so the capture width and format settings do not affect the
  // clipboard image.
  auto image = decode_screenshot_rgba(*png);
  if (!image) return std::move(image).error();
  if (auto copied = devices.shell().set_clipboard_image(*image); !copied) {
    return AppError::message(fmt::format("Could not copy image: {}", copied.error().text()));
  }
  emit_engine_log(devices.logger(), "info", "screenshot", fmt::format("Copied screenshot for {} to clipboard", serial));
  return {};
}

asio::awaitable<Result<std::optional<std::string>>> screenshot_preview_save(DeviceManager& devices,
                                                                            const PreviewCache& cache,
                                                                            std::string serial, std::string window) {
  // The copy is taken before the dialog opens, so a capture that arrives meanwhile does not change
  // which image is saved.
  auto png = cache.get(serial);
  if (!png) co_return nothing_cached(serial);
  const AppConfig config = config_snapshot(*devices.config());
  if (auto made = create_folder(fs::path(config.paths.screenshot_dir)); !made) co_return std::move(made).error();
  auto answer = co_await pick_file_to_save(devices.shell_handle(), save_dialog(config, serial, std::move(window)));
  if (!answer) co_return std::optional<std::string>();
  const fs::path path =
      with_file_extension(fs::path(*answer), capture_format_info(config.capture.format).extension);
  auto encoded = co_await reencode_on_cpu_pool(std::move(*png), config.capture);
  if (!encoded) co_return std::move(encoded).error();
  if (auto done = write_capture_replacing(path, *encoded); !done) co_return std::move(done).error();
  const std::string path_text = decode_utf8_lossy(path.native());
  emit_engine_log(devices.logger(), "info", "screenshot", fmt::format("Preview saved {}", path_text));
  co_return std::optional<std::string>(path_text);
}

}  // namespace velmaro::device_ops
