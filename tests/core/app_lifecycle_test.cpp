/*
 * Checks what the application does when windows close, the tray is used, a second instance starts
 * or the program exits. The handlers act on a recording shell, so a test reads back the calls,
 * notifications and exit code, while the shutdown steps append their names to a shared list that
 * shows their order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app_lifecycle.h"
#include "support/recording_shell.h"

namespace velmaro {
namespace {

using testing::RecordingShell;

constexpr const char* kNotice =
    "Velmaro is still running: Velmaro has been minimized to the system tray on your taskbar. Click the tray icon to "
    "reopen or right-click to quit.";

// The handlers against a recording shell that has a window "main" and a toolbar.
class AppLifecycleTest : public ::testing::Test {
 protected:
  AppLifecycleTest() {
    WindowOptions main;
    main.label = "main";
    (void)shell.open_window(main);
    WindowOptions toolbar;
    toolbar.label = "toolbar-1";
    (void)shell.open_window(toolbar);
    // Opening the windows was recorded too. Clearing drops those calls but leaves the windows, so
    // each test starts with an empty record.
    shell.clear();
  }

  AppLifecycle make(bool state_registered = true) {
    ShutdownSteps steps;
    steps.close_all_toolbars = [this] { order.push_back("toolbars"); };
    steps.shutdown_adb_on_exit = [this] { order.push_back("adb"); };
    steps.stop_tailscale_bridges = [this] { order.push_back("bridges"); };
    steps.stop_relay_streams = [this] { order.push_back("streams"); };
    // The handlers get the flag through a function because the state may not exist yet; null
    // stands for that time. Both branches name the std::function type, since two different lambdas
    // have no common type for the conditional.
    auto flag = state_registered ? std::function<std::atomic<bool>*()>([this] { return &notice_shown; })
                                 : std::function<std::atomic<bool>*()>([] { return nullptr; });
    return AppLifecycle(shell, flag, std::move(steps));
  }

  RecordingShell shell;
  std::atomic<bool> notice_shown{false};
  std::vector<std::string> order;
};

TEST_F(AppLifecycleTest, ClosingMainHidesItAndNotifiesOnlyTheFirstTime) {
  auto lifecycle = make();
  EXPECT_TRUE(lifecycle.on_close_requested("main"));
  EXPECT_FALSE(*shell.is_window_visible("main"));
  // Shown again so that the second close has something to hide; the flag set by the first close is
  // what holds back a second notice.
  ASSERT_TRUE(shell.show_window("main"));
  EXPECT_TRUE(lifecycle.on_close_requested("main"));
  EXPECT_FALSE(*shell.is_window_visible("main"));
  EXPECT_EQ(shell.notifications(), std::vector<std::string>{kNotice});
  EXPECT_TRUE(notice_shown.load());
}

TEST_F(AppLifecycleTest, WithoutATrayHostMainIsMinimisedInsteadOfHidden) {
  // Without a tray there would be no icon to bring a hidden window back, so it stays reachable as
  // a minimised one, and the notice about the tray is left out.
  shell.tray = false;
  auto lifecycle = make();
  EXPECT_TRUE(lifecycle.on_close_requested("main"));
  EXPECT_EQ(shell.calls(), std::vector<std::string>{"minimize_window main"});
  EXPECT_TRUE(*shell.is_window_visible("main"));
  EXPECT_TRUE(shell.notifications().empty());
}

TEST_F(AppLifecycleTest, CloseBeforeTheStateIsRegisteredHidesWithoutNotice) {
  auto lifecycle = make(false);
  EXPECT_TRUE(lifecycle.on_close_requested("main"));
  EXPECT_FALSE(*shell.is_window_visible("main"));
  EXPECT_TRUE(shell.notifications().empty());
}

TEST_F(AppLifecycleTest, OtherWindowsCloseTheirOwnWay) {
  auto lifecycle = make();
  // False lets the window close as usual. "Main" and "main " show that the label is compared
  // exactly, without folding case or trimming.
  for (const char* label : {"toolbar-1", "relay-device-x", "Main", "main "}) {
    EXPECT_FALSE(lifecycle.on_close_requested(label)) << label;
  }
  EXPECT_TRUE(shell.calls().empty());
  EXPECT_TRUE(shell.notifications().empty());
}

TEST_F(AppLifecycleTest, ShowAndSecondLaunchBringMainBackInTheirOrder) {
  auto lifecycle = make();
  (void)shell.hide_window("main");
  shell.clear();

  lifecycle.on_tray_menu_event("show");
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"show_window main", "unminimize_window main", "focus_window main"}));
  shell.clear();

  lifecycle.on_tray_click();
  EXPECT_EQ(shell.calls().size(), 3u);
  shell.clear();

  // The order differs from the tray's on purpose of the check: here the window is unminimised
  // before it is shown, there it is shown first.
  lifecycle.on_second_instance();
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"unminimize_window main", "show_window main", "focus_window main"}));
}

TEST_F(AppLifecycleTest, WithoutMainNothingIsShown) {
  (void)shell.close_window("main");
  shell.clear();
  auto lifecycle = make();
  lifecycle.show_main_window();
  lifecycle.on_second_instance();
  EXPECT_TRUE(shell.calls().empty());
}

TEST_F(AppLifecycleTest, TrayMenuIds) {
  struct Case {
    const char* id;
    std::optional<int> exit;
  };
  for (const Case& c : {Case{"quit", 0}, Case{"Quit", std::nullopt}, Case{"", std::nullopt}, Case{"hide", std::nullopt}}) {
    // A new shell for each id, so an exit code recorded for "quit" cannot carry over to the next
    // case.
    RecordingShell fresh;
    AppLifecycle lifecycle(fresh, [] { return nullptr; }, {});
    lifecycle.on_tray_menu_event(c.id);
    EXPECT_EQ(fresh.exit_code(), c.exit) << c.id;
  }
}

TEST_F(AppLifecycleTest, ExitStopsThePartsInOrderAndSkipsMissingOnes) {
  auto lifecycle = make();
  lifecycle.on_exit_requested(0);
  EXPECT_EQ(order, (std::vector<std::string>{"toolbars", "adb", "bridges", "streams"}));

  // Steps left unset are empty functions, and calling one would throw std::bad_function_call, so
  // exit has to pass over them and still reach the last.
  ShutdownSteps partial;
  partial.stop_relay_streams = [this] { order.push_back("streams only"); };
  AppLifecycle without(shell, [] { return nullptr; }, std::move(partial));
  order.clear();
  without.on_exit_requested(0);
  EXPECT_EQ(order, std::vector<std::string>{"streams only"});
}

TEST_F(AppLifecycleTest, DestroyingMainClosesEveryToolbar) {
  auto lifecycle = make();
  lifecycle.on_window_destroyed("toolbar-1");
  EXPECT_TRUE(order.empty());
  // Losing the main window runs the toolbar step alone; the other steps belong to the exit
  // request.
  lifecycle.on_window_destroyed("main");
  EXPECT_EQ(order, std::vector<std::string>{"toolbars"});
}

}  // namespace
}  // namespace velmaro
