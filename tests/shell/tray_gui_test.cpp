/*
 * Runs the shell's tray icon against a fake tray host and checks what that host can read and do.
 * The fixture starts the host, then a shell with a tray, and keeps the first item the host lists;
 * the tests query or click that item through the host and watch the effect in the shell. Calls
 * that cross between the two sides take effect later, so the tests spin until the result shows.
 * The icon file test needs neither host nor display and works on a temporary folder.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_lifecycle.h"
#include "shell/gtk_shell.h"
#include "shell/run_app.h"
#include "support/paths.h"
#include "gui_support.h"

namespace velmaro::shell {
namespace {

using testing::spin_until;

// The tray icon as a desktop's tray host sees it over D-Bus.
class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::init_gtk_once();
    host = std::make_unique<testing::FakeTrayHost>();
    ASSERT_TRUE(host->ready());
    GtkShellOptions options;
    options.web_data_dir = dir.path() / "data";
    options.web_cache_dir = dir.path() / "cache";
    shell = std::make_shared<GtkShell>(options);
    ShellHooks hooks;
    hooks.tray_menu = [this](std::string_view id) { chosen.emplace_back(id); };
    shell->set_hooks(std::move(hooks));
    ASSERT_TRUE(shell->create_tray());
    // Both sides must agree before a test starts: the host lists an item and the shell reports its
    // tray as available. The wait also guards the next line, since front() on an empty list is
    // undefined.
    ASSERT_TRUE(spin_until([&] { return !host->items().empty() && shell->tray_available(); }));
    item = host->items().front();
  }
  // Runs even when SetUp stopped at a failed assertion, so either pointer may still be null, which
  // reset() accepts. The shell goes first, while the host is still there.
  void TearDown() override {
    shell.reset();
    host.reset();
  }

  testing::TempDir dir;
  std::unique_ptr<testing::FakeTrayHost> host;
  std::shared_ptr<GtkShell> shell;
  testing::FakeTrayHost::Item item;
  std::vector<std::string> chosen;
};

// Once written with std::ofstream, which followed a link planted at its name.
TEST(TrayIconFileTest, IsWrittenPrivatelyAndNeverThroughALink) {
  testing::TempDir dir;
  const auto icons = dir / "icons";
  std::filesystem::create_directory(icons);
  testing::write_file(dir / "victim", "keep");
  std::filesystem::create_symlink(dir / "victim", icons / "velmaro.png");
  // The icon's name is already taken by a link, so the write is refused with nullopt and the
  // link's target keeps its content.
  EXPECT_EQ(GtkShell::write_icon_file(icons), std::nullopt);
  EXPECT_EQ(testing::read_file(dir / "victim"), "keep");

  // Removes the link itself, not the file it points to.
  std::filesystem::remove(icons / "velmaro.png");
  auto written = GtkShell::write_icon_file(icons);
  ASSERT_TRUE(written);
  EXPECT_TRUE(testing::read_file(*written).starts_with("\x89PNG"));
  EXPECT_EQ(std::filesystem::status(*written).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Written over a longer file it is emptied first: one whole icon, no tail.
  const std::string icon = testing::read_file(*written);
  // Twice the icon's length: with an icon of 1000 bytes, a write without truncation would leave
  // 2000, the last 1000 of them 'x'.
  testing::write_file(*written, std::string(icon.size() * 2, 'x'));
  ASSERT_TRUE(GtkShell::write_icon_file(icons));
  EXPECT_EQ(testing::read_file(*written), icon);
}

TEST_F(TrayTest, TheMenuHoldsShowAboveQuit) {
  EXPECT_EQ(host->item_property(item, "Title"), "Velmaro");
  auto menu = host->menu(item);
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].label, "Show / Open Velmaro");
  EXPECT_EQ(menu[1].label, "Quit");
  for (const auto& entry : menu) {
    EXPECT_TRUE(entry.enabled) << entry.label;
    EXPECT_FALSE(entry.has_shortcut) << entry.label;
  }
}

// The host draws the icon it finds by name in the item's theme folder, at
// its own size: the image there is square, so it fills the host's square.
TEST_F(TrayTest, TheHostFindsASquareIconByItsNameInTheThemeFolder) {
  const std::string name = host->item_property(item, "IconName");
  const std::string folder = host->item_property(item, "IconThemePath");
  ASSERT_EQ(name, "velmaro");
  ASSERT_FALSE(folder.empty());
  GError* error = nullptr;
  GdkPixbuf* icon = gdk_pixbuf_new_from_file((std::filesystem::path(folder) / (name + ".png")).c_str(), &error);
  ASSERT_TRUE(icon) << (error ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon));
  EXPECT_GE(gdk_pixbuf_get_width(icon), 48);
  g_object_unref(icon);
}

TEST_F(TrayTest, ChoosingAnItemReachesTheMenuHandlerWithItsId) {
  auto menu = host->menu(item);
  ASSERT_EQ(menu.size(), 2u);
  // Each click is awaited before the next, so the order in the handler's list is certain.
  ASSERT_TRUE(host->click(item, menu[0].id));
  ASSERT_TRUE(spin_until([&] { return chosen.size() == 1; }));
  ASSERT_TRUE(host->click(item, menu[1].id));
  ASSERT_TRUE(spin_until([&] { return chosen.size() == 2; }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"show", "quit"}));
}

TEST_F(TrayTest, WithATrayClosingMainHidesItAndNotifiesOnce) {
  testing::FakeNotifications notifications;
  ASSERT_TRUE(notifications.ready());
  // Declared before the lifecycle, which is handed a way to reach it, so it is destroyed after it.
  std::atomic<bool> notice_shown{false};
  AppLifecycle lifecycle(*shell, [&] { return &notice_shown; }, {});
  ShellHooks hooks;
  hooks.close_requested = [&](std::string_view label) { return lifecycle.on_close_requested(label); };
  hooks.tray_menu = [&](std::string_view id) { lifecycle.on_tray_menu_event(id); };
  shell->set_hooks(std::move(hooks));

  ASSERT_TRUE(shell->open_window(main_window_options()));
  GtkWidget* window = GTK_WIDGET(shell->gtk_window("main"));
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window); }));
  // Two rounds, because the second close must hide the window again without a second notification.
  for (int i = 0; i < 2; ++i) {
    testing::request_close(window);
    ASSERT_TRUE(spin_until([&] { return !gtk_widget_get_visible(window); }));
    EXPECT_TRUE(shell->window_exists("main"));
    // The tray's "Show / Open Velmaro" brings it back.
    ASSERT_TRUE(host->click(item, host->menu(item).at(0).id));
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_visible(window); }));
  }
  ASSERT_TRUE(spin_until([&] { return !notifications.seen().empty(); }));
  // Leaves time for a late second notification to arrive; comparing at once could pass too early.
  testing::spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(notifications.seen(),
            std::vector<std::string>{"Velmaro is still running: Velmaro has been minimized to the system tray on your "
                                     "taskbar. Click the tray icon to reopen or right-click to quit."});
}

}  // namespace
}  // namespace velmaro::shell
