#include "core/engine_log.h"

#include <chrono>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/time_stamps.h"

namespace velmaro::inline core {

std::string engine_log_entry_json(const EngineLogEntry& entry) {
  nlohmann::ordered_json j;
  j["id"] = entry.id;
  j["timestamp"] = entry.timestamp;
  j["level"] = entry.level;
  j["scope"] = entry.scope;
  j["message"] = entry.message;
  j["sessionId"] = entry.session_id ? nlohmann::ordered_json(*entry.session_id) : nlohmann::ordered_json(nullptr);
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

EngineLogger::EngineLogger(std::shared_ptr<DesktopShell> shell, EarlyEntries early, std::size_t early_limit)
    : shell_(std::move(shell)), live_(early == EarlyEntries::Send), early_limit_(early_limit) {}

void EngineLogger::emit(std::string_view level, std::string_view scope, std::string message,
                        std::optional<std::string> session_id) {
  EngineLogEntry entry;
  entry.id = next_id_.fetch_add(1, std::memory_order_seq_cst);
  entry.timestamp = format_rfc3339_utc(std::chrono::system_clock::now());
  entry.level = level;
  entry.scope = scope;
  entry.message = std::move(message);
  entry.session_id = std::move(session_id);

  if (!live_.load(std::memory_order_acquire)) {
    std::lock_guard lock(early_mutex_);
    // Checked again under the lock: `page_listening` flips the flag only after
    // it has delivered the held entries, so none is lost or sent twice.
    if (!live_.load(std::memory_order_relaxed)) {
      if (early_limit_ == 0) return;
      if (early_.size() >= early_limit_) early_.pop_front();
      early_.push_back(std::move(entry));
      return;
    }
  }
  send(entry);
}

std::size_t EngineLogger::page_listening() {
  if (live_.load(std::memory_order_acquire)) return 0;
  std::lock_guard lock(early_mutex_);
  if (live_.load(std::memory_order_relaxed)) return 0;
  const std::size_t count = early_.size();
  for (const auto& entry : early_) shell_->emit_to("main", kEngineLogEvent, engine_log_entry_json(entry));
  early_.clear();
  live_.store(true, std::memory_order_release);
  return count;
}

void EngineLogger::send(const EngineLogEntry& entry) {
  shell_->emit_all(kEngineLogEvent, engine_log_entry_json(entry));
}

void emit_engine_log(EngineLogger& logger, std::string_view level, std::string_view scope, std::string message,
                     std::optional<std::string> session_id) {
  logger.emit(level, scope, std::move(message), std::move(session_id));
}

void emit_debug_log(EngineLogger& logger, std::string_view scope, std::string_view message) {
  logger.emit("debug", scope, std::string(message), std::nullopt);
}

void emit_scrcpy_log(EngineLogger& logger, std::string_view session_id, std::string_view level, std::string message) {
  logger.emit(level, "scrcpy", std::move(message), std::string(session_id));
}

}  // namespace velmaro::core
