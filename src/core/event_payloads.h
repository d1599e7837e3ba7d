#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmaro::inline core {

inline constexpr std::string_view kSessionExitedEvent = "session-exited";
inline constexpr std::string_view kFileOpProgressEvent = "file-op-progress";

// The end of a mirroring session.
struct SessionExitedPayload {
  std::string id;  // session id
  std::string serial;
  std::optional<std::int32_t> code;  // none when no exit code is known
  bool success = false;
  std::int64_t duration_ms = 0;
  std::optional<std::string> error;
};

// A step of an install, upload or download.
struct FileOpProgress {
  std::string action;
  std::string label;
  std::string serial;
  std::string phase;
  std::string detail;
};

// Compact JSON, every key written (absent values as null), in the order
// id, serial, code, success, durationMs, error.
std::string session_exited_json(const SessionExitedPayload& payload);

// Compact JSON: action, label, serial, phase, detail.
std::string file_op_progress_json(const FileOpProgress& payload);

}  // namespace velmaro::core
