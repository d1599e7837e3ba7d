#pragma once

// The records the device operations hand to the interface, and the fixed
// values of the capture formats.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "config/app_config.h"
#include "core/json/codec.h"
#include "core/command_output_reply.h"
#include "core/process_output.h"

namespace velmaro::device_ops {

inline constexpr std::string_view kRecordingChangedEvent = "recording-changed";
inline constexpr std::string_view kScreenshotCapturedEvent = "screenshot-captured";

// Every push lands in the device's shared download folder.
inline constexpr std::string_view kDeviceDownloadDir = "/sdcard/Download/";

// A file written on the PC: a screenshot or a pulled on-device recording.
struct SavedCapture {
  std::string path;
  std::string serial;  // as the command received it
  std::string kind;    // "screenshot" or "recording"

  friend bool operator==(const SavedCapture&, const SavedCapture&) = default;
};

// One active on-device recording.
struct ScreenRecording {
  std::string serial;
  std::string remote_path;
  std::string local_path;
  std::int64_t started_at = 0;  // epoch milliseconds
  std::string format;           // "mp4", "webm" or "3gpp"

  friend bool operator==(const ScreenRecording&, const ScreenRecording&) = default;
};

// The payload of "recording-changed": null `recording` once the entry is gone.
struct RecordingChanged {
  std::string serial;
  std::optional<ScreenRecording> recording;
};

// What each capture format is written as.
struct CaptureFormatInfo {
  std::string_view extension;    // "jpg", "webp", "png"
  std::string_view filter_name;  // "JPEG image", …
};
CaptureFormatInfo capture_format_info(CaptureFormat format);

// 70, 80 or 90.
int capture_quality_number(CaptureQuality quality);

}  // namespace velmaro::device_ops

namespace velmaro::json {

template <>
struct Record<device_ops::SavedCapture> {
  static constexpr std::string_view name = "SavedCapture";
  static constexpr auto fields = std::tuple{
      field("path", &device_ops::SavedCapture::path),
      field("serial", &device_ops::SavedCapture::serial),
      field("kind", &device_ops::SavedCapture::kind),
  };
};

template <>
struct Record<device_ops::ScreenRecording> {
  static constexpr std::string_view name = "ScreenRecording";
  static constexpr auto fields = std::tuple{
      field("serial", &device_ops::ScreenRecording::serial),
      field("remotePath", &device_ops::ScreenRecording::remote_path),
      field("localPath", &device_ops::ScreenRecording::local_path),
      field("startedAt", &device_ops::ScreenRecording::started_at),
      field("format", &device_ops::ScreenRecording::format),
  };
};

template <>
struct Record<device_ops::RecordingChanged> {
  static constexpr std::string_view name = "RecordingChanged";
  static constexpr auto fields = std::tuple{
      field("serial", &device_ops::RecordingChanged::serial),
      field("recording", &device_ops::RecordingChanged::recording),
  };
};

}  // namespace velmaro::json
