#include "presets/recording_output.h"

#include <string>

#include "core/text_sanitizers.h"
#include "core/unicode.h"

namespace velmaro::inline presets {

namespace {

bool present_and_not_blank(const std::optional<std::string>& text) {
  return text && !is_blank(*text);
}

bool ends_with_extension(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size() + 1) return false;
  const std::string_view tail = name.substr(name.size() - extension.size() - 1);
  if (tail[0] != '.') return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = tail[i + 1];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<RecordingOutput> resolve_recording_output_path(const RecordingConfig& recording,
                                                             std::string_view serial,
                                                             const std::filesystem::path& recording_dir,
                                                             SystemTime started_at) {
  if (!recording.enabled) return std::nullopt;

  if (present_and_not_blank(recording.path)) {
    std::filesystem::path path(*recording.path);
    return RecordingOutput{path.parent_path(), path};
  }

  std::filesystem::path folder =
      present_and_not_blank(recording.directory) ? std::filesystem::path(*recording.directory) : recording_dir;

  std::string name = present_and_not_blank(recording.filename)
                         ? safe_file_stem(*recording.filename)
                         : "Velmaro-" + safe_file_stem(serial) + "-" + timestamp_for_file(started_at);
  const std::string_view extension = json_name(recording.format);
  if (!ends_with_extension(name, extension)) {
    name += '.';
    name += extension;
  }
  std::filesystem::path path = folder / name;
  return RecordingOutput{std::move(folder), std::move(path)};
}

}  // namespace velmaro::presets
