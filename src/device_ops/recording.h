#pragma once

// On-device screen recording with Android's screenrecord: one per serial,
// stopped by interrupting exactly that recording, then pulled to the PC.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>

#include "adb/recording_table.h"
#include "core/file_dialogs.h"
#include "core/result.h"
#include "device_ops/model.h"

namespace velmaro::adb {
class DeviceManager;
}

namespace velmaro::device_ops {

namespace asio = boost::asio;

struct RecordingTimings {
  // A stop right after its start waits this long at most for the device's
  // recorder to be there before it interrupts it.
  std::chrono::milliseconds start_wait{5000};
  // After the interrupt: screenrecord finishes its file. A recorder that is
  // still running then is interrupted once more and waited for up to
  // `finish_limit` before it is ended.
  std::chrono::milliseconds settle{1400};
  std::chrono::milliseconds finish_limit{10000};
  std::chrono::seconds pull_limit{120};
};

// `start_screen_recording`. With `askSaveLocation` and no `outputPath`, asks
// for the PC file first (none when cancelled). The serial is reserved from
// the duplicate check on, so a second start waits for nothing and fails.
asio::awaitable<Result<std::optional<ScreenRecording>>> start_screen_recording(
    adb::DeviceManager& devices, adb::RecordingTable& table, std::string serial,
    std::optional<std::string> output_path, std::optional<std::string> format, std::string window,
    DialogToolbarPins pins = {});

// `stop_screen_recording`: the entry goes first ("recording-changed" with null
// follows on every path from there). The interrupt goes to a recorder that is
// there, which is waited for (and ended when it does not finish in time), so
// nothing records on after a stop. The device file is removed only when the
// recorder finished and a pull that exited 0 gave a file of its final size;
// otherwise the stop fails with "Recording may be incomplete: …" and the
// device keeps its copy.
asio::awaitable<Result<SavedCapture>> stop_screen_recording(adb::DeviceManager& devices, adb::RecordingTable& table,
                                                            std::string serial, RecordingTimings timings = {});

// "Velmaro-{stem}-{stamp}.{format or mp4}", the format as given.
std::string get_default_recording_name(std::string_view serial, std::optional<std::string> format);

std::optional<ScreenRecording> find_active_recording(const adb::RecordingTable& table, const std::string& serial);

}  // namespace velmaro::device_ops
