#pragma once

#include <condition_variable>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/shell.h"

namespace velmaro::testing {

// A DesktopShell that records what the core asks of it. Posted functions run
// on whichever thread calls `drain()` (the test's stand-in for the UI thread),
// or at once when `run_posts_inline` is set.
class RecordingShell : public DesktopShell {
 public:
  struct Event {
    std::optional<std::string> label;  // empty: sent to every window
    std::string name;
    std::string payload;
  };

  bool run_posts_inline = true;

  // --- what was recorded ---
  std::vector<Event> events() const;
  std::vector<Event> events_named(std::string_view name) const;
  std::vector<std::string> notifications() const;
  std::vector<WindowOptions> opened_windows() const;
  std::vector<std::string> calls() const;  // "hide_window main", "open_url https://…"
  std::optional<int> exit_code() const;
  // The options of every file dialog asked for, in order.
  std::vector<FileDialogOptions> dialogs() const;
  // The last image put on the clipboard.
  std::optional<RgbaImage> clipboard_image() const;
  void clear();

  // Waits until `pred` holds over the recorded events, or the limit passes.
  bool wait_for(const std::function<bool(const std::vector<Event>&)>& pred,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Runs queued posts (when not inline); returns how many ran.
  int drain();

  // --- scripted answers ---
  std::optional<std::string> clipboard;
  std::vector<std::string> next_open_paths;
  std::optional<std::string> next_save_path;
  // When set, open_url fails with this text.
  std::optional<std::string> open_url_error;
  // When set, set_clipboard_image fails with this text.
  std::optional<std::string> clipboard_image_error;
  bool tray = true;

  // --- DesktopShell ---
  void post(std::function<void()> fn) override;
  void emit_all(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  Result<void> open_window(const WindowOptions& options) override;
  bool window_exists(std::string_view label) override;
  std::vector<std::string> window_labels() override;
  Result<void> show_window(std::string_view label) override;
  Result<void> hide_window(std::string_view label) override;
  Result<void> close_window(std::string_view label) override;
  Result<void> focus_window(std::string_view label) override;
  Result<void> unminimize_window(std::string_view label) override;
  Result<void> minimize_window(std::string_view label) override;
  Result<bool> is_window_visible(std::string_view label) override;
  Result<void> set_always_on_top(std::string_view label, bool on_top) override;
  Result<bool> is_always_on_top(std::string_view label) override;
  Result<void> set_window_size(std::string_view label, double width, double height) override;
  Result<void> set_window_position(std::string_view label, int x, int y) override;
  Result<WindowRect> window_rect(std::string_view label) override;
  Result<double> scale_factor(std::string_view label) override;
  Result<std::uint64_t> native_handle(std::string_view label) override;
  void pick_files(const FileDialogOptions& options,
                  std::function<void(std::vector<std::string>)> done) override;
  void pick_save_path(const FileDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done) override;
  Result<void> open_url(std::string_view url) override;
  Result<void> reveal_path(std::string_view path) override;
  Result<std::optional<std::string>> clipboard_text() override;
  Result<void> set_clipboard_text(std::string_view text) override;
  Result<void> set_clipboard_image(const RgbaImage& image) override;
  void notify(std::string_view title, std::string_view body) override;
  bool tray_available() override;
  void request_exit(int code) override;

 private:
  struct Window {
    WindowOptions options;
    bool visible = true;
    bool on_top = false;
    WindowRect rect;
  };

  void record_call(std::string call);
  Result<Window*> find(std::string_view label);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::vector<std::string> notifications_;
  std::vector<WindowOptions> opened_;
  std::vector<std::string> calls_;
  std::vector<FileDialogOptions> dialogs_;
  std::optional<RgbaImage> clipboard_image_;
  std::map<std::string, Window, std::less<>> windows_;
  std::deque<std::function<void()>> posts_;
  std::optional<int> exit_code_;
};

}  // namespace velmaro::testing
