// Windows destroyed by another X client (xdotool windowclose, a dying display
// client): the shell must forget them at once and go on serving the others;
// and a window closed by the shell leaves nothing of its view behind.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

// What `xdotool windowclose` does: XDestroyWindow from a connection of its own.
bool destroy_from_outside(std::uint64_t xid) {
  Display* other = XOpenDisplay(nullptr);
  if (!other) return false;
  XDestroyWindow(other, static_cast<::Window>(xid));
  XSync(other, False);
  XCloseDisplay(other);
  return true;
}

// Under a window manager, as a person runs the program.
testing::XServerWithWm& x_server() {
  static testing::XServerWithWm server;
  return server;
}

class WindowDestructionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_server().ok()) << "Xvfb with openbox could not be started";
    testing::init_gtk_once();
    GtkShellOptions options;
    options.web_data_dir = dir.path() / "data";
    options.web_cache_dir = dir.path() / "cache";
    // Closed side toolbars are kept for reuse: briefly here, so that their end is seen.
    options.spare_toolbar_life = std::chrono::milliseconds(500);
    shell = std::make_shared<GtkShell>(options);
    ShellHooks hooks;
    hooks.destroyed = [this](std::string_view label) { destroyed.emplace_back(label); };
    hooks.exit_requested = [this](int code) { exit_codes.push_back(code); };
    shell->set_hooks(std::move(hooks));
  }
  void TearDown() override { shell.reset(); }

  // Opens the window, waits for its page and has the page record "probe" events.
  WebKitWebView* open_listening(const WindowOptions& options) {
    auto opened = shell->open_window(options);
    EXPECT_TRUE(opened) << options.label;
    if (!opened) return nullptr;
    WebKitWebView* view = shell->web_view(options.label);
    EXPECT_TRUE(view && wait_loaded(view)) << options.label;
    EXPECT_EQ(run_js(view, "window.probes = []; await velmaroShell.listen('probe', p => probes.push(p.n)); "
                           "return 1;"),
              "1")
        << options.label;
    return view;
  }

  // Every event path the program uses, to every window still open.
  void send_events_to_all() {
    shell->emit_all("probe", R"({"n":1})");
    for (const auto& kind : kWindowKinds) {
      const std::string label = window_label(kind.id, "s1");
      shell->emit_to(label, "probe", R"({"n":2})");
      (void)shell->is_window_visible(label);
      (void)shell->is_always_on_top(label);
      (void)shell->set_always_on_top(label, false);
      (void)shell->window_rect(label);
      (void)shell->native_handle(label);
    }
    testing::spin_for(std::chrono::milliseconds(300));
  }

  testing::TempDir dir;
  std::shared_ptr<GtkShell> shell;
  std::vector<std::string> destroyed;
  std::vector<int> exit_codes;
};

TEST_F(WindowDestructionTest, AWindowDestroyedFromOutsideLeavesTheShellAndCanBeOpenedAgain) {
  WebKitWebView* main = open_listening(main_window_options());
  ASSERT_TRUE(main);
  for (WindowKindId kind : {WindowKindId::Toolbar, WindowKindId::ScreenshotPreview, WindowKindId::RelayDevice}) {
    SCOPED_TRACE(std::string(window_kind(kind).name));
    const WindowOptions options = window_options(kind, "s1", "Velmaro");
    ASSERT_TRUE(open_listening(options));
    ASSERT_TRUE(shell->show_window(options.label));
    GtkWidget* window = GTK_WIDGET(shell->gtk_window(options.label));
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window); }));
    auto xid = shell->native_handle(options.label);
    ASSERT_TRUE(xid);
    testing::spin_for(std::chrono::milliseconds(300));

    destroyed.clear();
    ASSERT_TRUE(destroy_from_outside(*xid));
    const bool left = spin_until([&] { return !shell->window_exists(options.label); }, std::chrono::seconds(5));
    // Events and window operations skip it; the others still get theirs.
    send_events_to_all();
    ASSERT_TRUE(left);
    EXPECT_EQ(destroyed, std::vector<std::string>{options.label});
    const auto labels = shell->window_labels();
    EXPECT_EQ(std::count(labels.begin(), labels.end(), options.label), 0);
    EXPECT_EQ(shell->web_view(options.label), nullptr);
    EXPECT_EQ(shell->gtk_window(options.label), nullptr);
    EXPECT_FALSE(shell->is_window_visible(options.label));

    std::string got;
    ASSERT_TRUE(spin_until([&] {
      got = run_js(main, "return probes;");
      return got == "[1,2]";
    })) << got;
    run_js(main, "probes.length = 0; return 0;");

    // Opened again under the same label, it works as a new window.
    WebKitWebView* again = open_listening(options);
    ASSERT_TRUE(again);
    shell->emit_to(options.label, "probe", R"({"n":3})");
    ASSERT_TRUE(spin_until([&] { return run_js(again, "return probes;") == "[3]"; }));
    ASSERT_TRUE(shell->close_window(options.label));
    EXPECT_FALSE(shell->window_exists(options.label));
  }
  EXPECT_TRUE(exit_codes.empty());
}

// A closed side toolbar kept for the next one is still an X window another
// client may destroy: the shell lets it go and makes the next toolbar anew.
TEST_F(WindowDestructionTest, AKeptToolbarDestroyedFromOutsideIsLetGo) {
  const WindowOptions options = window_options(WindowKindId::Toolbar, "s1", "Velmaro");
  ASSERT_TRUE(open_listening(options));
  ASSERT_TRUE(shell->show_window(options.label));
  auto xid = shell->native_handle(options.label);
  ASSERT_TRUE(xid);
  gpointer kept = shell->web_view(options.label);
  g_object_add_weak_pointer(G_OBJECT(kept), &kept);
  ASSERT_TRUE(shell->close_window(options.label));
  testing::spin_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(kept) << "the closed toolbar was not kept";

  ASSERT_TRUE(destroy_from_outside(*xid));
  EXPECT_TRUE(spin_until([&] { return kept == nullptr; }, std::chrono::seconds(5)));
  if (kept) g_object_remove_weak_pointer(G_OBJECT(kept), &kept);
  send_events_to_all();
  EXPECT_EQ(destroyed, std::vector<std::string>{options.label});

  WebKitWebView* again = open_listening(options);
  ASSERT_TRUE(again);
  shell->emit_to(options.label, "probe", R"({"n":3})");
  ASSERT_TRUE(spin_until([&] { return run_js(again, "return probes;") == "[3]"; }));
  EXPECT_TRUE(exit_codes.empty());
}

// The main window is the program's interface and is never destroyed while the
// program runs: destroyed from outside, the program takes the way out of "Quit".
TEST_F(WindowDestructionTest, TheMainWindowDestroyedFromOutsideEndsTheProgramLikeQuit) {
  ASSERT_TRUE(open_listening(main_window_options()));
  const WindowOptions toolbar = window_options(WindowKindId::Toolbar, "s1", "Velmaro");
  ASSERT_TRUE(open_listening(toolbar));
  GtkWidget* window = GTK_WIDGET(shell->gtk_window("main"));
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window); }));
  auto xid = shell->native_handle("main");
  ASSERT_TRUE(xid);
  testing::spin_for(std::chrono::milliseconds(300));

  ASSERT_TRUE(destroy_from_outside(*xid));
  const bool left = spin_until([&] { return !shell->window_exists("main"); }, std::chrono::seconds(5));
  send_events_to_all();
  ASSERT_TRUE(left);
  EXPECT_EQ(shell->run(), 0);
  EXPECT_EQ(exit_codes, std::vector<int>{0});
  std::sort(destroyed.begin(), destroyed.end());
  EXPECT_EQ(destroyed, (std::vector<std::string>{"main", toolbar.label}));
  EXPECT_TRUE(shell->window_labels().empty());
}

// A closed window gives its web view back: nothing of the shell keeps the view
// alive once its window is gone, however many windows come and go.
TEST_F(WindowDestructionTest, AClosedWindowsViewIsFinalized) {
  ASSERT_TRUE(open_listening(main_window_options()));
  for (WindowKindId kind : {WindowKindId::Toolbar, WindowKindId::ScreenshotPreview, WindowKindId::RelayDevice}) {
    SCOPED_TRACE(std::string(window_kind(kind).name));
    const WindowOptions options = window_options(kind, "s1", "Velmaro");
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      // The page has used the bridge: a listener and a message with its reply.
      WebKitWebView* view = open_listening(options);
      ASSERT_TRUE(view);
      ASSERT_TRUE(shell->show_window(options.label));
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
}

}  // namespace
}  // namespace velmaro::shell
