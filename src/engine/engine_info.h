#pragma once

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::inline engine {

inline constexpr std::string_view kEngineChangedEvent = "engine-changed";
inline constexpr std::string_view kEnginePlatform = "linux";

// How a program was found.
inline constexpr std::string_view kSourceCustom = "custom";    // the configured path
inline constexpr std::string_view kSourceBundled = "bundled";  // a search folder
inline constexpr std::string_view kSourcePath = "path";        // the PATH variable
inline constexpr std::string_view kSourcePaired = "paired";    // adb beside the chosen scrcpy

// One detected program.
struct EngineTool {
  std::string kind;  // "adb", "scrcpy" or "scrcpy-session"
  std::string path;
  std::string source;
  std::optional<std::string> version;  // none when the probe failed or printed none

  friend bool operator==(const EngineTool&, const EngineTool&) = default;
};

struct ServerFileInfo {
  std::string path;
  bool present = true;  // a missing server file makes the whole entry absent

  friend bool operator==(const ServerFileInfo&, const ServerFileInfo&) = default;
};

// What engine detection found.
struct EngineInfo {
  std::optional<EngineTool> adb;
  std::optional<EngineTool> scrcpy;
  // The scrcpy that sessions run; absent exactly when `scrcpy` is.
  std::optional<EngineTool> scrcpy_session;
  std::optional<ServerFileInfo> server;
  std::vector<std::string> warnings;
  std::string platform{kEnginePlatform};

  friend bool operator==(const EngineInfo&, const EngineInfo&) = default;
};

// Compact JSON: adb, scrcpy, scrcpySession, server, warnings, platform (absent
// entries as null); a tool as kind, path, source, version; the server as path,
// present.
std::string engine_info_json(const EngineInfo& info);
// The reply of the engine commands: the same text.
std::string to_reply_json(const EngineInfo& info);

// The detected engine of the run, shared by the application state, the
// session manager and the device manager. Readers copy and let go at once;
// a detection replaces the whole value. Holds are that short, so a plain
// read-write lock never keeps an async worker waiting for long.
class EngineSlot {
 public:
  std::optional<EngineInfo> get() const {
    std::shared_lock lock(mutex_);
    return info_;
  }
  void set(EngineInfo info) {
    std::unique_lock lock(mutex_);
    info_ = std::move(info);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::optional<EngineInfo> info_;
};

}  // namespace velmaro::engine
