/*
 * Settles the recording file of a launch and returns the preset changed to match. The feed branch
 * names its own file and returns early, so the preset's recording group is consulted only when the
 * feed is off. In both branches the folder is created before the path is handed back, and a folder
 * that cannot be created ends the launch decision with an error.
 */
#include "sessions/session_recording.h"

#include <system_error>

#include <fmt/format.h>

#include "core/file_names.h"
#include "core/text_sanitizers.h"
#include "core/unicode.h"
#include "presets/recording_output.h"

namespace velmaro::inline sessions {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxNumberedNames = 999;

Result<void> create_folder(const fs::path& folder) {
  // A bare file name has no folder part, so there is nothing to create. A folder that already
  // exists is no error either.
  if (folder.empty()) return {};
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return AppError::io(ec);
  return {};
}

Result<fs::path> free_feed_path(const fs::path& folder, const std::string& file_name) {
  if (auto free = free_numbered_path(folder, file_name, kMaxNumberedNames)) return std::move(*free);
  return AppError::message(fmt::format("Every recording file name like {} is taken in {}", file_name,
                                       decode_utf8_lossy(folder.native())));
}

// Both recording branches end here, which keeps the preset's enabled flag and path in step with
// the returned `path`.
SessionRecording recording_to(Preset preset, fs::path path) {
  preset.recording.enabled = true;
  preset.recording.path = decode_utf8_lossy(path.native());
  return SessionRecording{std::move(preset), std::move(path)};
}

}  // namespace

Result<SessionRecording> session_recording_path(Preset preset, const AppConfig& config, std::string_view serial,
                                                const SessionBehavior& behavior, SystemTime now) {
  if (behavior.record_feed) {
    const fs::path folder(is_blank(behavior.record_path) ? config.paths.recording_dir : behavior.record_path);
    if (auto made = create_folder(folder); !made) return std::move(made).error();
    auto alias = config.aliases.find(std::string(serial));
    // An alias is free text and a serial may hold characters such as ":", hence safe_file_stem
    // when the name is built below.
    const std::string key = alias != config.aliases.end() ? alias->second : std::string(serial);
    const std::string file_name = fmt::format("{}_{}.mp4", safe_file_stem(key), timestamp_for_recording(now));
    auto path = free_feed_path(folder, file_name);
    if (!path) return std::move(path).error();
    // The feed's name always ends in ".mp4", so the format chosen in the preset is overridden to
    // agree with it.
    preset.recording.format = RecordingFormat::Mp4;
    return recording_to(std::move(preset), std::move(*path));
  }

  auto output = resolve_recording_output_path(preset.recording, serial, fs::path(config.paths.recording_dir), now);
  // No output means no recording: the preset goes back unchanged and `path` stays empty.
  if (!output) return SessionRecording{std::move(preset), std::nullopt};
  if (auto made = create_folder(output->folder); !made) return std::move(made).error();
  return recording_to(std::move(preset), std::move(output->path));
}

}  // namespace velmaro::sessions
