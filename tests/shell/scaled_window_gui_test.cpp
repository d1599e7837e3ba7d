// Windows on a desktop scaled by two: sizes are logical pixels, positions and
// the rectangle physical ones, as the program's callers count them.

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "shell/gtk_shell.h"
#include "support/paths.h"
#include "gui_support.h"

namespace velmaro::shell {
namespace {

using testing::run_js;
using testing::spin_until;

TEST(ScaledWindows, SizesAreLogicalAndPositionsPhysical) {
  ::setenv("GDK_SCALE", "2", 1);  // before GTK opens the display
  testing::init_gtk_once();
  testing::TempDir dir;
  GtkShellOptions options;
  options.web_data_dir = dir.path() / "data";
  options.web_cache_dir = dir.path() / "cache";
  auto shell = std::make_shared<GtkShell>(options);

  WindowOptions relay;
  relay.label = "relay-device-1";
  relay.url = "index.html#relay=1";
  relay.width = 300;
  relay.height = 200;
  relay.x = 120;
  relay.y = 80;
  ASSERT_TRUE(shell->open_window(relay));
  GtkWindow* window = shell->gtk_window("relay-device-1");
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_EQ(*shell->scale_factor("relay-device-1"), 2.0);

  auto rect_is = [&](int x, int y, int width, int height) {
    return spin_until([&] {
      auto r = shell->window_rect("relay-device-1");
      return r && r->x == x && r->y == y && r->width == width && r->height == height;
    }, std::chrono::seconds(3));
  };
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 200);
  EXPECT_TRUE(rect_is(120, 80, 600, 400));

  ASSERT_TRUE(shell->set_window_position("relay-device-1", 300, 200));
  ASSERT_TRUE(shell->set_window_size("relay-device-1", 250, 150));
  EXPECT_TRUE(rect_is(300, 200, 500, 300));
  gtk_window_get_position(window, &x, &y);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 100);

  // The page asks in physical pixels and sizes in logical ones.
  WebKitWebView* view = shell->web_view("relay-device-1");
  ASSERT_TRUE(testing::wait_loaded(view));
  EXPECT_EQ(run_js(view, "return await velmaroShell.currentWindow.scaleFactor();"), "2");
  EXPECT_EQ(run_js(view, "return await velmaroShell.currentWindow.innerSize();"), R"({"height":300,"width":500})");
}

}  // namespace
}  // namespace velmaro::shell
