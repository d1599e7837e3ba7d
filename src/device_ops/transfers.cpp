/*
 * Runs adb push, pull and install and turns each outcome into a Result or, for a batch, a list of
 * results. push_file_to_device and install_apk_on_device do the checks, the adb run and the log
 * lines; the other entry points wrap them in a Progress, which sends a "started" report when built
 * and a last one when finished. For single operations reported() picks that last report from the
 * outcome and passes the outcome on. The dialog variants build their Progress after a file is
 * chosen, so a cancelled dialog sends no report.
 */
#include "device_ops/transfers.h"

#include <system_error>

#include <fmt/format.h>

#include "adb/adb_log.h"
#include "adb/device_manager.h"
#include "core/engine_log.h"
#include "core/paths.h"
#include "core/shell.h"
#include "core/unicode.h"
#include "device_ops/device_names.h"
#include "device_ops/model.h"
#include "device_ops/pull_cleanup.h"

namespace velmaro::device_ops {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEllipsis = "\u2026";

void log(DeviceManager& devices, std::string_view level, std::string_view scope, std::string message) {
  emit_engine_log(devices.logger(), level, scope, std::move(message));
}

std::string path_text(const fs::path& path) { return decode_utf8_lossy(path.native()); }

// The error_code overload makes a missing or unreadable path count as no file instead of throwing.
bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Sends the "started" report and returns the function that sends the last one.
struct Progress {
  // Held by reference: the manager has to outlive this object, including the awaits between the
  // two reports.
  DeviceManager& devices;
  // Used for both reports, so the last one repeats the action, label and serial of the first and
  // differs in phase and detail.
  FileOpProgress report;

  // Building the object already sends a report. Nothing is sent on destruction, so each path after
  // this has to reach done or error, or the operation stays at "started" for whoever listens.
  Progress(DeviceManager& d, std::string action, std::string label, std::string serial)
      : devices(d), report{std::move(action), std::move(label), std::move(serial), "started", ""} {
    emit_file_op_progress(devices, report);
  }
  void done(std::string detail) { finish("done", std::move(detail)); }
  void error(const AppError& error) { finish("error", error.display()); }

 private:
  void finish(std::string phase, std::string detail) {
    report.phase = std::move(phase);
    report.detail = std::move(detail);
    emit_file_op_progress(devices, report);
  }
};

// adb can succeed without printing anything; the report then shows the message, such as "Pushed
// to" and the remote path. Trimming serves the test alone, and the output is passed on as it is.
std::string batch_detail(const BatchResult& result) {
  return trim_white_space(result.output).empty() ? result.message : result.output;
}

// Sends the last report and returns the outcome unchanged, so callers can report and return in one
// expression. The detail function is called on success; an error supplies its own display text.
template <class T>
Result<T> reported(Progress& progress, Result<T> outcome, std::string (*detail)(const T&)) {
  if (outcome) {
    progress.done(detail(*outcome));
  } else {
    progress.error(outcome.error());
  }
  return outcome;
}

std::string install_detail(const CommandOutput& output) { return adb::stderr_or_stdout(output); }

bool ends_in_separator(std::string_view text) { return !text.empty() && (text.back() == '/' || text.back() == '\\'); }

}  // namespace

void emit_file_op_progress(DeviceManager& devices, const FileOpProgress& progress) {
  devices.shell().emit_all(kFileOpProgressEvent, file_op_progress_json(progress));
}

asio::awaitable<Result<BatchResult>> push_file_to_device(DeviceManager& devices, std::string serial,
                                                         std::string path) {
  const fs::path local = strip_verbatim_prefix(fs::path(path));
  const std::string local_text = path_text(local);
  // Checked before adb starts, so a folder or a missing path gets a clear error without a device
  // being involved.
  if (!is_file(local)) co_return AppError::not_found(fmt::format("File not found: {}", local_text));

  // The file lands in the device's download folder, and adb push overwrites a file that already
  // has this name there.
  const std::string remote = std::string(kDeviceDownloadDir) + remote_push_name(local);
  log(devices, "info", "upload", fmt::format("Uploading {} to {} on {}", local_text, remote, serial));
  // "--" ends the options: a path beginning with "-" is never read as one.
  std::vector<std::string> push_args{"-s", serial, "push", "--", local_text, remote};
  auto output = co_await devices.run_adb(std::move(push_args), kPushLimit, true);
  // An error here means there is no adb output to quote. A run that ended badly comes back as a
  // value and is told apart by its success flag below.
  if (!output) co_return std::move(output).error();
  // Taken before the output is moved into the error below, since the log line and the result both
  // need it.
  const std::string detail = adb::stderr_or_stdout(*output);
  if (!output->success) {
    log(devices, "error", "upload", fmt::format("Upload failed for {} ({}): {}", serial, remote, detail));
    co_return command_output_error(std::move(*output));
  }
  if (!detail.empty()) log(devices, "info", "upload", fmt::format("{}: {}", serial, detail));
  log(devices, "info", "upload", fmt::format("Uploaded {} to {} on {}", local_text, remote, serial));

  // Galleries see the file at once; a scan that fails changes nothing.
  std::vector<std::string> scan_args{"-s", serial, "shell", media_scan_command(remote)};
  (void)co_await devices.run_adb(std::move(scan_args), kMediaScanLimit, true);
  co_return BatchResult{serial, true, fmt::format("Pushed to {}", remote), detail};
}

asio::awaitable<Result<BatchResult>> push_file(DeviceManager& devices, std::string serial, std::string path) {
  // Built before the path is checked, so a missing file still gives a "started" report followed by
  // an "error" one.
  Progress progress(devices, "upload", fmt::format("Uploading {}{}", display_name_of_path_text(path), kEllipsis),
                    serial);
  auto result = co_await push_file_to_device(devices, serial, path);
  co_return reported(progress, std::move(result), batch_detail);
}

asio::awaitable<Result<std::optional<BatchResult>>> upload_file_from_dialog(DeviceManager& devices,
                                                                            std::string serial, std::string window,
                                                                            DialogToolbarPins pins) {
  auto chosen = co_await pick_file_to_open(devices.shell_handle(), std::move(window), "Upload file to device",
                                           std::nullopt, std::move(pins));
  if (!chosen) co_return std::optional<BatchResult>();
  const fs::path path(*chosen);
  Progress progress(devices, "upload", fmt::format("Uploading {}{}", display_name_of_path(path), kEllipsis),
                    serial);
  auto result = reported(progress, co_await push_file_to_device(devices, serial, path_text(path)), batch_detail);
  // The value type changes from BatchResult to an optional of it, so error and value are passed on
  // separately. The last report has already gone out by now.
  if (!result) co_return std::move(result).error();
  co_return std::optional<BatchResult>(std::move(*result));
}

asio::awaitable<Result<BatchResult>> download_file(DeviceManager& devices, std::string serial,
                                                   std::string remote_path, std::string local_path) {
  Progress progress(devices, "download", "Download file", serial);
  // The steps run in a local coroutine so that each early co_return, including those for blank
  // input, passes through the one reported() call below. Capturing by reference works because the
  // closure is a local of this frame and is awaited to its end here.
  auto work = [&]() -> asio::awaitable<Result<BatchResult>> {
    const std::string remote(trim_white_space(remote_path));
    // Tested after trimming, so a path of nothing but spaces is refused as well.
    if (remote.empty()) {
      co_return AppError::message("Enter a remote path to download, for example /sdcard/Download/file.zip");
    }
    const std::string local_trimmed(trim_white_space(local_path));
    if (local_trimmed.empty()) co_return AppError::message("Choose a local destination for the download");
    const fs::path local = strip_verbatim_prefix(fs::path(local_trimmed));
    const std::string local_text = path_text(local);

    // Must be built before the folders are created and the pull starts: what stood at the local
    // path beforehand decides whether a failed pull may be removed. Built later, it could take a
    // folder made below for one that was already there.
    const PullCleanup cleanup(local);
    // With a trailing separator the local path is itself the folder to create, otherwise its
    // parent is. Pulling "/sdcard/DCIM/" to "/tmp/pics" creates /tmp/pics, and so does pulling
    // "/sdcard/a.zip" to "/tmp/pics/a.zip".
    const fs::path folder = ends_in_separator(remote) ? local : local.parent_path();
    // A bare name such as "a.zip" has an empty parent, so there is no folder to create.
    if (!folder.empty()) {
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (ec) co_return AppError::io(ec);
    }

    log(devices, "info", "download", fmt::format("Downloading {} from {} to {}", remote, serial, local_text));
    std::vector<std::string> pull_args{"-s", serial, "pull", "--", remote, local_text};
    auto output = co_await devices.run_adb(std::move(pull_args), kPullLimit, true);
    if (!output) {
      // The error does not tell how far adb got, so partial data is cleared here as well as after
      // a failed exit.
      cleanup.remove_what_the_pull_wrote();
      co_return std::move(output).error();
    }
    const std::string detail = adb::stderr_or_stdout(*output);
    if (!output->success) {
      cleanup.remove_what_the_pull_wrote();
      log(devices, "error", "download", fmt::format("Download failed for {} ({}): {}", serial, remote, detail));
      co_return command_output_error(std::move(*output));
    }
    if (!detail.empty()) log(devices, "info", "download", fmt::format("{}: {}", serial, detail));
    log(devices, "info", "download", fmt::format("Downloaded {} from {} to {}", remote, serial, local_text));
    co_return BatchResult{serial, true, fmt::format("Downloaded {} to {}", remote, local_text), detail};
  };
  auto result = co_await work();
  co_return reported(progress, std::move(result), batch_detail);
}

asio::awaitable<Result<CommandOutput>> install_apk_on_device(DeviceManager& devices, std::string serial,
                                                             std::string path) {
  const fs::path apk = strip_verbatim_prefix(fs::path(path));
  const std::string apk_text = path_text(apk);
  // Comes before the extension test, so a missing path is reported as not found whatever its name.
  if (!is_file(apk)) co_return AppError::not_found(fmt::format("APK not found: {}", apk_text));
  if (!has_apk_extension(apk)) co_return AppError::message("Only .apk files can be installed");

  log(devices, "info", "install", fmt::format("Installing {} on {}", apk_text, serial));
  // -r replaces an app that is already installed and keeps its data; without it adb can refuse an
  // installed package.
  std::vector<std::string> install_args{"-s", serial, "install", "-r", apk_text};
  auto output = co_await devices.run_adb(std::move(install_args), kInstallLimit, true);
  if (!output) co_return std::move(output).error();
  const std::string detail = adb::stderr_or_stdout(*output);
  if (!output->success) {
    log(devices, "error", "install", fmt::format("APK install failed on {}: {}", serial, detail));
    co_return command_output_error(std::move(*output));
  }
  if (!detail.empty()) log(devices, "info", "install", fmt::format("{}: {}", serial, detail));
  log(devices, "info", "install", fmt::format("Installed {} on {}", apk_text, serial));
  co_return std::move(*output);
}

asio::awaitable<Result<CommandOutput>> install_apk(DeviceManager& devices, std::string serial, std::string path) {
  Progress progress(devices, "install-apk",
                    fmt::format("Installing {}{}", display_name_of_path_text(path), kEllipsis), serial);
  auto result = co_await install_apk_on_device(devices, serial, path);
  co_return reported(progress, std::move(result), install_detail);
}

asio::awaitable<Result<std::optional<CommandOutput>>> install_apk_from_dialog(DeviceManager& devices,
                                                                              std::string serial,
                                                                              std::string window,
                                                                              DialogToolbarPins pins) {
  // The filter narrows what the dialog offers; install_apk_on_device still checks the extension of
  // the chosen file.
  FileFilter filter{"Android package", {"apk"}};
  auto chosen = co_await pick_file_to_open(devices.shell_handle(), std::move(window), "Install APK",
                                           std::move(filter), std::move(pins));
  if (!chosen) co_return std::optional<CommandOutput>();
  const fs::path path(*chosen);
  Progress progress(devices, "install-apk", fmt::format("Installing {}{}", display_name_of_path(path), kEllipsis),
                    serial);
  auto result =
      reported(progress, co_await install_apk_on_device(devices, serial, path_text(path)), install_detail);
  if (!result) co_return std::move(result).error();
  co_return std::optional<CommandOutput>(std::move(*result));
}

asio::awaitable<std::vector<BatchResult>> batch_install_apk(DeviceManager& devices,
                                                            std::vector<std::string> serials, std::string path) {
  // One pair of reports covers the whole batch, with an empty serial because it belongs to no
  // single device.
  Progress progress(devices, "batch-install-apk", fmt::format("Install APK on {} device(s)", serials.size()), "");
  std::vector<BatchResult> results;
  results.reserve(serials.size());
  // Each install ends before the next begins. A failure becomes a result and the loop goes on, so
  // results[i] belongs to serials[i]: if the second of three fails, there are still three results,
  // the middle one unsuccessful.
  for (const std::string& serial : serials) {
    auto output = co_await install_apk_on_device(devices, serial, path);
    if (output) {
      results.push_back(BatchResult{serial, true, "APK installed", std::string(trim_white_space(output->stdout_text))});
    } else {
      results.push_back(BatchResult{serial, false, output.error().display(), ""});
    }
  }
  // "done" means that the loop has ended; whether a device succeeded is read from its own result.
  progress.done("");
  co_return results;
}

}  // namespace velmaro::device_ops
