#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json/codec.h"
#include "presets/preset.h"
#include "presets/preset_json.h"

namespace velmaro::inline sessions {

inline constexpr std::string_view kSessionStartedEvent = "session-started";

// One running session as the interface sees it. Never changes once in the table.
struct SessionInfo {
  std::string id;  // random version-4 UUID, lower case
  std::string serial;  // sanitised
  std::string title;
  std::uint32_t pid = 0;  // 0 when the system gives none
  std::int64_t started_at = 0;  // milliseconds since the Unix epoch
  std::string command;  // display command line of what was started
  PresetMode mode = PresetMode::Mirror;
  std::optional<std::string> recording_path;

  friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

// Compact JSON, all eight keys, recordingPath null when absent.
std::string to_reply_json(const SessionInfo& info);

}  // namespace velmaro::sessions

namespace velmaro::json {

template <>
struct Record<SessionInfo> {
  static constexpr std::string_view name = "SessionInfo";
  static constexpr auto fields = std::tuple{
      field("id", &SessionInfo::id),
      field("serial", &SessionInfo::serial),
      field("title", &SessionInfo::title),
      field("pid", &SessionInfo::pid),
      field("startedAt", &SessionInfo::started_at),
      field("command", &SessionInfo::command),
      field("mode", &SessionInfo::mode),
      field("recordingPath", &SessionInfo::recording_path),
  };
};

}  // namespace velmaro::json
