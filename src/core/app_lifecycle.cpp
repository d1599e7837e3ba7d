/*
 * Maps tray, window, second-launch and exit events to shell operations. Closing the main window
 * keeps the program running with the window hidden or minimised, and the tray or a second launch
 * brings it back. Shutdown work is left to the callbacks in steps_.
 */
#include "core/app_lifecycle.h"

namespace velmaro::inline core {

AppLifecycle::AppLifecycle(DesktopShell& shell, std::function<std::atomic<bool>*()> tray_notice_flag,
                           ShutdownSteps steps)
    : shell_(shell), tray_notice_flag_(std::move(tray_notice_flag)), steps_(std::move(steps)) {}

// Failures of the window operations are ignored: each step is still tried.
void AppLifecycle::show_main_window() {
  if (!shell_.window_exists(kMainWindowLabel)) return;
  (void)shell_.show_window(kMainWindowLabel);
  (void)shell_.unminimize_window(kMainWindowLabel);
  (void)shell_.focus_window(kMainWindowLabel);
}

void AppLifecycle::on_second_instance() {
  if (!shell_.window_exists(kMainWindowLabel)) return;
  (void)shell_.unminimize_window(kMainWindowLabel);
  (void)shell_.show_window(kMainWindowLabel);
  (void)shell_.focus_window(kMainWindowLabel);
}

// Ids other than "show" and "quit" are ignored.
void AppLifecycle::on_tray_menu_event(std::string_view id) {
  if (id == "show") {
    show_main_window();
  } else if (id == "quit") {
    shell_.request_exit(0);
  }
}

void AppLifecycle::on_tray_click() { show_main_window(); }

bool AppLifecycle::on_close_requested(std::string_view label) {
  // False lets other windows close normally; for the main window both paths below return true and
  // cancel the close.
  if (label != kMainWindowLabel) return false;
  if (!shell_.tray_available()) {
    // Without a tray host a hidden window could never come back.
    (void)shell_.minimize_window(kMainWindowLabel);
    return true;
  }
  (void)shell_.hide_window(kMainWindowLabel);
  std::atomic<bool>* shown = tray_notice_flag_ ? tray_notice_flag_() : nullptr;
  // exchange returns the old value, so the notice appears at the first hide and not again while
  // the flag stays set. Without a flag there is no notice.
  if (shown && !shown->exchange(true)) shell_.notify(kTrayNoticeTitle, kTrayNoticeBody);
  return true;
}

void AppLifecycle::on_window_destroyed(std::string_view label) {
  if (label == kMainWindowLabel && steps_.close_all_toolbars) steps_.close_all_toolbars();
}

void AppLifecycle::on_exit_requested(int) {
  // Toolbars may already have been closed by on_window_destroyed, so this step must tolerate a
  // second call.
  if (steps_.close_all_toolbars) steps_.close_all_toolbars();
  if (steps_.shutdown_adb_on_exit) steps_.shutdown_adb_on_exit();
  if (steps_.stop_tailscale_bridges) steps_.stop_tailscale_bridges();
  if (steps_.stop_relay_streams) steps_.stop_relay_streams();
}

}  // namespace velmaro::core
