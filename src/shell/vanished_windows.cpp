// X errors about the shell's own top-level windows after another X client
// destroyed them (xdotool windowclose, a window manager gone wrong). Until the
// destruction's events are handled, GTK and WebKit still ask the server about
// the window (WebKit looks up its monitor when the window becomes withdrawn)
// and GDK's handler ends the program on the BadWindow that follows. Such an
// error only says that the window is gone, which the shell learns anyway.

#include <gdk/gdkx.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "shell/shell_internal.h"

namespace velmaro::shell {
namespace {

std::mutex g_mutex;
// X ids of the shell's top-level windows: those realised and not yet
// forgotten after their destruction.
std::vector<unsigned long> g_windows;
XErrorHandler g_previous = nullptr;
std::atomic<Display*> g_gdk_display{nullptr};

int on_x_error(Display* display, XErrorEvent* error) {
  if (display == g_gdk_display.load() &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    std::lock_guard lock(g_mutex);
    if (std::find(g_windows.begin(), g_windows.end(), error->resourceid) != g_windows.end()) return 0;
  }
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(g_mutex);
    previous = g_previous;
  }
  return previous ? previous(display, error) : 0;
}

void install_once(GdkDisplay* display) {
  static std::once_flag once;
  std::call_once(once, [display] {
    g_gdk_display.store(gdk_x11_display_get_xdisplay(display));
    XErrorHandler before = XSetErrorHandler(on_x_error);
    std::lock_guard lock(g_mutex);
    g_previous = before;
  });
}

}  // namespace

void tolerate_vanishing(GtkWidget* toplevel) {
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  install_once(gdk_window_get_display(window));
  const unsigned long xid = gdk_x11_window_get_xid(window);
  std::lock_guard lock(g_mutex);
  if (std::find(g_windows.begin(), g_windows.end(), xid) == g_windows.end()) g_windows.push_back(xid);
}

void forget_vanishing_later(GtkWidget* toplevel) {
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  const unsigned long xid = gdk_x11_window_get_xid(window);
  // Once the requests made until then have had their errors.
  g_idle_add(
      [](gpointer data) -> gboolean {
        if (Display* display = g_gdk_display.load()) XSync(display, False);
        std::lock_guard lock(g_mutex);
        std::erase(g_windows, static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(data)));
        return G_SOURCE_REMOVE;
      },
      reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(xid)));
}

}  // namespace velmaro::shell
