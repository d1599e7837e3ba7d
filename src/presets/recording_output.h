#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/time_stamps.h"
#include "presets/preset.h"

namespace velmaro::inline presets {

// Where a session that records writes its file.
struct RecordingOutput {
  std::filesystem::path folder;  // to be created, with its parents, before scrcpy starts
  std::filesystem::path path;
};

// The output file of a preset's recording, or none when it records nothing.
// Pure: nothing is created or looked at on disk.
//   a non-blank `path` is used exactly as given (no name or extension changed);
//   else the folder is a non-blank `directory`, or `recording_dir`;
//   the name is `filename` made safe, or "Velmaro-{serial}-{%Y%m%d-%H%M%S}";
//   ".{format}" is added unless the name already ends with it in any case.
std::optional<RecordingOutput> resolve_recording_output_path(const RecordingConfig& recording,
                                                             std::string_view serial,
                                                             const std::filesystem::path& recording_dir,
                                                             SystemTime started_at);

}  // namespace velmaro::presets
