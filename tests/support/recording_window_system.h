#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/window_system.h"

namespace velmaro::testing {

// A WindowSystem over scripted client windows that records what is asked of
// it ("move 7 10 20", "keep_above 9 7 on", "activate 7", "type Alt_L f").
class RecordingWindowSystem : public WindowSystem {
 public:
  struct Client {
    std::uint32_t pid = 0;
    ClientWindow window;
    bool fullscreen = false;
  };

  // Adds or replaces a client window.
  void put(std::uint32_t pid, ClientWindow window, bool fullscreen = false);
  void remove(NativeWindow window);
  void set_work_area(std::optional<WindowRect> area);

  std::vector<std::string> calls() const;
  int searches() const;
  // The judge given to watch_escape (empty before).
  EscapeJudge judge() const;

  std::optional<ClientWindow> find_process_window(std::uint32_t pid) override;
  std::optional<ClientWindow> window_state(NativeWindow window) override;
  std::optional<WindowRect> work_area(NativeWindow window) override;
  bool is_fullscreen(NativeWindow window) override;
  void move_window(NativeWindow window, int x, int y) override;
  void keep_above(NativeWindow toolbar, NativeWindow mirror, bool above) override;
  void activate(NativeWindow window) override;
  Result<void> watch_escape(EscapeJudge judge) override;
  Result<void> type_keys(const std::vector<std::string>& keysyms) override;
  bool system_tray_exists() override { return false; }

 private:
  void record(std::string call);

  mutable std::mutex mutex_;
  std::map<NativeWindow, Client> clients_;
  std::optional<WindowRect> work_area_ = WindowRect{0, 0, 1920, 1080};
  std::vector<std::string> calls_;
  int searches_ = 0;
  EscapeJudge judge_;
};

}  // namespace velmaro::testing
