#include "platform/x11/x11_window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmaro::x11 {

namespace {

// --- errors ---------------------------------------------------------------
// Xlib's handler is one per process and its default ends the program. Ours
// logs errors of our own connections and hands every other one to the
// handler that was there before (GDK's, for GTK's connection).

std::mutex g_handler_mutex;
std::vector<Display*> g_our_displays;
// Connections whose next errors are expected (a window that may have gone):
// counted, not logged.
std::vector<Display*> g_quiet_displays;
XErrorHandler g_previous_handler = nullptr;
std::atomic<std::uint64_t> g_error_count{0};
std::atomic<std::uint64_t> g_quiet_errors{0};

int on_x_error(Display* display, XErrorEvent* error) {
  bool ours = false;
  bool quiet = false;
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(g_handler_mutex);
    ours = std::find(g_our_displays.begin(), g_our_displays.end(), display) != g_our_displays.end();
    quiet = std::find(g_quiet_displays.begin(), g_quiet_displays.end(), display) != g_quiet_displays.end();
    previous = g_previous_handler;
  }
  if (!ours) return previous ? previous(display, error) : 0;
  if (quiet) {
    ++g_quiet_errors;
    return 0;
  }
  ++g_error_count;
  char text[256] = {0};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "Velmaro: X error %s (request %d.%d, resource 0x%lx)\n", text, error->request_code,
               error->minor_code, error->resourceid);
  return 0;
}

void register_display(Display* display) {
  std::lock_guard lock(g_handler_mutex);
  // Once per process: installed again later, it would take a handler that
  // was put over it (and hands errors back to it) as the one before it.
  static bool installed = false;
  if (!installed) {
    installed = true;
    XErrorHandler before = XSetErrorHandler(on_x_error);
    if (before != on_x_error) g_previous_handler = before;
  }
  g_our_displays.push_back(display);
}

void unregister_display(Display* display) {
  std::lock_guard lock(g_handler_mutex);
  std::erase(g_our_displays, display);
  std::erase(g_quiet_displays, display);
}

// Errors of the requests made while it lives are expected and only counted.
class QuietErrors {
 public:
  explicit QuietErrors(Display* display) : display_(display) {
    XSync(display_, False);  // earlier requests' errors are not ours to hide
    std::lock_guard lock(g_handler_mutex);
    g_quiet_displays.push_back(display_);
    before_ = g_quiet_errors.load();
  }
  ~QuietErrors() {
    XSync(display_, False);
    std::lock_guard lock(g_handler_mutex);
    std::erase(g_quiet_displays, display_);
  }
  bool failed() {
    XSync(display_, False);
    return g_quiet_errors.load() != before_;
  }

 private:
  Display* display_;
  std::uint64_t before_ = 0;
};

// --- properties -----------------------------------------------------------

std::vector<unsigned long> cardinals(Display* d, ::Window w, Atom property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, property, 0, 1L << 16, False, type, &actual, &format, &count, &after, &data) !=
      Success) {
    return out;
  }
  if (data && format == 32 && actual != None) {
    // Xlib hands 32-bit items as longs.
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

struct Atoms {
  Atom client_list, client_list_stacking, wm_pid, frame_extents, workarea, current_desktop, wm_state, net_wm_state,
      state_fullscreen, state_above, state_hidden, active_window, restack_window, wm_transient_for, tray_selection,
      take_focus;
  explicit Atoms(Display* d) {
    auto a = [d](const char* name) { return XInternAtom(d, name, False); };
    client_list = a("_NET_CLIENT_LIST");
    client_list_stacking = a("_NET_CLIENT_LIST_STACKING");
    wm_pid = a("_NET_WM_PID");
    frame_extents = a("_NET_FRAME_EXTENTS");
    workarea = a("_NET_WORKAREA");
    current_desktop = a("_NET_CURRENT_DESKTOP");
    wm_state = a("WM_STATE");
    net_wm_state = a("_NET_WM_STATE");
    state_fullscreen = a("_NET_WM_STATE_FULLSCREEN");
    state_above = a("_NET_WM_STATE_ABOVE");
    state_hidden = a("_NET_WM_STATE_HIDDEN");
    active_window = a("_NET_ACTIVE_WINDOW");
    restack_window = a("_NET_RESTACK_WINDOW");
    wm_transient_for = XA_WM_TRANSIENT_FOR;
    take_focus = a("WM_TAKE_FOCUS");
    tray_selection = a(("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d))).c_str());
  }
};

constexpr long kIconicState = 3;

void send_root_message(Display* d, ::Window root, ::Window window, Atom type, long l0, long l1, long l2, long l3) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// Holds a connection and everything read from it under one lock.
class X11WindowSystem final : public WindowSystem {
 public:
  X11WindowSystem(Display* display) : d_(display), root_(DefaultRootWindow(display)), atoms_(display) {
    register_display(d_);
  }

  ~X11WindowSystem() override {
    stop_watch_.store(true);
    // The judge never owns the window system, so this is never the watch's thread.
    if (watch_thread_.joinable()) watch_thread_.join();
    unregister_display(d_);
    XCloseDisplay(d_);
  }

  std::optional<ClientWindow> find_process_window(std::uint32_t pid) override {
    std::lock_guard lock(mutex_);
    std::optional<ClientWindow> best;
    std::int64_t best_area = 0;
    QuietErrors quiet(d_);  // a window may go while it is looked at
    for (::Window w : client_windows()) {
      auto pids = cardinals(d_, w, atoms_.wm_pid, XA_CARDINAL);
      if (pids.empty() || static_cast<std::uint32_t>(pids[0]) != pid) continue;
      auto state = read_state(w);
      if (!state) continue;
      const std::int64_t area = std::int64_t(state->frame.width) * state->frame.height;
      if (!best || area > best_area || (area == best_area && best->minimised && !state->minimised)) {
        best = state;
        best_area = area;
      }
    }
    return best;
  }

  std::optional<ClientWindow> window_state(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    QuietErrors quiet(d_);
    auto state = read_state(static_cast<::Window>(window));
    if (quiet.failed()) return std::nullopt;
    return state;
  }

  std::optional<WindowRect> work_area(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    const WindowRect screen = screen_rect();
    auto area = cardinals(d_, root_, atoms_.workarea, XA_CARDINAL);
    auto desktop = cardinals(d_, root_, atoms_.current_desktop, XA_CARDINAL);
    std::size_t index = desktop.empty() ? 0 : desktop[0];
    if (area.size() < (index + 1) * 4) index = 0;
    if (area.size() < 4) return screen;
    WindowRect r{static_cast<int>(area[index * 4]), static_cast<int>(area[index * 4 + 1]),
                 static_cast<int>(area[index * 4 + 2]), static_cast<int>(area[index * 4 + 3])};
    if (r.width <= 0 || r.height <= 0) return screen;
    return r;
  }

  bool is_fullscreen(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    QuietErrors quiet(d_);
    const ::Window w = static_cast<::Window>(window);
    for (unsigned long atom : cardinals(d_, w, atoms_.net_wm_state, XA_ATOM))
      if (atom == atoms_.state_fullscreen) return true;
    auto state = read_state(w);
    if (!state || state->minimised) return false;
    // A frame means a caption or border: not fullscreen.
    if (state->frame.width != state->client.width || state->frame.height != state->client.height) return false;
    const WindowRect s = screen_rect();
    auto near = [](int a, int b) { return a - b <= 2 && b - a <= 2; };
    const WindowRect& f = state->frame;
    return near(f.x, s.x) && near(f.y, s.y) && near(f.x + f.width, s.x + s.width) &&
           near(f.y + f.height, s.y + s.height);
  }

  void move_window(NativeWindow window, int x, int y) override {
    std::lock_guard lock(mutex_);
    XMoveWindow(d_, static_cast<::Window>(window), x, y);
    XSync(d_, False);
  }

  void keep_above(NativeWindow toolbar, NativeWindow mirror, bool above) override {
    std::lock_guard lock(mutex_);
    // Every pass does this; either window may have gone since it was looked at.
    QuietErrors quiet(d_);
    const ::Window t = static_cast<::Window>(toolbar);
    const ::Window m = static_cast<::Window>(mirror);
    // Transient for its mirror: the window manager keeps it over the mirror
    // and a click on it leaves the focus where it is.
    ::Window current = 0;
    if (!XGetTransientForHint(d_, t, &current) || current != m) {
      XSetTransientForHint(d_, t, m);
      never_take_focus(t);
    }
    // The toolbar's own layer is its window's (always-on-top, lowered for
    // dialogs); the mirror joins the above layer when the toolbar is in it.
    if (above) ensure_state(m, atoms_.state_above);
    auto stacking = cardinals(d_, root_, atoms_.client_list_stacking, XA_WINDOW);
    if (!stacking.empty()) {
      auto ti = std::find(stacking.begin(), stacking.end(), t);
      auto mi = std::find(stacking.begin(), stacking.end(), m);
      if (ti != stacking.end() && mi != stacking.end() && ti != mi + 1) {
        // Directly above the mirror; source 2: the request is the user's intent, not a focus grab.
        send_root_message(d_, root_, t, atoms_.restack_window, 2, static_cast<long>(m), Above, 0);
      }
    } else {
      // No window manager: both are children of the root.
      XWindowChanges changes{};
      changes.sibling = m;
      changes.stack_mode = Above;
      XConfigureWindow(d_, t, CWSibling | CWStackMode, &changes);
    }
    XSync(d_, False);
  }

  void activate(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    const ::Window w = static_cast<::Window>(window);
    if (has_window_manager()) {
      send_root_message(d_, root_, w, atoms_.active_window, 2, CurrentTime, 0, 0);
    } else {
      XRaiseWindow(d_, w);
      XSetInputFocus(d_, w, RevertToParent, CurrentTime);
    }
    XSync(d_, False);
  }

  Result<void> watch_escape(EscapeJudge judge) override {
    if (watch_thread_.joinable()) return AppError::message("The Escape watch is already running");
    Display* watch = XOpenDisplay(DisplayString(d_));
    if (!watch) return AppError::message("Could not open a display connection for the Escape watch");
    register_display(watch);
    int refused = 0;
    const KeyCode escape = XKeysymToKeycode(watch, XK_Escape);
    const ::Window root = DefaultRootWindow(watch);
    int grabs = 0;
    {
      // Escape with any of the keys scrcpy's shortcut may be held with (Ctrl,
      // Alt, Super) and Shift, in every combination, each also with Caps Lock
      // and Num Lock on: a grab holds for one exact modifier state.
      // A window manager keeps some combinations (openbox: Alt+Escape);
      // those grabs are refused with BadAccess and their presses are not ours.
      const unsigned int held[] = {ShiftMask, ControlMask, Mod1Mask, Mod4Mask};
      const unsigned int locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
      for (unsigned int set = 0; set < (1u << std::size(held)); ++set) {
        unsigned int m = 0;
        for (std::size_t i = 0; i < std::size(held); ++i)
          if (set & (1u << i)) m |= held[i];
        for (unsigned int l : locks) {
          QuietErrors quiet(watch);
          XGrabKey(watch, escape, m | l, root, False, GrabModeAsync, GrabModeSync);
          ++grabs;
          if (quiet.failed()) ++refused;
        }
      }
    }
    if (refused > 0)
      std::fprintf(stderr, "Velmaro: %d of %d Escape key combinations are kept by another program\n", refused,
                   grabs);
    watch_thread_ = std::thread([this, watch, judge = std::move(judge)] { run_watch(watch, judge); });
    return {};
  }

  Result<void> type_keys(const std::vector<std::string>& keysyms) override {
    std::lock_guard lock(mutex_);
    return type_keys_on(d_, keysyms);
  }

  bool system_tray_exists() override {
    std::lock_guard lock(mutex_);
    return XGetSelectionOwner(d_, atoms_.tray_selection) != None;
  }

 private:
  static Result<void> type_keys_on(Display* d, const std::vector<std::string>& keysyms) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor))
      return AppError::message("The display has no XTEST extension");
    std::vector<KeyCode> codes;
    for (const auto& name : keysyms) {
      const KeySym sym = XStringToKeysym(name.c_str());
      const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
      if (code == 0) return AppError::message("No key for " + name);
      codes.push_back(code);
    }
    for (KeyCode c : codes) XTestFakeKeyEvent(d, c, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
    XSync(d, False);
    return {};
  }

  bool has_window_manager() {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(d_, root_, atoms_.client_list, 0, 1, False, XA_WINDOW, &actual, &format,
                                        &count, &after, &data) == Success &&
                     actual != None;
    if (data) XFree(data);
    return has;
  }

  // The client windows: the window manager's list, or without one the
  // root's children.
  std::vector<::Window> client_windows() {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<::Window> out;
    if (XGetWindowProperty(d_, root_, atoms_.client_list, 0, 1L << 16, False, XA_WINDOW, &actual, &format, &count,
                           &after, &data) == Success &&
        actual != None) {
      auto* items = reinterpret_cast<unsigned long*>(data);
      out.assign(items, items + count);
      if (data) XFree(data);
      return out;
    }
    if (data) XFree(data);
    ::Window root_back = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d_, root_, &root_back, &parent, &children, &n)) {
      out.assign(children, children + n);
      if (children) XFree(children);
    }
    return out;
  }

  // Frame, client and state of one client window; none when it is gone or
  // neither shown nor iconic (withdrawn).
  std::optional<ClientWindow> read_state(::Window w) {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(d_, w, &attrs)) return std::nullopt;
    bool minimised = false;
    auto wm_state = cardinals(d_, w, atoms_.wm_state, atoms_.wm_state);
    if (!wm_state.empty() && static_cast<long>(wm_state[0]) == kIconicState) minimised = true;
    if (attrs.map_state != IsViewable && !minimised) return std::nullopt;
    ClientWindow out;
    out.window = w;
    out.minimised = minimised;
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d_, w, root_, 0, 0, &x, &y, &child);
    out.client = WindowRect{x, y, attrs.width, attrs.height};
    auto extents = cardinals(d_, w, atoms_.frame_extents, XA_CARDINAL);
    int left = 0, right = 0, top = 0, bottom = 0;
    if (extents.size() >= 4) {
      left = static_cast<int>(extents[0]);
      right = static_cast<int>(extents[1]);
      top = static_cast<int>(extents[2]);
      bottom = static_cast<int>(extents[3]);
    }
    out.frame = WindowRect{x - left, y - top, attrs.width + left + right, attrs.height + top + bottom};
    if (out.frame.width <= 0 || out.frame.height <= 0) return std::nullopt;
    return out;
  }

  WindowRect screen_rect() {
    return WindowRect{0, 0, DisplayWidth(d_, DefaultScreen(d_)), DisplayHeight(d_, DefaultScreen(d_))};
  }

  // A window that offers WM_TAKE_FOCUS is asked to take the focus when
  // clicked, and the window manager parks the focus while it does not; with
  // the protocol gone, a click leaves the focus where it is.
  void never_take_focus(::Window w) {
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(d_, w, &protocols, &count)) return;
    std::vector<Atom> kept;
    for (int i = 0; i < count; ++i)
      if (protocols[i] != atoms_.take_focus) kept.push_back(protocols[i]);
    if (static_cast<int>(kept.size()) != count) XSetWMProtocols(d_, w, kept.data(), static_cast<int>(kept.size()));
    XFree(protocols);
  }

  void ensure_state(::Window w, Atom state) {
    for (unsigned long atom : cardinals(d_, w, atoms_.net_wm_state, XA_ATOM))
      if (atom == state) return;
    if (has_window_manager()) {
      send_root_message(d_, root_, w, atoms_.net_wm_state, 1 /* add */, static_cast<long>(state), 0, 2);
    }
  }

  // The client window that holds the keyboard focus, and its process.
  EscapePress focused(Display* d) {
    EscapePress press;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    const ::Window root = DefaultRootWindow(d);
    // Walk up to the window that names its process (the client, not a child
    // of it nor the window manager's frame).
    for (::Window w = focus; w != 0 && w != root && w != PointerRoot;) {
      auto pids = cardinals(d, w, atoms_.wm_pid, XA_CARDINAL);
      if (!pids.empty()) {
        press.window = w;
        press.pid = static_cast<std::uint32_t>(pids[0]);
        break;
      }
      ::Window root_back = 0, parent = 0;
      ::Window* children = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(d, w, &root_back, &parent, &children, &n)) break;
      if (children) XFree(children);
      w = parent;
    }
    return press;
  }

  void run_watch(Display* d, const EscapeJudge& judge) {
    XSync(d, False);
    while (!stop_watch_.load()) {
      if (XPending(d) == 0) {
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        ::poll(&fd, 1, 100);
        continue;
      }
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != KeyPress) continue;
      EscapePress press;
      {
        QuietErrors quiet(d);
        press = focused(d);
      }
      if (press.window != 0) press.fullscreen = is_fullscreen(press.window);
      EscapeAnswer answer = judge ? judge(press) : EscapeAnswer{};
      if (!answer.swallow) {
        XAllowEvents(d, ReplayKeyboard, e.xkey.time);
        XFlush(d);
        continue;
      }
      // Swallowed: the window never sees the press. The grab ends here so
      // that the replacement keys reach the focused window.
      XAllowEvents(d, AsyncKeyboard, e.xkey.time);
      XUngrabKeyboard(d, e.xkey.time);
      XSync(d, False);
      if (!answer.replacement.empty()) {
        auto typed = type_keys_on(d, answer.replacement);
        if (!typed) std::fprintf(stderr, "Velmaro: %s\n", typed.error().text().c_str());
      }
      if (answer.after) answer.after();
    }
    unregister_display(d);
    XCloseDisplay(d);
  }

  std::mutex mutex_;
  Display* d_;
  ::Window root_;
  Atoms atoms_;
  std::thread watch_thread_;
  std::atomic<bool> stop_watch_{false};
};

}  // namespace

void init_threads() { XInitThreads(); }

Result<std::shared_ptr<WindowSystem>> open_window_system() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return AppError::message("Cannot open the X display");
  return std::shared_ptr<WindowSystem>(std::make_shared<X11WindowSystem>(display));
}

std::uint64_t x_error_count() { return g_error_count.load(); }

}  // namespace velmaro::x11
