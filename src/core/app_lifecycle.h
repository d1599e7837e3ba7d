#pragma once

#include <atomic>
#include <functional>
#include <string_view>

#include "core/shell.h"

namespace velmaro::inline core {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kTrayNoticeTitle = "Velmaro is still running";
inline constexpr std::string_view kTrayNoticeBody =
    "Velmaro has been minimized to the system tray on your taskbar. Click the tray icon to reopen or right-click to "
    "quit.";

// What the program stops at exit, in this order. An empty step belongs to a
// part that is not registered (only after a failed start) and is skipped.
struct ShutdownSteps {
  std::function<void()> close_all_toolbars;
  // Sessions (at most 6 s), the device watcher, then adb kill-server when configured.
  std::function<void()> shutdown_adb_on_exit;
  std::function<void()> stop_tailscale_bridges;
  std::function<void()> stop_relay_streams;
};

// The handlers of the tray, the main window, a second launch and the exit.
// All run on the UI thread.
class AppLifecycle {
 public:
  // `tray_notice_flag` gives the state's "notice shown" flag, or null while no
  // state is registered.
  AppLifecycle(DesktopShell& shell, std::function<std::atomic<bool>*()> tray_notice_flag, ShutdownSteps steps);

  void show_main_window();
  void on_second_instance();
  void on_tray_menu_event(std::string_view id);
  void on_tray_click();

  // A window's close button. Returns true when the close is cancelled.
  bool on_close_requested(std::string_view label);
  void on_window_destroyed(std::string_view label);
  // Runs the shutdown steps; the caller ends the event loop afterwards.
  void on_exit_requested(int code);

 private:
  DesktopShell& shell_;
  std::function<std::atomic<bool>*()> tray_notice_flag_;
  ShutdownSteps steps_;
};

}  // namespace velmaro::core
