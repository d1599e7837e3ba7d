// Files dragged from another window onto the main window, with the X server's
// own pointer (XTest), so that GTK and WebKit run their real drag protocol.
// The pointer is the server's, so the test has a server of its own: windows of
// display tests running beside it must not come between.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/gtk_shell.h"
#include "shell/run_app.h"
#include "support/paths.h"
#include "gui_support.h"

// Last: Xlib defines macros (None, Status) that clash with the headers above.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace velmaro::shell {
namespace {

using testing::run_js;
using testing::spin_for;
using testing::spin_until;
using namespace std::chrono_literals;

// An Xvfb of this process, made the display before GTK opens one.
class OwnXServer {
 public:
  OwnXServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  ~OwnXServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// A small window at the screen's corner that offers one file for dragging.
struct DragSource {
  explicit DragSource(std::string uri) : uri(std::move(uri)) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
                       const std::string& uri = static_cast<DragSource*>(self)->uri;
                       gchar* uris[2] = {};
                       uris[0] = const_cast<gchar*>(uri.c_str());
                       gtk_selection_data_set_uris(data, uris);
                     }),
                     this);
    g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer self) {
                       static_cast<DragSource*>(self)->began = true;
                     }),
                     this);
    g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer self) {
                       static_cast<DragSource*>(self)->ended = true;
                     }),
                     this);
    gtk_widget_show_all(window);
  }
  ~DragSource() { gtk_widget_destroy(window); }

  std::string uri;
  GtkWidget* window = nullptr;
  bool began = false;
  bool ended = false;
};

class DragDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static OwnXServer server;
    testing::init_gtk_once();
    GtkShellOptions options;
    options.web_data_dir = dir.path() / "data";
    options.web_cache_dir = dir.path() / "cache";
    shell = std::make_shared<GtkShell>(options);
    ASSERT_TRUE(shell->open_window(main_window_options()));
    view = shell->web_view("main");
    ASSERT_TRUE(view && testing::wait_loaded(view));
    // Clear of the source window at the corner.
    ASSERT_TRUE(shell->set_window_position("main", 150, 150));
    GtkWidget* window = GTK_WIDGET(shell->gtk_window("main"));
    ASSERT_TRUE(spin_until([&] {
      auto r = shell->window_rect("main");
      return gtk_widget_get_mapped(window) && r && r->x == 150 && r->y == 150;
    }));
    ASSERT_EQ(run_js(view, "window.drags = []; await velmaroShell.onDragDrop(e => drags.push(e)); return null;"), "null");
    display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  }
  void TearDown() override { shell.reset(); }

  // Moves the real pointer to (x, y) of the screen in small steps, as a hand would.
  void move_to(int x, int y) {
    for (int i = 1; i <= 10; ++i) {
      XTestFakeMotionEvent(display, -1, px + (x - px) * i / 10, py + (y - py) * i / 10, 0);
      XFlush(display);
      spin_for(30ms);
    }
    px = x;
    py = y;
  }
  void button(bool down) {
    XTestFakeButtonEvent(display, 1, down ? True : False, 0);
    XFlush(display);
    spin_for(100ms);
  }
  // Picks up the source's file: press on it and pull until GTK starts the drag.
  // A loaded machine may miss the gesture, so it is tried again.
  bool start_drag(DragSource& source) {
    for (int attempt = 0; attempt < 3 && !source.began; ++attempt) {
      px = py = 50;
      XTestFakeMotionEvent(display, -1, px, py, 0);
      XFlush(display);
      spin_for(100ms);
      button(true);
      move_to(80, 50);
      if (spin_until([&] { return source.began; }, 2s)) break;
      button(false);
      spin_for(500ms);
    }
    return source.began;
  }
  // The drag events the page heard, as "type path,path".
  std::string heard() {
    return run_js(view, "return drags.map(e => e.type + (e.paths.length ? ' ' + e.paths.join(',') : ''))"
                        ".filter((t, i, all) => t !== 'over' || all[i - 1] !== 'over');");
  }

  testing::TempDir dir;
  std::shared_ptr<GtkShell> shell;
  WebKitWebView* view = nullptr;
  Display* display = nullptr;
  int px = 0, py = 0;
};

TEST_F(DragDropTest, OnlyAFileLetGoOverTheWindowIsDropped) {
  const std::string file = (dir / "app.apk").string();
  testing::write_file(dir / "app.apk", "x");
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> then;  // where the pointer goes after hovering, before it lets go
    std::string heard;
  };
  // GTK ends the hover before it drops.
  const Case cases[] = {
      {"dropped", {}, "[\"enter\",\"over\",\"leave\",\"drop " + file + "\"]"},
      {"carried across and back out", {{50, 400}}, "[\"enter\",\"over\",\"leave\"]"},
      {"carried out and in again, then dropped", {{50, 400}, {600, 500}},
       "[\"enter\",\"over\",\"leave\",\"enter\",\"over\",\"leave\",\"drop " + file + "\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_js(view, "drags.length = 0; return null;");
    DragSource source(std::string("file://") + file);
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(source.window); }));
    spin_for(200ms);
    ASSERT_TRUE(start_drag(source));
    move_to(600, 500);
    move_to(700, 550);
    spin_for(300ms);
    // Hovering with a file is not dropping it.
    EXPECT_EQ(heard().find("drop"), std::string::npos) << heard();
    for (const auto& [x, y] : c.then) move_to(x, y);
    button(false);
    std::string got;
    EXPECT_TRUE(spin_until([&] { return (got = heard()) == c.heard; }, 3s)) << got;
    // A drag let go elsewhere first flies back to its source.
    EXPECT_TRUE(spin_until([&] { return source.ended; }, 5s));
  }
}

}  // namespace
}  // namespace velmaro::shell
