/*
 * Answers window queries from a map of scripted clients and logs requests as short lines of text.
 * A test sets the scene with put, remove and set_work_area; moving or activating a window is only
 * logged and leaves the clients as they were. One mutex guards all the state, and readers get
 * copies.
 */
#include "support/recording_window_system.h"

namespace velmaro::testing {

void RecordingWindowSystem::put(std::uint32_t pid, ClientWindow window, bool fullscreen) {
  std::lock_guard lock(mutex_);
  clients_[window.window] = Client{pid, window, fullscreen};
}

void RecordingWindowSystem::remove(NativeWindow window) {
  std::lock_guard lock(mutex_);
  clients_.erase(window);
}

void RecordingWindowSystem::set_work_area(std::optional<WindowRect> area) {
  std::lock_guard lock(mutex_);
  work_area_ = area;
}

std::vector<std::string> RecordingWindowSystem::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int RecordingWindowSystem::searches() const {
  std::lock_guard lock(mutex_);
  return searches_;
}

EscapeJudge RecordingWindowSystem::judge() const {
  std::lock_guard lock(mutex_);
  return judge_;
}

// Takes the lock itself, so callers must not hold mutex_.
void RecordingWindowSystem::record(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

// The largest frame of the process wins: 800x600 beats 400x300. At equal area a window that is not
// minimised replaces a minimised one; otherwise the first in map order stays. No match gives
// nullopt, but the search is still counted.
std::optional<ClientWindow> RecordingWindowSystem::find_process_window(std::uint32_t pid) {
  std::lock_guard lock(mutex_);
  ++searches_;
  std::optional<ClientWindow> best;
  for (const auto& [id, c] : clients_) {
    if (c.pid != pid) continue;
    // The leading 1LL widens the product, so large frames do not overflow int.
    const long long area = 1LL * c.window.frame.width * c.window.frame.height;
    const long long best_area = best ? 1LL * best->frame.width * best->frame.height : 0;
    if (!best || area > best_area || (area == best_area && best->minimised && !c.window.minimised)) best = c.window;
  }
  return best;
}

std::optional<ClientWindow> RecordingWindowSystem::window_state(NativeWindow window) {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(window);
  if (it == clients_.end()) return std::nullopt;
  return it->second.window;
}

// The same area is given whichever window is asked about.
std::optional<WindowRect> RecordingWindowSystem::work_area(NativeWindow) {
  std::lock_guard lock(mutex_);
  return work_area_;
}

bool RecordingWindowSystem::is_fullscreen(NativeWindow window) {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(window);
  return it != clients_.end() && it->second.fullscreen;
}

void RecordingWindowSystem::move_window(NativeWindow window, int x, int y) {
  record("move " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y));
}

void RecordingWindowSystem::keep_above(NativeWindow toolbar, NativeWindow mirror, bool above) {
  record("keep_above " + std::to_string(toolbar) + " " + std::to_string(mirror) + (above ? " on" : " off"));
}

void RecordingWindowSystem::activate(NativeWindow window) { record("activate " + std::to_string(window)); }

// Only the latest judge is kept, and it is not called here; a test fetches it through judge().
Result<void> RecordingWindowSystem::watch_escape(EscapeJudge judge) {
  std::lock_guard lock(mutex_);
  judge_ = std::move(judge);
  return {};
}

Result<void> RecordingWindowSystem::type_keys(const std::vector<std::string>& keysyms) {
  std::string call = "type";
  for (const auto& k : keysyms) call += " " + k;
  record(std::move(call));
  return {};
}

}  // namespace velmaro::testing
