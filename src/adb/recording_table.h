#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/process_runner.h"

namespace velmaro::adb {

// One active on-device recording, by the serial it records.
struct RecordingEntry {
  std::string remote_path;
  std::string local_path;
  std::string format;
  std::int64_t started_at = 0;  // epoch milliseconds
  // The `adb shell` that runs the device's recorder, shared with the task
  // that reads its output: a stop waits for it to end, and ends it when the
  // recorder does not finish, so nothing records on after a stop.
  std::shared_ptr<ChildProcess> recorder;
};

// The active on-device recordings: at most one per serial (exact text). A
// start reserves its serial before it reaches the device, so two starts for
// one serial cannot both go on. One mutex, held only for a look-up, a
// reservation, an insertion or a removal.
class RecordingTable {
 public:
  // False when the serial is recording or being started.
  bool reserve(const std::string& serial) {
    std::lock_guard lock(mutex_);
    return entries_.try_emplace(serial, std::nullopt).second;
  }
  // A start that failed gives its reservation back.
  void release(const std::string& serial) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(serial);
    if (it != entries_.end() && !it->second) entries_.erase(it);
  }
  void insert(const std::string& serial, RecordingEntry entry) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(serial, std::optional<RecordingEntry>(std::move(entry)));
  }
  // Removes and returns an active entry; a start in progress is not one.
  std::optional<RecordingEntry> take(const std::string& serial) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(serial);
    if (it == entries_.end() || !it->second) return std::nullopt;
    auto entry = std::move(it->second);
    entries_.erase(it);
    return entry;
  }
  std::optional<RecordingEntry> find(const std::string& serial) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(serial);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::optional<RecordingEntry>> entries_;
};

}  // namespace velmaro::adb
