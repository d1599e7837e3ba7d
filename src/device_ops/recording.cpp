/*
 * Runs screenrecord on a device through a child adb process and later brings its file to the PC. A
 * start reserves the serial, launches the child and puts an entry in the shared table; a stop
 * takes that entry out, interrupts the recorder, pulls the file and compares sizes before it
 * deletes the device's copy. The entry carries the child handle and both paths from the start to
 * the stop. Both announce the change to the interface, while a detached watcher logs what adb
 * printed.
 */
#include "device_ops/recording.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <charconv>
#include <random>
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
#include "device_ops/device_names.h"
#include "device_ops/pull_cleanup.h"

namespace velmaro::device_ops {

namespace fs = std::filesystem;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

void log(adb::DeviceManager& devices, std::string_view level, std::string message) {
  emit_engine_log(devices.logger(), level, "recording", std::move(message));
}

void emit_changed(adb::DeviceManager& devices, const std::string& serial, std::optional<ScreenRecording> recording) {
  devices.shell().emit_all(kRecordingChangedEvent, to_reply_json(RecordingChanged{serial, std::move(recording)}));
}

// Keeps the low 24 bits as six padded hex digits, so 42 becomes "00002a". The generator is per
// thread and needs no lock.
std::string random_token() {
  static thread_local std::mt19937 random{std::random_device{}()};
  return fmt::format("{:06x}", random() & 0xFFFFFF);
}

// Copies the plain values only; the child handle stays in the entry.
ScreenRecording to_recording(const std::string& serial, const adb::RecordingEntry& entry) {
  return ScreenRecording{serial, entry.remote_path, entry.local_path, entry.started_at, entry.format};
}

// Keeps the table's reservation until the start has inserted its entry.
struct Reservation {
  adb::RecordingTable& table;
  std::string serial;
  bool kept = false;
  ~Reservation() {
    // An early return or an exception between the reserve and the insert ends here, so the serial
    // is free for another start.
    if (!kept) table.release(serial);
  }
};

// Waits for the device's recording to end and reports what adb printed.
asio::awaitable<void> watch_recording(std::shared_ptr<ChildProcess> child, std::shared_ptr<std::string> out,
                                      std::shared_ptr<std::string> err, std::shared_ptr<EngineLogger> logger,
                                      std::string serial) {
  // This runs detached, with no caller to catch anything, so a failure ends up in the log.
  try {
    co_await child->wait();
    // The process can end before its last output has been read; the two strings are complete only
    // after both waits.
    co_await child->wait_output_end();
  } catch (const std::exception& e) {
    emit_engine_log(*logger, "warn", "recording", fmt::format("{}: {}", serial, e.what()));
    co_return;
  }
  const std::string text(trim_white_space(*out + *err));
  if (!text.empty()) emit_engine_log(*logger, "info", "recording", fmt::format("{}: {}", serial, text));
}

std::optional<std::uint64_t> size_of(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

// The whole trimmed text must be one number that fits: "1024\n" gives 1024, while "12 KB", an
// empty text and an overflowing value give nullopt.
std::optional<std::uint64_t> parse_size(std::string_view text) {
  text = trim_white_space(text);
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// True once the recorder's `adb shell` has ended, waiting at most `limit`.
asio::awaitable<bool> recorder_ended(ChildProcess& recorder, std::chrono::milliseconds limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // Whichever wait finishes first cancels the other, and index 0 stands for the recorder. A limit
  // of zero turns this into a quick poll.
  auto first = co_await (recorder.wait() || timer.async_wait(asio::use_awaitable));
  co_return first.index() == 0;
}

asio::awaitable<std::optional<std::uint64_t>> device_file_size(adb::DeviceManager& devices, const std::string& serial,
                                                               const std::string& remote) {
  // A failed command and an answer that is no plain number both come back as nullopt, so callers
  // read that as "size unknown", not as an empty file.
  auto text = co_await devices.adb_shell_output(serial, "stat -c %s " + quote_device_shell_arg(remote));
  if (!text) co_return std::nullopt;
  co_return parse_size(*text);
}

// Until the device's recorder has opened its file (it heeds an interrupt from
// then on) or has ended, at most `limit`: a stop sent right after the start
// would otherwise signal a recorder that is not there yet.
asio::awaitable<void> wait_for_recorder(adb::DeviceManager& devices, const std::string& serial,
                                        const adb::RecordingEntry& entry, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Needs a non-null recorder, which the stop checks before calling. Asked first because a
    // recorder that has already ended may never create its file.
    if (co_await recorder_ended(*entry.recorder, std::chrono::milliseconds(0))) co_return;
    if (co_await device_file_size(devices, serial, entry.remote_path)) co_return;
    // Tested after the probes, so even a limit of zero probes once. The last pause may start just
    // before the deadline, so the wait can run over by that pause and one more round of probes.
    if (std::chrono::steady_clock::now() >= deadline) co_return;
    co_await sleep_for(std::chrono::milliseconds(100));
  }
}

// Interrupts the recorder and waits for it to finish its file: the settle
// time, then (interrupted once more) up to `finish_limit`. One that is still
// running then is ended, device side and PC side. False when it had to be.
asio::awaitable<bool> finish_recorder(adb::DeviceManager& devices, const std::string& serial,
                                      const adb::RecordingEntry& entry, const RecordingTimings& timings) {
  const std::string interrupt = stop_screenrecord_command(entry.remote_path);
  (void)co_await devices.adb_shell(serial, interrupt);
  // Without a child handle there is no end to wait for. The settle time is all it gets, and the
  // size comparison in the stop is then what guards the device's copy.
  if (!entry.recorder) {
    co_await sleep_for(timings.settle);
    co_return true;
  }
  // With the default timings this allows 1.4 s after the first interrupt, 10 s after the second,
  // and up to 5 s after the kill, besides the time the adb calls take.
  if (co_await recorder_ended(*entry.recorder, timings.settle)) co_return true;
  (void)co_await devices.adb_shell(serial, interrupt);
  if (co_await recorder_ended(*entry.recorder, timings.finish_limit)) co_return true;
  // The kill is the interrupt command with its signal swapped, so both aim at the same recorder.
  // That command must contain "-INT": otherwise find gives npos and replace throws.
  std::string kill = interrupt;
  kill.replace(kill.find("-INT"), 4, "-KILL");
  (void)co_await devices.adb_shell(serial, kill);
  (void)entry.recorder->kill();
  (void)co_await recorder_ended(*entry.recorder, std::chrono::seconds(5));
  // A recorder ended by force may not have completed its file, so the caller must not delete the
  // device's copy.
  co_return false;
}

// 11400 ms gives "11.4" and 2000 ms gives "2".
std::string seconds_text(std::chrono::milliseconds time) {
  return fmt::format("{:g}", static_cast<double>(time.count()) / 1000.0);
}

}  // namespace

asio::awaitable<Result<std::optional<ScreenRecording>>> start_screen_recording(
    adb::DeviceManager& devices, adb::RecordingTable& table, std::string serial,
    std::optional<std::string> output_path, std::optional<std::string> format, std::string window,
    DialogToolbarPins pins) {
  // One snapshot serves the whole start, so settings changed while the dialog is open do not
  // affect it.
  const AppConfig config = config_snapshot(*devices.config());
  // Lower-cased once, so "MP4" is checked, named and launched as "mp4".
  const std::string fmt_name = ascii_lower(format.value_or("mp4"));
  const fs::path folder(config.paths.recording_dir);

  std::optional<std::string> chosen;
  if (config.ask_save_location && !output_path) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) co_return AppError::io(ec);
    FileDialogOptions options;
    options.title = "Save recording";
    options.filters.push_back(FileFilter{"MPEG-4 video", {"mp4"}});
    options.default_path =
        (folder / capture_file_name(serial, fmt_name, std::chrono::system_clock::now())).string();
    options.parent_label = std::move(window);
    options.lower_toolbars = true;
    chosen = co_await pick_file_to_save(devices.shell_handle(), std::move(options), std::move(pins));
    // Cancelling is a success without a recording, not an error. Nothing is reserved or launched
    // yet, so there is nothing to undo.
    if (!chosen) co_return std::optional<ScreenRecording>();
  }

  if (!is_screenrecord_format(fmt_name)) {
    co_return AppError::message("adb screenrecord supports mp4, webm, and 3gpp. Use scrcpy preset recording for MKV.");
  }
  // Reserved only after the dialog has closed, so an open dialog does not block the serial.
  if (!table.reserve(serial)) co_return AppError::message("A screen recording is already active");
  Reservation reservation{table, serial};

  // Named afresh, since the dialog may have stayed open for a while and the name is built from the
  // current time.
  const std::string file_name = capture_file_name(serial, fmt_name, std::chrono::system_clock::now());
  const std::string remote = recording_remote_path(file_name, random_token());
  // A blank choice counts as none and falls back to the configured folder.
  const fs::path local = chosen && !trim_white_space(*chosen).empty() ? fs::path(*chosen) : folder / file_name;
  if (local.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(local.parent_path(), ec);
    if (ec) co_return AppError::io(ec);
  }

  auto adb = devices.resolve_adb_path();
  if (!adb) co_return std::move(adb).error();
  // The device command stays a single argument, because it is the device's shell that has to split
  // it.
  std::vector<std::string> args{"-s", serial, "shell", screenrecord_command(fmt_name, remote)};
  log(devices, "command", display_command_line(*adb, args));

  auto out = std::make_shared<std::string>();
  auto err = std::make_shared<std::string>();
  ChildLaunch launch;
  launch.program = *adb;
  launch.args = std::move(args);
  auto executor = co_await asio::this_coro::executor;
  // The callback outlives this coroutine, so it shares ownership of both strings instead of
  // referring to locals. Lines are joined with '\n', without one at the end.
  auto child = ChildProcess::start(executor, launch, [out, err](OutputStream stream, std::string line) {
    std::string& into = stream == OutputStream::Stdout ? *out : *err;
    if (!into.empty()) into += '\n';
    into += line;
  });
  if (!child) co_return std::move(child).error();
  std::shared_ptr<EngineLogger> logger(devices.logger_handle());
  std::shared_ptr<ChildProcess> recorder(std::move(*child));
  // The watcher holds its own reference to the child, so a stop that drops the table's entry does
  // not destroy the process object under its wait.
  spawn_detached(executor, watch_recording(recorder, out, err, logger, serial));

  adb::RecordingEntry entry{remote, decode_utf8_lossy(local.native()), fmt_name, now_epoch_millis(), recorder};
  // Built before the entry is moved into the table.
  ScreenRecording recording = to_recording(serial, entry);
  table.insert(serial, std::move(entry));
  // Set only after the insert: from here the entry itself holds the serial, and releasing the
  // reservation would be wrong.
  reservation.kept = true;
  log(devices, "info", fmt::format("Screen recording started for {}", serial));
  emit_changed(devices, serial, recording);
  co_return std::optional<ScreenRecording>(std::move(recording));
}

asio::awaitable<Result<SavedCapture>> stop_screen_recording(adb::DeviceManager& devices, adb::RecordingTable& table,
                                                            std::string serial, RecordingTimings timings) {
  // Taking the entry rather than looking it up means that a second stop for this serial fails at
  // once instead of pulling the same file again.
  auto entry = table.take(serial);
  if (!entry) co_return AppError::message("No active screen recording for this device");
  // The entry is gone from here on, whatever the outcome; the interface hears so.
  struct Announce {
    adb::DeviceManager& devices;
    const std::string& serial;
    // Runs on every later co_return and on an exception. The serial it refers to is the
    // coroutine's own parameter, which outlives it.
    ~Announce() { emit_changed(devices, serial, std::nullopt); }
  } announce{devices, serial};

  if (entry->recorder) co_await wait_for_recorder(devices, serial, *entry, timings.start_wait);
  const bool finished = co_await finish_recorder(devices, serial, *entry, timings);

  auto adb = devices.resolve_adb_path();
  if (!adb) co_return std::move(adb).error();
  std::vector<std::string> args{"-s", serial, "pull", entry->remote_path, entry->local_path};
  log(devices, "command", display_command_line(*adb, args));
  const PullCleanup cleanup{fs::path(entry->local_path)};
  auto pull = co_await run_hidden_command(*adb, std::move(args), {}, timings.pull_limit);
  if (!pull) {
    cleanup.remove_what_the_pull_wrote();
    co_return std::move(pull).error();
  }

  const auto local_size = size_of(fs::path(entry->local_path));
  // A successful exit is not enough; a local file that is absent or empty counts as a failed pull
  // too.
  if (!pull->success || !local_size || *local_size == 0) {
    cleanup.remove_what_the_pull_wrote();
    // The device's copy stays: it may be all there is of the recording.
    co_return AppError::message(fmt::format("Recording was not saved. adb pull said: {}",
                                            trim_white_space(pull->stdout_text + pull->stderr_text)));
  }
  // Only a finished recording copied whole may cost the device's copy: its
  // recorder has ended and the copy has the device file's final size.
  std::string missing;
  // The first reason that applies is reported. The device file's size is asked for only once the
  // recorder has finished, because a file still being written has no final size to compare with.
  if (!finished) {
    missing = fmt::format("the recorder did not finish within {} s of the stop",
                          seconds_text(timings.settle + timings.finish_limit));
  } else if (auto remote_size = co_await device_file_size(devices, serial, entry->remote_path); !remote_size) {
    missing = "the size of the file on the device could not be read";
  } else if (*remote_size != *local_size) {
    // A copy of 1000 bytes from a file of 4096 reads "the copy has 1000 of the device file's 4096
    // bytes".
    missing = fmt::format("the copy has {} of the device file's {} bytes", *local_size, *remote_size);
  }
  // Unlike the failures above, this path leaves the PC copy in place as well, and the message
  // names both files so that the user can find them.
  if (!missing.empty()) {
    std::string text = fmt::format("Recording may be incomplete: {}. The file on the device was kept: {}; the copy is {}",
                                   missing, entry->remote_path, entry->local_path);
    log(devices, "warn", text);
    co_return AppError::message(std::move(text));
  }
  (void)co_await devices.adb_shell(serial, remove_device_file_command(entry->remote_path));
  // The result of the delete is ignored: the copy already has the full size, so a file left on the
  // device does not fail the stop.
  log(devices, "info", fmt::format("Saved {}", entry->local_path));
  co_return SavedCapture{entry->local_path, serial, "recording"};
}

std::string get_default_recording_name(std::string_view serial, std::optional<std::string> format) {
  return capture_file_name(serial, format.value_or("mp4"), std::chrono::system_clock::now());
}

std::optional<ScreenRecording> find_active_recording(const adb::RecordingTable& table, const std::string& serial) {
  // Looks without taking, so the recording stays active and can still be stopped.
  auto entry = table.find(serial);
  if (!entry) return std::nullopt;
  return to_recording(serial, *entry);
}

}  // namespace velmaro::device_ops
