#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/shell.h"

namespace velmaro::inline core {

inline constexpr std::string_view kEngineLogEvent = "engine-log";

// One console line of the interface.
struct EngineLogEntry {
  std::uint64_t id = 0;
  std::string timestamp;  // RFC 3339, UTC
  std::string level;      // "info", "warn", "error", "debug", "command"
  std::string scope;      // "config", "engine", "adb", "scrcpy", ...
  std::string message;
  std::optional<std::string> session_id;
};

// {"id":…,"timestamp":…,"level":…,"scope":…,"message":…,"sessionId":… or null}
std::string engine_log_entry_json(const EngineLogEntry& entry);

// The one writer of the engine log, shared by reference counting between the
// application state and the managers. Ids come from one atomic counter, so they
// are unique across threads and never reused in a run.
//
// Early entries: a logger made with `EarlyEntries::Hold` keeps what is emitted
// before the main page listens (the start-up warnings) instead of sending it
// into a page that cannot hear it yet, at most `early_limit` entries, dropping
// the oldest. The shell calls `page_listening()` once the main page has
// registered its "engine-log" listener: the held entries go to the window
// "main" in id order, and from then on every entry goes to every window. Later
// calls deliver nothing. With `EarlyEntries::Send` (the default) entries are
// always sent at once.
class EngineLogger {
 public:
  enum class EarlyEntries { Send, Hold };
  static constexpr std::size_t kDefaultEarlyLimit = 500;

  explicit EngineLogger(std::shared_ptr<DesktopShell> shell, EarlyEntries early = EarlyEntries::Send,
                        std::size_t early_limit = kDefaultEarlyLimit);

  EngineLogger(const EngineLogger&) = delete;
  EngineLogger& operator=(const EngineLogger&) = delete;

  // Takes the next id and the time, and sends (or holds) the entry. Never fails.
  void emit(std::string_view level, std::string_view scope, std::string message,
            std::optional<std::string> session_id);

  // Delivers the held entries to "main", once; returns how many were delivered.
  // May be called from any thread.
  std::size_t page_listening();

  DesktopShell& shell() const { return *shell_; }

 private:
  void send(const EngineLogEntry& entry);

  std::shared_ptr<DesktopShell> shell_;
  std::atomic<std::uint64_t> next_id_{1};
  std::atomic<bool> live_;
  std::mutex early_mutex_;
  std::deque<EngineLogEntry> early_;
  std::size_t early_limit_;
};

void emit_engine_log(EngineLogger& logger, std::string_view level, std::string_view scope, std::string message,
                     std::optional<std::string> session_id = std::nullopt);

// Level "debug", no session.
void emit_debug_log(EngineLogger& logger, std::string_view scope, std::string_view message);

// Scope "scrcpy", belonging to the session.
void emit_scrcpy_log(EngineLogger& logger, std::string_view session_id, std::string_view level, std::string message);

}  // namespace velmaro::core
