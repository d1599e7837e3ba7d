// A closed window gives its web view back: nothing of the shell keeps the view
// (or what WebKit hangs on it) alive once its window is gone, however many
// windows come and go.

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/window_kinds.h"
#include "shell/gtk_shell.h"
#include "shell/run_app.h"
#include "support/paths.h"
#include "gui_support.h"

// Last: Xlib defines macros (None, Status) that clash with the headers above.
#include "support/x_display.h"

namespace velmaro::shell {
namespace {

using testing::run_js;
using testing::spin_until;
using testing::wait_loaded;

testing::XServerWithWm& x_server() {
  static testing::XServerWithWm server;
  return server;
}

struct Case {
  WindowKindId kind;
  bool automation;
};

class ViewLifetimeTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_server().ok()) << "Xvfb with openbox could not be started";
    testing::init_gtk_once();
    GtkShellOptions options;
    options.web_data_dir = dir.path() / "data";
    options.web_cache_dir = dir.path() / "cache";
    options.automation = GetParam().automation;
    shell = std::make_shared<GtkShell>(options);
  }
  void TearDown() override { shell.reset(); }

  testing::TempDir dir;
  std::shared_ptr<GtkShell> shell;
};

TEST_P(ViewLifetimeTest, AClosedWindowsViewIsFinalized) {
  ASSERT_TRUE(shell->open_window(main_window_options()));
  ASSERT_TRUE(wait_loaded(shell->web_view("main")));
  const WindowOptions options = window_options(GetParam().kind, "s1", "Velmaro");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(shell->open_window(options));
    WebKitWebView* view = shell->web_view(options.label);
    ASSERT_TRUE(view && wait_loaded(view));
    ASSERT_TRUE(shell->show_window(options.label));
    // The page has used the bridge: a listener and a message with its reply.
    EXPECT_EQ(run_js(view, "await velmaroShell.listen('probe', () => {}); return 1;"), "1");
    testing::spin_for(std::chrono::milliseconds(200));
    gpointer watched = view;
    g_object_add_weak_pointer(G_OBJECT(view), &watched);
    ASSERT_TRUE(shell->close_window(options.label));
    EXPECT_TRUE(spin_until([&] { return watched == nullptr; }, std::chrono::seconds(5)))
        << "the view of " << options.label << " is still alive, with " << G_OBJECT(watched)->ref_count
        << " references";
    if (watched) g_object_remove_weak_pointer(G_OBJECT(watched), &watched);
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, ViewLifetimeTest,
                         ::testing::Values(Case{WindowKindId::Toolbar, false}, Case{WindowKindId::Toolbar, true},
                                           Case{WindowKindId::ScreenshotPreview, false},
                                           Case{WindowKindId::RelayDevice, true}),
                         [](const auto& info) {
                           std::string name(window_kind(info.param.kind).name);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name + (info.param.automation ? "_automation" : "");
                         });

}  // namespace
}  // namespace velmaro::shell
