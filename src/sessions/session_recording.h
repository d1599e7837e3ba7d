#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "config/app_config.h"
#include "core/result.h"
#include "core/time_stamps.h"
#include "presets/preset.h"

namespace velmaro::inline sessions {

// The launch preset to build the command line from and the file scrcpy is to
// record into, if any.
struct SessionRecording {
  Preset preset;  // recording enabled with `path` set exactly when `path` below is present
  std::optional<std::filesystem::path> path;
};

// Decides whether and where a launch records, and creates the folder. The feed
// recording of the session behaviour wins over the preset's recording group:
//   feed:   "{alias or serial}_{%Y%m%d_%H%M%S}.mp4" in `recordPath` (else the
//           recording folder); a taken name becomes "…-1.mp4", "…-2.mp4", …
//   preset: its exact `path`, else `directory` (else the recording folder)
//           with `filename` (else "Velmaro-{serial}-{%Y%m%d-%H%M%S}") and the
//           format's extension.
// AppError::Io when a folder cannot be created; AppError::Message when every
// numbered feed name up to 999 is taken.
Result<SessionRecording> session_recording_path(Preset preset, const AppConfig& config, std::string_view serial,
                                                const SessionBehavior& behavior,
                                                SystemTime now = std::chrono::system_clock::now());

}  // namespace velmaro::sessions
