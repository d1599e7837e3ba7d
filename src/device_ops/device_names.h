#pragma once

// Pure rules of the device operations: file and device names, device shell
// command lines, extensions and the scaled screenshot size. No I/O.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/app_config.h"
#include "core/time_stamps.h"

namespace velmaro::device_ops {

// The last component of a path given as text, "/" and "\" both separators,
// trailing separators ignored: "C:\Users\me\My File.txt" -> "My File.txt".
// The whole text when there is none (empty, a root or drive, ".." at the end).
std::string display_name_of_path_text(std::string_view path);
// The same for a path value; its text has U+FFFD for invalid bytes.
std::string display_name_of_path(const std::filesystem::path& path);

// The name a pushed file gets in the device's download folder: the local
// file's name as it is, or "Velmaro-file" when it has none that is not blank.
std::string remote_push_name(const std::filesystem::path& local);

// "am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d 'file:///sdcard/Download/x'"
std::string media_scan_command(std::string_view remote_path);

// Whether the last component's extension is "apk" in any ASCII case (a name
// that starts with its only dot has none).
bool has_apk_extension(const std::filesystem::path& path);

// The path with the wanted extension (no dot): kept when its extension already
// is that in any case (shot.JPG for jpg), replaced (shot.tar.gz -> shot.tar.jpg)
// or added (shot -> shot.jpg).
std::filesystem::path with_file_extension(const std::filesystem::path& path, std::string_view extension);

// "Velmaro-{safe stem of the serial}-{%Y%m%d-%H%M%S}.{extension}": screenshots
// and on-device recordings on the PC.
std::string capture_file_name(std::string_view serial, std::string_view extension, SystemTime at);

// The size a screenshot is scaled to, or none when it keeps its own: only a
// set, non-zero `max_width` below the width scales; the height is rounded half
// away from zero and at least 1.
std::optional<std::pair<std::uint32_t, std::uint32_t>> scaled_screenshot_size(
    std::uint32_t width, std::uint32_t height, std::optional<std::uint32_t> max_width);

// On-device recording.
bool is_screenrecord_format(std::string_view format);  // mp4, webm, 3gpp exactly
// The recording's file on the device: the PC file's name with a token that
// makes it unique, written with A-Z a-z 0-9 . _ - only so that a pattern can
// name it exactly: "/sdcard/Download/Velmaro-R58M123-20260102-030405-1a2b3c.mp4".
std::string recording_remote_path(std::string_view local_file_name, std::string_view token);
// "screenrecord --bit-rate 8000000 --time-limit 180 --output-format mp4 '/sdcard/Download/…'"
std::string screenrecord_command(std::string_view format, std::string_view remote_path);
// Interrupts the one screenrecord writing `remote_path` and nothing else. The
// pattern names the path with every punctuation character in brackets, so the
// shell that runs pkill, whose command line holds the bracketed text, never
// matches it.
std::string stop_screenrecord_command(std::string_view remote_path);
// "rm -f '/sdcard/Download/…'"
std::string remove_device_file_command(std::string_view remote_path);

}  // namespace velmaro::device_ops
