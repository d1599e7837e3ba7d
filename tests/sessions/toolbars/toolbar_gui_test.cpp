// Side toolbars beside real mirror windows: the fake scrcpy's X11 window
// under openbox on a display of this test's own, the GTK shell's toolbar
// windows, and the X11 window system between them.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/config_store.h"
#include "core/window_kinds.h"
#include "platform/x11/x11_window_system.h"
#include "engine/engine_info.h"
#include "sessions/toolbars/fullscreen_escape.h"
#include "sessions/toolbars/mirror_actions.h"
#include "sessions/toolbars/toolbar_manager.h"
#include "shell/gtk_shell.h"
#include "support/fixtures.h"
#include "support/paths.h"
#include "shell/gui_support.h"

// Xlib last: its macros clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "support/x_display.h"

extern char** environ;

namespace velmaro::shell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::spin_for;
using testing::spin_until;

// The display comes first: GTK opens it once for the whole process.
testing::XServerWithWm& x_server() {
  static testing::XServerWithWm server;
  return server;
}

// The test's own view of the display, as another program would have it.
class Probe {
 public:
  Probe() : d_(XOpenDisplay(nullptr)) {}
  ~Probe() {
    if (d_) XCloseDisplay(d_);
  }
  Display* display() const { return d_; }

  std::vector<unsigned long> property(::Window w, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, name, False), 0, 4096, False, type, &actual, &format, &n, &after,
                           &data) == Success &&
        data && format == 32) {
      auto* items = reinterpret_cast<unsigned long*>(data);
      out.assign(items, items + n);
    }
    if (data) XFree(data);
    return out;
  }
  // Where the server has the keyboard focus (the window manager's
  // _NET_ACTIVE_WINDOW can run ahead of it).
  ::Window input_focus() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d_, &focus, &revert);
    return focus;
  }
  ::Window active() {
    auto a = property(DefaultRootWindow(d_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return a.empty() ? 0 : a[0];
  }
  std::vector<unsigned long> stacking() {
    return property(DefaultRootWindow(d_), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  }
  bool has_state(::Window w, const char* state) {
    const Atom s = XInternAtom(d_, state, False);
    for (auto a : property(w, "_NET_WM_STATE", XA_ATOM))
      if (a == s) return true;
    return false;
  }
  ::Window transient_for(::Window w) {
    ::Window t = 0;
    return XGetTransientForHint(d_, w, &t) ? t : 0;
  }
  void iconify(::Window w) {
    XIconifyWindow(d_, w, DefaultScreen(d_));
    XSync(d_, False);
  }
  void key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d_, sym);
    XTestFakeKeyEvent(d_, code, True, CurrentTime);
    XTestFakeKeyEvent(d_, code, False, CurrentTime);
    XSync(d_, False);
  }
  void click(int x, int y) {
    XTestFakeMotionEvent(d_, DefaultScreen(d_), x, y, CurrentTime);
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XSync(d_, False);
  }

 private:
  Display* d_;
};

class ToolbarGui : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_server().ok()) << "Xvfb with openbox could not be started";
    testing::init_gtk_once();
    GtkShellOptions options;
    options.web_data_dir = dir_.path() / "data";
    options.web_cache_dir = dir_.path() / "cache";
    shell_ = std::make_shared<GtkShell>(options);
    auto opened = x11::open_window_system();
    ASSERT_TRUE(opened) << opened.error().display();
    windows_ = *opened;
    config_ = std::make_shared<ConfigStore>(dir_.path() / "config.json", AppConfig{});
    logger_ = std::make_shared<EngineLogger>(shell_);
    sessions_ = new_session_manager(shell_, config_, std::make_shared<EngineSlot>(), logger_, io_.get_executor());
    toolbars_ = new_toolbar_manager(shell_, logger_, windows_);
  }

  void TearDown() override {
    if (toolbars_) {
      close_all_toolbars(*toolbars_);
      join_toolbar_watchers(*toolbars_);
    }
    spin_for(50ms);
    for (pid_t pid : mirrors_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  struct Mirror {
    std::string id;
    pid_t pid = 0;
    ::Window window = 0;
  };

  // Starts the fake scrcpy with `args`, puts its session into the table and
  // waits until its window is mapped and managed.
  Mirror start_mirror(const std::string& id, std::vector<std::string> args) {
    Mirror m;
    m.id = id;
    const std::string journal = (dir_.path() / ("journal-" + id)).string();
    std::vector<std::string> argv = {testing::fake_scrcpy().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::setenv("FAKE_SCRCPY_JOURNAL", journal.c_str(), 1);
    posix_spawn(&m.pid, cargv[0], nullptr, nullptr, cargv.data(), environ);
    ::unsetenv("FAKE_SCRCPY_JOURNAL");
    mirrors_.push_back(m.pid);
    journals_[id] = journal;
    EXPECT_TRUE(spin_until([&] {
      auto found = windows_->find_process_window(static_cast<std::uint32_t>(m.pid));
      if (found && !found->minimised) m.window = found->window;
      return m.window != 0;
    }, 10s));
    SessionEntry entry;
    entry.info.id = id;
    entry.info.serial = "R58M" + id;
    entry.info.title = "Pixel " + id;
    entry.info.pid = static_cast<std::uint32_t>(m.pid);
    entry.args = std::move(args);
    {
      std::lock_guard lock(sessions_->sessions->mutex);
      sessions_->sessions->entries[id] = std::move(entry);
    }
    return m;
  }

  std::vector<json> journal(const std::string& id) { return testing::read_journal(journals_[id]); }
  std::vector<std::string> keys_seen(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& e : journal(id))
      if (e["event"] == "key") out.push_back(std::string(e["type"]) + " " + std::string(e["key"]));
    return out;
  }

  void sync() { sync_toolbars(*toolbars_, *sessions_, *config_); }

  NativeWindow toolbar_window(const Mirror& m) {
    NativeWindow handle = 0;
    spin_until([&] {
      auto h = shell_->native_handle("toolbar-" + m.id);
      if (h) handle = *h;
      return handle != 0;
    }, 5s);
    return handle;
  }

  bool toolbar_visible(const Mirror& m) {
    auto v = shell_->is_window_visible("toolbar-" + m.id);
    return v && *v;
  }

  // Until the toolbar is shown where the rules put it beside the mirror's frame.
  bool docked(const Mirror& m, std::chrono::milliseconds limit = 5s) {
    return spin_until([&] {
      if (!toolbar_visible(m)) return false;
      auto mirror = windows_->window_state(m.window);
      auto rect = shell_->window_rect("toolbar-" + m.id);
      if (!mirror || !rect) return false;
      const WindowRect f = mirror->frame;
      const int right = f.x + f.width;
      const int want_x = right + 36 > 1920 ? f.x - 36 : right;
      return rect->x == std::max(want_x, 0) && rect->y == std::max(f.y, 0) && rect->width == 36;
    }, limit);
  }

  testing::TempDir dir_;
  boost::asio::io_context io_;
  std::shared_ptr<GtkShell> shell_;
  std::shared_ptr<WindowSystem> windows_;
  std::shared_ptr<ConfigStore> config_;
  std::shared_ptr<EngineLogger> logger_;
  std::shared_ptr<SessionManager> sessions_;
  std::shared_ptr<ToolbarManager> toolbars_;
  std::vector<pid_t> mirrors_;
  std::map<std::string, std::string> journals_;
  Probe probe_;
};

TEST_F(ToolbarGui, DocksOutsideTheFrameFollowsMovesAndFlipsAtTheWorkAreaEdge) {
  Mirror m = start_mirror("a", {"-s", "A", "--window-x=200", "--window-y=150", "--window-width=360",
                                "--window-height=700"});
  sync();
  ASSERT_TRUE(docked(m));
  // Under load the window manager maps the toolbar late and places it
  // itself; the watcher puts it back beside the mirror.
  spin_for(500ms);
  ASSERT_TRUE(docked(m));
  auto frame = windows_->window_state(m.window)->frame;
  auto client = windows_->window_state(m.window)->client;
  // openbox's frame lies outside the client: the toolbar clears the frame, not the client.
  EXPECT_GT(frame.width, client.width);
  EXPECT_TRUE(spin_until([&] { return shell_->window_rect("toolbar-a")->x == frame.x + frame.width; }, 3s))
      << shell_->window_rect("toolbar-a")->x;

  auto move_mirror = [&](int x, int y) {
    windows_->move_window(m.window, x, y);
    return spin_until([&] { return windows_->window_state(m.window)->frame.x == x; }, 3s);
  };
  ASSERT_TRUE(move_mirror(600, 300));
  ASSERT_TRUE(docked(m, 4s));
  EXPECT_EQ(shell_->window_rect("toolbar-a")->y, windows_->window_state(m.window)->frame.y);

  ASSERT_TRUE(move_mirror(1540, 100));
  ASSERT_TRUE(docked(m, 4s));
  EXPECT_LT(shell_->window_rect("toolbar-a")->x, windows_->window_state(m.window)->frame.x);
}

TEST_F(ToolbarGui, HidesWhileTheMirrorIsMinimisedOrGoneAndComesBackWithIt) {
  Mirror m = start_mirror("a", {"-s", "A", "--window-x=100", "--window-y=100"});
  sync();
  ASSERT_TRUE(docked(m));
  probe_.iconify(m.window);
  ASSERT_TRUE(spin_until([&] { return !toolbar_visible(m); }, 3s));
  windows_->activate(m.window);
  ASSERT_TRUE(docked(m));

  // The mirror's process dies but its session is still listed: hidden, not closed.
  ::kill(m.pid, SIGKILL);
  ::waitpid(m.pid, nullptr, 0);
  mirrors_.clear();
  ASSERT_TRUE(spin_until([&] { return !toolbar_visible(m); }, 3s));
  EXPECT_TRUE(shell_->window_exists("toolbar-a"));
  // Once the session leaves the table the toolbar goes too.
  {
    std::lock_guard lock(sessions_->sessions->mutex);
    sessions_->sessions->entries.clear();
  }
  ASSERT_TRUE(spin_until([&] { return !shell_->window_exists("toolbar-a"); }, 3s));
}

TEST_F(ToolbarGui, StaysDirectlyAboveItsMirrorAndNeverTakesTheFocus) {
  Mirror plain = start_mirror("a", {"-s", "A", "--window-x=100", "--window-y=100"});
  Mirror top = start_mirror("b", {"-s", "B", "--window-x=800", "--window-y=100", "--always-on-top"});
  windows_->activate(plain.window);
  ASSERT_TRUE(spin_until([&] { return probe_.active() == plain.window; }, 3s));
  sync();
  ASSERT_TRUE(docked(plain));
  ASSERT_TRUE(docked(top));
  const ::Window a = toolbar_window(plain);
  const ::Window b = toolbar_window(top);

  auto directly_above = [&](::Window toolbar, ::Window mirror) {
    auto s = probe_.stacking();
    auto t = std::find(s.begin(), s.end(), toolbar);
    auto w = std::find(s.begin(), s.end(), mirror);
    return t != s.end() && w != s.end() && t == w + 1;
  };
  EXPECT_TRUE(spin_until([&] { return directly_above(a, plain.window) && directly_above(b, top.window); }, 3s));
  EXPECT_EQ(probe_.transient_for(a), plain.window);
  EXPECT_TRUE(probe_.has_state(b, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(probe_.has_state(top.window, "_NET_WM_STATE_ABOVE"));
  EXPECT_FALSE(probe_.has_state(a, "_NET_WM_STATE_ABOVE"));

  // Raising the mirror leaves its toolbar above it again within a pass.
  windows_->activate(plain.window);
  EXPECT_TRUE(spin_until([&] { return directly_above(a, plain.window); }, 3s));
  EXPECT_EQ(probe_.active(), plain.window);

  // A click on the toolbar leaves the focus with the mirror.
  // Where the server has it (GTK's own idea may lag a move behind); the window
  // manager hands the focus over a moment after the activation above.
  ASSERT_TRUE(spin_until([&] { return probe_.input_focus() == plain.window; }, 3s))
      << "the activated mirror never got the focus";
  // GTK counts the toolbar shown once it asked for the map; the window manager
  // maps it later, and under load a click before that lands on the desktop,
  // which takes the focus from every window.
  std::optional<ClientWindow> toolbar;
  ASSERT_TRUE(spin_until([&] {
    toolbar = windows_->window_state(a);
    return toolbar && !toolbar->minimised;
  }, 3s)) << "the toolbar was never mapped";
  probe_.click(toolbar->client.x + toolbar->client.width / 2, toolbar->client.y + 10);
  spin_for(300ms);
  EXPECT_EQ(probe_.input_focus(), plain.window);
  EXPECT_EQ(probe_.active(), plain.window);
}

TEST_F(ToolbarGui, CollapsesToAStubAndStaysAwayOnceTheUserClosedIt) {
  Mirror m = start_mirror("a", {"-s", "A", "--window-x=100", "--window-y=100"});
  sync();
  ASSERT_TRUE(docked(m));
  auto height = [&] {
    auto state = windows_->window_state(toolbar_window(m));
    return state ? state->client.height : -1;
  };
  ASSERT_TRUE(spin_until([&] { return height() == 520; }, 3s));
  ASSERT_TRUE(set_toolbar_collapsed(*toolbars_, "a", true));
  ASSERT_TRUE(spin_until([&] { return height() == 48; }, 3s));
  spin_for(400ms);  // the watcher's passes keep the stub
  EXPECT_EQ(height(), 48);
  ASSERT_TRUE(set_toolbar_collapsed(*toolbars_, "a", false));
  ASSERT_TRUE(spin_until([&] { return height() == 520; }, 3s));

  // Closed through the window manager: the toolbar stays away for the session...
  const ::Window t = toolbar_window(m);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = t;
  e.xclient.message_type = XInternAtom(probe_.display(), "_NET_CLOSE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[1] = 2;
  XSendEvent(probe_.display(), DefaultRootWindow(probe_.display()), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(probe_.display(), False);
  ASSERT_TRUE(spin_until([&] { return !shell_->window_exists("toolbar-a"); }, 3s));
  spin_for(300ms);
  sync();
  spin_for(300ms);
  EXPECT_FALSE(shell_->window_exists("toolbar-a"));
  // ...until the feature is switched off and on again.
  (void)config_->mutate([](AppConfig& c) { c.session_behavior.show_side_toolbar = false; });
  sync();
  (void)config_->mutate([](AppConfig& c) { c.session_behavior.show_side_toolbar = true; });
  sync();
  EXPECT_TRUE(docked(m));
}

// The file chooser the shell showed, once it is up.
GtkFileChooser* open_chooser() {
  GtkFileChooser* found = nullptr;
  spin_until([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found = GTK_FILE_CHOOSER(w->data);
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

TEST_F(ToolbarGui, NoToolbarStaysOnTopOfANativeDialog) {
  ShellHooks hooks;
  hooks.around_dialog = [this]() -> std::function<void()> {
    auto lowered = hide_toolbars_for_dialog(*shell_);
    return [this, lowered] { restore_toolbars_after_dialog(*shell_, lowered); };
  };
  shell_->set_hooks(std::move(hooks));
  Mirror top = start_mirror("b", {"-s", "B", "--window-x=300", "--window-y=100", "--always-on-top"});
  sync();
  ASSERT_TRUE(docked(top));
  const ::Window b = toolbar_window(top);
  ASSERT_TRUE(spin_until([&] { return probe_.has_state(b, "_NET_WM_STATE_ABOVE"); }, 3s));

  bool answered = false;
  FileDialogOptions lowering;
  lowering.lower_toolbars = true;
  shell_->pick_files(lowering, [&](std::vector<std::string>) { answered = true; });
  GtkFileChooser* chooser = open_chooser();
  ASSERT_TRUE(chooser);
  EXPECT_FALSE(*shell_->is_always_on_top("toolbar-b"));
  // Several watcher passes later it is still not raised over the dialog.
  spin_for(500ms);
  EXPECT_FALSE(probe_.has_state(b, "_NET_WM_STATE_ABOVE"));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return answered; }, 3s));
  EXPECT_TRUE(*shell_->is_always_on_top("toolbar-b"));
  EXPECT_TRUE(spin_until([&] { return probe_.has_state(b, "_NET_WM_STATE_ABOVE"); }, 3s));
}

TEST_F(ToolbarGui, EscapeIsSwallowedOnlyInAFullscreenMirrorThatTakesKeys) {
  Mirror full = start_mirror("a", {"-s", "A", "--fullscreen"});
  Mirror windowed = start_mirror("b", {"-s", "B", "--window-x=100", "--window-y=100"});
  Mirror no_control = start_mirror("c", {"-s", "C", "--fullscreen", "--no-control"});
  sync();
  start_fullscreen_escape_watcher(windows_, sessions_, toolbars_);

  // Until the server has the focus there too: a key sent before then goes
  // to the window that had it.
  auto focus = [&](const Mirror& m) {
    windows_->activate(m.window);
    return spin_until([&] { return probe_.active() == m.window && probe_.input_focus() == m.window; }, 3s);
  };
  auto pressed = [&](const std::string& id, const std::string& key) {
    auto keys = keys_seen(id);
    return std::find(keys.begin(), keys.end(), "press " + key) != keys.end();
  };

  ASSERT_TRUE(focus(windowed));
  probe_.key(XK_Escape);
  EXPECT_TRUE(spin_until([&] { return pressed("b", "Escape"); }, 3s)) << "a windowed mirror gets its Escape";

  ASSERT_TRUE(focus(no_control));
  ASSERT_TRUE(spin_until([&] { return windows_->is_fullscreen(no_control.window); }, 3s));
  probe_.key(XK_Escape);
  EXPECT_TRUE(spin_until([&] { return pressed("c", "Escape"); }, 3s)) << "a mirror without control gets its Escape";

  ASSERT_TRUE(focus(full));
  ASSERT_TRUE(spin_until([&] { return windows_->is_fullscreen(full.window); }, 3s));
  probe_.key(XK_Escape);
  // The mirror sees Alt+F instead, leaves fullscreen, and keeps the focus.
  ASSERT_TRUE(spin_until([&] { return pressed("a", "f"); }, 3s));
  EXPECT_FALSE(pressed("a", "Escape"));
  auto keys = keys_seen("a");
  EXPECT_NE(std::find(keys.begin(), keys.end(), "press Alt_L"), keys.end());
  EXPECT_TRUE(spin_until([&] { return !windows_->is_fullscreen(full.window); }, 3s));
  EXPECT_TRUE(docked(full));
  EXPECT_TRUE(spin_until([&] { return probe_.active() == full.window; }, 3s));
}

TEST_F(ToolbarGui, XErrorsAreLoggedAndNeverEndTheProgram) {
  const auto before = x11::x_error_count();
  windows_->move_window(0x3fffff0, 1, 1);
  windows_->keep_above(0x3fffff0, 0x3fffff1, true);
  windows_->activate(0x3fffff0);
  EXPECT_GT(x11::x_error_count(), before);
  EXPECT_FALSE(windows_->window_state(0x3fffff0));
  EXPECT_FALSE(windows_->find_process_window(4000000));
  // GTK's own connection still works.
  WindowOptions probe = window_options(WindowKindId::Main, "", "Velmaro");
  ASSERT_TRUE(shell_->open_window(probe));
  EXPECT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(shell_->gtk_window("main"))); }, 5s));
}

}  // namespace
}  // namespace velmaro::shell

// The test's own X server must exist before GTK or the shell's bus start.
static const bool kDisplayFirst = [] {
  (void)velmaro::shell::x_server();
  return true;
}();
